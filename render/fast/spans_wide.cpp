// spans_wide.cpp: the span drawer eight pixels at a time with AVX2, only
// run where the processor has it. Why its pixels are TEX_HLine's is told
// at the top of spans.cpp (E1 to E8).
//
// Every span length takes the same loop: ceil(len / 8) groups, the lanes of
// the last one past the span masked off. A group always reads and writes its
// eight depth entries and screen bytes whole, the undrawn ones with what
// they held, so a span whose last group would reach past the end of the
// buffers is drawn four pixels at a time instead.

#include <cstring>

#include "math/arith.h"
#include "render/fast/raster.h"
#include "render/stats.h"

#if FAST_WIDE

// clang-format off
// The wrappers of span_lanes.inc, eight lanes with AVX2.
#define LANES 8
#define LANES_MM(name) _mm256_##name
#define LANES_SI(name) _mm256_##name##_si256
#define LANES_FN __attribute__((target("avx2"))) static FORCE_INLINE
typedef __m256i LanesI;
typedef __m128i LanesH;
typedef __m256 LanesF;
typedef __m256d LanesD;
LANES_FN uint32_t LanesSignBits(LanesI a) { return _mm256_movemask_ps(_mm256_castsi256_ps(a)); }
LANES_FN uint32_t LanesEqBits(LanesI a, LanesI b) { return LanesSignBits(_mm256_cmpeq_epi32(a, b)); }
LANES_FN uint32_t LanesZeroBits(LanesI a) { return LanesEqBits(a, _mm256_setzero_si256()); }
LANES_FN LanesH LanesLow(LanesI a) { return _mm256_castsi256_si128(a); }
LANES_FN LanesH LanesHigh(LanesI a) { return _mm256_extracti128_si256(a, 1); }
LANES_FN LanesI LanesJoin(LanesH lo, LanesH hi) { return _mm256_set_m128i(hi, lo); }
// Whole vectors: the rows are padded, and HalfRowTerms aligned.
LANES_FN LanesI LanesLoad(const int32_t *p, uint32_t) { return _mm256_loadu_si256((const __m256i *)p); }
LANES_FN LanesD LanesLoadD(const double *p, uint32_t) { return _mm256_load_pd(p); }
LANES_FN void LanesStore(int32_t *p, LanesI a) { _mm256_store_si256((__m256i *)p, a); }
// clang-format on
#include "span_lanes.inc" // beside this file: not one of the layer's headers

// For each set of lanes (bit k lane k), its bytes all ones.
struct WideByteMask_t {
    uint64_t Mask[256];
    constexpr WideByteMask_t() : Mask() {
        for (int m = 0; m < 256; m++)
            for (int k = 0; k < 8; k++)
                if (m & (1 << k)) Mask[m] |= (uint64_t)0xFF << (8 * k);
    }
};
static constexpr WideByteMask_t WideBytes;
static const uint64_t *const WideByteMask = WideBytes.Mask;

// A group of eight pixels that passed the depth test in some lane, waiting
// for its texels: the texel indexes, the depths, the lanes that passed, and
// the offset of its first pixel in both buffers.
struct alignas(32) WideGroup_t {
    int32_t Index[8];
    int32_t Z[8];
    int32_t Pass[8];
    int32_t Offset;
};

// The groups are made in one loop and drawn in another, so that neither
// loop's long chain of dependent steps (quotients, then texel, light and
// write) holds up the next group; the bytes are the same (spans.cpp, E7).
#define WIDE_GROUPS 64
static __thread WideGroup_t WideGroups[WIDE_GROUPS];

// Lane K's texel into byte K of tx and its light into byte K of lx: one
// load and one insert each.
template <int K>
__attribute__((target("avx2"))) static FORCE_INLINE void
WideLane(const uint8_t *map, const uint8_t *shade, uint64_t pair, __m128i &tx, __m128i &lx) {
    uint32_t t = map[(uint32_t)(pair >> (32 * (K % 2)))];
    tx = _mm_insert_epi8(tx, (int)t, K);
    lx = _mm_insert_epi8(lx, shade[t], K);
}

// The texel indexes of eight lanes in pairs, taken from the register: loads
// of single entries would wait for a vector store to reach the cache.
__attribute__((target("avx2"))) static FORCE_INLINE void WidePairs(__m256i index,
                                                                   uint64_t pair[4]) {
    __m128i ilo = _mm256_castsi256_si128(index), ihi = _mm256_extracti128_si256(index, 1);
    pair[0] = (uint64_t)_mm_cvtsi128_si64(ilo), pair[1] = (uint64_t)_mm_extract_epi64(ilo, 1);
    pair[2] = (uint64_t)_mm_cvtsi128_si64(ihi), pair[3] = (uint64_t)_mm_extract_epi64(ihi, 1);
}

// The texels of eight lanes into tx and their lit colours into lx.
__attribute__((target("avx2"))) static FORCE_INLINE void
WideFetch(const uint8_t *map, const uint8_t *shade, __m256i index, __m128i &tx, __m128i &lx) {
    uint64_t pair[4];
    WidePairs(index, pair);
    tx = _mm_setzero_si128(), lx = _mm_setzero_si128();
    WideLane<0>(map, shade, pair[0], tx, lx);
    WideLane<1>(map, shade, pair[0], tx, lx);
    WideLane<2>(map, shade, pair[1], tx, lx);
    WideLane<3>(map, shade, pair[1], tx, lx);
    WideLane<4>(map, shade, pair[2], tx, lx);
    WideLane<5>(map, shade, pair[2], tx, lx);
    WideLane<6>(map, shade, pair[3], tx, lx);
    WideLane<7>(map, shade, pair[3], tx, lx);
}

// The lit bytes of the lanes in `mask` into the screen, the other bytes
// written back as they are.
static FORCE_INLINE void WideWriteScreen(uint8_t *screen, uint64_t lit, int mask,
                                         const uint64_t *bytes = WideByteMask) {
    uint64_t keep = bytes[mask], was;
    std::memcpy(&was, screen, 8);
    was = (lit & keep) | (was & ~keep);
    std::memcpy(screen, &was, 8);
}

// The colours of one group of an opaque tile whose depths are written, from
// the tile's lit copy: one load and one insert a lane.
__attribute__((target("avx2"))) static FORCE_INLINE void WideDrawOpaque(const uint8_t *lit,
                                                                        __m256i index, int mask,
                                                                        uint8_t *screen,
                                                                        const uint64_t *bytes) {
    WideWriteScreen(screen, (uint64_t)_mm_cvtsi128_si64(FAST_WideLitBytes(lit, index)), mask,
                    bytes);
}

// Texels, light and writes of the first n groups of WideGroups.
__attribute__((target("avx2"), noinline)) static void WideDrawGroups(const FAST_SpanContext_t &ctx,
                                                                     int n) {
    const uint8_t *map = ctx.Mapping, *shade = ctx.Shade;
    for (int g = 0; g < n; g++) {
        const WideGroup_t &w = WideGroups[g];
        // Texel, then its light, lane by lane; texel 0 is transparent.
        __m128i tx, lx;
        WideFetch(map, shade, _mm256_load_si256((const __m256i *)w.Index), tx, lx);
        __m256i texel = _mm256_cvtepu8_epi32(tx);
        __m256i draw = _mm256_andnot_si256(_mm256_cmpeq_epi32(texel, _mm256_setzero_si256()),
                                           _mm256_load_si256((const __m256i *)w.Pass));
        ZBUFTYPE *zb = ctx.Depth + w.Offset;
        __m256i old = _mm256_loadu_si256((const __m256i *)zb);
        __m256i z = _mm256_load_si256((const __m256i *)w.Z);
        _mm256_storeu_si256((__m256i *)zb, _mm256_blendv_epi8(old, z, draw));
        WideWriteScreen(ctx.Screen + w.Offset, (uint64_t)_mm_cvtsi128_si64(lx),
                        _mm256_movemask_ps(_mm256_castsi256_ps(draw)));
    }
}

// The groups of the first m of eight spans, at least one a span.
__attribute__((target("avx2"))) static FORCE_INLINE uint32_t WideGroupCount(const LanesStarts_t &s,
                                                                            int m) {
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i len = _mm256_load_si256((const __m256i *)s.len);
    __m256i groups = _mm256_max_epi32(
        _mm256_srli_epi32(_mm256_add_epi32(len, _mm256_set1_epi32(7)), 3), _mm256_set1_epi32(1));
    groups = _mm256_and_si256(groups, _mm256_cmpgt_epi32(_mm256_set1_epi32(m), iota));
    __m128i sum =
        _mm_add_epi32(_mm256_castsi256_si128(groups), _mm256_extracti128_si256(groups, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return (uint32_t)_mm_cvtsi128_si32(sum);
}

// One span as the eight-pixel drawer steps it: lane k holds pixel k of the
// group, and with Split the second span's depths less the first's and its
// first pixel.
struct WideSpan_t {
    __m256i a, b, c, z, jump, start;
    int32_t len, offset;
};

// What the span loop holds for all its spans: the lit tile and the buffers
// (held here, as the screen's bytes could alias the context's fields), the
// steps of a, b, c and the depth from group to group, the opaque path's
// group whose colours are still to be written, and the other path's count
// of groups in WideGroups. Before the first group and after a flush the
// waiting group has no lanes, and it is drawn all the same, with no test:
// it writes back the eight screen bytes it reads, at the start of the
// first span's row or where the last group was drawn (both rows that the
// caller draws: a band drawn by another thread may be writing the rest).
struct WideLoop_t {
    const uint8_t *lit;
    uint8_t *screen;
    ZBUFTYPE *depth;
    __m256i sa, sb, sc, sz;
    __m256i iota, eight, m63; // lane numbers, 8 and 63 in every lane
    const uint64_t *bytes;    // WideByteMask
    __m256i waiting;
    int waitingMask;
    uint8_t *waitingScreen;
    int groups;
};

// The groups of one span; Small where it is small (SpanSmall), Ties as the
// context's.
template <bool Single, bool Small, bool Split, bool Opaque, bool Ties>
__attribute__((target("avx2"))) static FORCE_INLINE void
WideSpanGroups(const FAST_SpanContext_t &ctx, WideSpan_t p, WideLoop_t &w) {
    const __m256i m63 = w.m63;
    ZBUFTYPE *zb = w.depth + p.offset;
    __m256i end = _mm256_set1_epi32(p.len);
    __m256i pixel = w.iota; // each lane's pixel from the first
    int32_t k = 0;
    do { // at least one group, whose lanes are all off in an empty span
        // Depth test (strictly nearer, or as SpanBeaten says), no texel
        // where c is 0, and only the lanes inside the span.
        __m256i old = _mm256_loadu_si256((const __m256i *)(zb + k)), beaten = old;
        if (Ties)
            beaten = _mm256_max_epi32(_mm256_sub_epi32(old, _mm256_set1_epi32(1)),
                                      _mm256_set1_epi32(TEX_ZEMPTY));
        __m256i lanes = _mm256_cmpgt_epi32(end, pixel);
        __m256i z = p.z;
        if (Split) // lanes at or past the second span's first pixel
            z = _mm256_add_epi32(p.z,
                                 _mm256_andnot_si256(_mm256_cmpgt_epi32(p.start, pixel), p.jump));
        pixel = _mm256_add_epi32(pixel, w.eight);
        __m256i pass = _mm256_and_si256(lanes, _mm256_cmpgt_epi32(z, beaten));
        if (!Small) // a small span has no c of 0 (LanesSmall)
            pass = _mm256_andnot_si256(_mm256_cmpeq_epi32(p.c, _mm256_setzero_si256()), pass);
        int mask = _mm256_movemask_ps(_mm256_castsi256_ps(pass));
        if (mask) {
            __m256i u, v;
            LanesQuotients<Single, Small>(p.a, p.b, p.c, (uint32_t)mask, u, v);
            __m256i index = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, m63), 6),
                                            _mm256_and_si256(u, m63));
            if (Opaque) {
                _mm256_storeu_si256((__m256i *)(zb + k), _mm256_blendv_epi8(old, z, pass));
                WideDrawOpaque(w.lit, w.waiting, w.waitingMask, w.waitingScreen, w.bytes);
                w.waiting = index, w.waitingMask = mask, w.waitingScreen = w.screen + p.offset + k;
            } else {
                WideGroup_t &g = WideGroups[w.groups++];
                _mm256_store_si256((__m256i *)g.Index, index);
                _mm256_store_si256((__m256i *)g.Z, z);
                _mm256_store_si256((__m256i *)g.Pass, pass);
                g.Offset = p.offset + k;
                if (w.groups == WIDE_GROUPS) WideDrawGroups(ctx, w.groups), w.groups = 0;
            }
        }
        p.a = _mm256_add_epi32(p.a, w.sa), p.b = _mm256_add_epi32(p.b, w.sb);
        p.c = _mm256_add_epi32(p.c, w.sc), p.z = _mm256_add_epi32(p.z, w.sz);
        k += 8;
    } while (k < p.len);
}

// Draws the n spans of `rows`, eight spans' starts at a time; Single as
// FAST_Roads.Single, Split for the quad path's rows (HalfRows, whose S holds
// second spans and whose row terms are in HalfRowTerms), Opaque where the
// tile holds no texel 0: then each group's depths are written as soon as
// its quotients are known and its colours one group later, and otherwise
// its texels wait in WideGroups.
//
// The colours one group later: a group's texel and light fetches, a long
// chain of dependent steps, come after the next group's depth test and
// quotients, which do not wait for them; the bytes are the same
// (spans.cpp, E7).
template <bool Single, bool Split, bool Opaque, bool Ties>
__attribute__((target("avx2"), noinline)) static void SpanRowsWideOf(const FAST_SpanContext_t &ctx,
                                                                     FAST_Rows_t &rows, int n) {
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Lane k holds pixel k of its group: offsets k s, steps 8 s, wrapping.
    __m256i la = _mm256_mullo_epi32(_mm256_set1_epi32(ctx.Hx), iota);
    __m256i lb = _mm256_mullo_epi32(_mm256_set1_epi32(ctx.Hy), iota);
    __m256i lc = _mm256_mullo_epi32(_mm256_set1_epi32(ctx.Hz), iota);
    __m256i lz = _mm256_mullo_epi32(_mm256_set1_epi32(ctx.Dz), iota);
    WideLoop_t w;
    w.sa = _mm256_set1_epi32(ARITH_Mul(ctx.Hx, 8)), w.sb = _mm256_set1_epi32(ARITH_Mul(ctx.Hy, 8));
    w.sc = _mm256_set1_epi32(ARITH_Mul(ctx.Hz, 8)), w.sz = _mm256_set1_epi32(ARITH_Mul(ctx.Dz, 8));
    w.lit = ctx.Lit, w.screen = ctx.Screen, w.depth = ctx.Depth;
    w.waiting = _mm256_setzero_si256(), w.waitingMask = 0;
    w.waitingScreen = w.screen + (n > 0 ? (ptrdiff_t)rows.Y[0] * ctx.Width : 0);
    w.groups = 0;
    // The loop's constants, made once: hidden from the compiler by the empty
    // asm, which otherwise makes them afresh on entering every span (about
    // five instructions a span; same values, same pixels).
    w.iota = iota, w.eight = _mm256_set1_epi32(8), w.m63 = _mm256_set1_epi32(63);
    w.bytes = WideByteMask;
#if FAST_X86
    asm("" : "+x"(w.iota), "+x"(w.eight), "+x"(w.m63), "+r"(w.bytes));
#endif
    // The last eight spans' starts are made from defined rows.
    _mm256_storeu_si256((__m256i *)(rows.X1 + n), _mm256_set1_epi32(rows.X1[0]));
    _mm256_storeu_si256((__m256i *)(rows.X2 + n), _mm256_set1_epi32(rows.X2[0]));
    _mm256_storeu_si256((__m256i *)(rows.Y + n), _mm256_set1_epi32(rows.Y[0]));
    _mm256_storeu_si256((__m256i *)(rows.S + n), _mm256_set1_epi32(rows.S[0]));
    LanesStarts_t s;
    uint32_t tested = 0; // groups, at least one a span
    for (int r0 = 0; r0 < n; r0 += 8) {
        LanesSpanStarts<Split>(ctx, rows, r0, 0xFF, s);
        int m = n - r0 < 8 ? n - r0 : 8;
        // The spans whose groups, at least one, each of eight entries, would
        // reach past the buffers.
        __m256i len = _mm256_load_si256((const __m256i *)s.len);
        __m256i whole = _mm256_max_epi32(
            _mm256_and_si256(_mm256_add_epi32(len, _mm256_set1_epi32(7)), _mm256_set1_epi32(~7)),
            _mm256_set1_epi32(8));
        __m256i end = _mm256_add_epi32(_mm256_load_si256((const __m256i *)s.offset), whole);
        int narrow = LanesSignBits(_mm256_cmpgt_epi32(end, _mm256_set1_epi32(ctx.Size)));
        tested += WideGroupCount(s, m);
        for (int l = 0; l < m; l++) {
            WideSpan_t p;
            p.len = s.len[l], p.offset = s.offset[l];
            if (narrow >> l & 1) {
                int r = r0 + l;
                int32_t x1 = rows.X1[r], x2 = rows.X2[r], y = rows.Y[r];
                int32_t second = Split ? rows.S[r] : x2; // the second span's first pixel
                if (!Opaque) WideDrawGroups(ctx, w.groups), w.groups = 0;
                if (Opaque && w.waitingMask)
                    WideDrawOpaque(w.lit, w.waiting, w.waitingMask, w.waitingScreen, w.bytes),
                        w.waitingMask = 0;
                tested -= p.len > 8 ? (uint32_t)(p.len + 7) >> 3 : 1; // counted as narrow groups
                FAST_SpanDrawNarrow(ctx, x1, second, y);
                if (second < x2) FAST_SpanDrawNarrow(ctx, second, x2, y);
                continue;
            }
            p.a = _mm256_add_epi32(_mm256_set1_epi32(s.a[l]), la);
            p.b = _mm256_add_epi32(_mm256_set1_epi32(s.b[l]), lb);
            p.c = _mm256_add_epi32(_mm256_set1_epi32(s.c[l]), lc);
            p.z = _mm256_add_epi32(_mm256_set1_epi32(s.z[l]), lz);
            p.jump = _mm256_setzero_si256(), p.start = p.jump; // unused for one span
            if (Split)
                p.jump = _mm256_set1_epi32(s.jump[l]), p.start = _mm256_set1_epi32(s.second[l]);
            if (Single && (s.small >> l & 1))
                WideSpanGroups<Single, true, Split, Opaque, Ties>(ctx, p, w);
            else
                WideSpanGroups<Single, false, Split, Opaque, Ties>(ctx, p, w);
        }
    }
    if (Opaque && w.waitingMask)
        WideDrawOpaque(w.lit, w.waiting, w.waitingMask, w.waitingScreen, w.bytes);
    if (!Opaque) WideDrawGroups(ctx, w.groups);
    ENG3D_Counted(ENG3D_COUNT_GROUPS, tested);
}

template <bool Split, bool Ties>
static void SpanRowsWideTies(const FAST_SpanContext_t &ctx, FAST_Rows_t &rows, int n) {
    if (ctx.Opaque)
        ctx.Single ? SpanRowsWideOf<true, Split, true, Ties>(ctx, rows, n)
                   : SpanRowsWideOf<false, Split, true, Ties>(ctx, rows, n);
    else
        ctx.Single ? SpanRowsWideOf<true, Split, false, Ties>(ctx, rows, n)
                   : SpanRowsWideOf<false, Split, false, Ties>(ctx, rows, n);
}

template <bool Split>
static void SpanRowsWideAs(const FAST_SpanContext_t &ctx, FAST_Rows_t &rows, int n) {
    if (ctx.Ties) return SpanRowsWideTies<Split, true>(ctx, rows, n);
    SpanRowsWideTies<Split, false>(ctx, rows, n);
}

void FAST_SpanRowsWide(const FAST_SpanContext_t &ctx, FAST_Rows_t &rows, int n) {
#if FAST_X86
    if (ctx.Opaque && FAST_Takes(FAST_ROAD_AVX512_SPANS)) return FAST_SpanRows512(ctx, rows, n);
#endif
    SpanRowsWideAs<false>(ctx, rows, n);
}

void FAST_SpanRowsWideSplit(const FAST_SpanContext_t &ctx, FAST_Rows_t &rows, int n) {
#if FAST_X86
    if (ctx.Opaque && FAST_Takes(FAST_ROAD_AVX512_SPANS))
        return FAST_SpanRows512Split(ctx, rows, n);
#endif
    SpanRowsWideAs<true>(ctx, rows, n);
}

#endif
