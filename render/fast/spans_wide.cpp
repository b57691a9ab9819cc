// spans_wide.cpp: the span drawer eight pixels at a time with AVX2, only
// run where the processor has it. Why its pixels are TEX_HLine's is told
// at the top of spans.cpp (E1 to E8).
//
// Every span length takes the same loop: ceil(len / 8) groups, the lanes of
// the last one past the span masked off. A group always reads and writes its
// eight depth entries and screen bytes whole, the undrawn ones with what
// they held, so a span whose last group would reach past the end of the
// buffers is drawn four pixels at a time instead.
//
// Its group loop and arithmetic are the sixteen-pixel drawer's, written
// once in span_lanes.inc; here are its width's wrappers and the loop's
// hooks.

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
#define LANES_FN FAST_AVX2 static FORCE_INLINE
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
FAST_AVX2 static FORCE_INLINE void WideLane(const uint8_t *map, const uint8_t *shade, uint64_t pair,
                                            __m128i &tx, __m128i &lx) {
    uint32_t t = map[(uint32_t)(pair >> (32 * (K % 2)))];
    tx = _mm_insert_epi8(tx, (int)t, K);
    lx = _mm_insert_epi8(lx, shade[t], K);
}

// The texel indexes of eight lanes in pairs, taken from the register: loads
// of single entries would wait for a vector store to reach the cache.
FAST_AVX2 static FORCE_INLINE void WidePairs(__m256i index, uint64_t pair[4]) {
    __m128i ilo = _mm256_castsi256_si128(index), ihi = _mm256_extracti128_si256(index, 1);
    pair[0] = (uint64_t)_mm_cvtsi128_si64(ilo), pair[1] = (uint64_t)_mm_extract_epi64(ilo, 1);
    pair[2] = (uint64_t)_mm_cvtsi128_si64(ihi), pair[3] = (uint64_t)_mm_extract_epi64(ihi, 1);
}

// The texels of eight lanes into tx and their lit colours into lx.
FAST_AVX2 static FORCE_INLINE void WideFetch(const uint8_t *map, const uint8_t *shade,
                                             __m256i index, __m128i &tx, __m128i &lx) {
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
FAST_AVX2 static FORCE_INLINE void WideDrawOpaque(const uint8_t *lit, __m256i index, int mask,
                                                  uint8_t *screen, const uint64_t *bytes) {
    WideWriteScreen(screen, (uint64_t)_mm_cvtsi128_si64(FAST_WideLitBytes(lit, index)), mask,
                    bytes);
}

// Texels, light and writes of the first n groups of WideGroups.
FAST_AVX2 __attribute__((noinline)) static void WideDrawGroups(const FAST_SpanContext_t &ctx,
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

// The hooks of span_lanes.inc's group loop. A lane mask has all bits of
// its lanes set.
typedef __m256i LanesM;

// The opaque path's group whose colours are still to be written, and the
// other path's count of groups in WideGroups. Before the first group and
// after a flush the waiting group has no lanes, and it is drawn all the
// same, with no test: it writes back the eight screen bytes it reads, at
// the start of the first span's row or where the last group was drawn
// (both rows that the caller draws: a band drawn by another thread may be
// writing the rest).
struct LanesWaiting_t {
    const uint64_t *bytes; // WideByteMask
    __m256i index;
    int mask;
    uint8_t *screen;
    int groups;
};

// clang-format off
LANES_FN LanesM LanesInside(LanesI end, LanesI pixel) { return _mm256_cmpgt_epi32(end, pixel); }
// A group reads its eight depth entries whole.
LANES_FN LanesI LanesLoadDepth(const ZBUFTYPE *zb, LanesM) { return _mm256_loadu_si256((const __m256i *)zb); }
LANES_FN LanesM LanesNonZero(LanesM pass, LanesI c) { return _mm256_andnot_si256(_mm256_cmpeq_epi32(c, _mm256_setzero_si256()), pass); }
LANES_FN uint32_t LanesBitsOf(LanesM m) { return LanesSignBits(m); }
// clang-format on

// The depths of the lanes at or past the second span's first pixel.
LANES_FN LanesI LanesSecond(LanesI z, LanesI pixel, LanesI start, LanesI jump) {
    return _mm256_add_epi32(z, _mm256_andnot_si256(_mm256_cmpgt_epi32(start, pixel), jump));
}

// The lanes inside the span strictly nearer than the depths held, or as
// SpanBeaten says.
template <bool Ties, class Loop>
LANES_FN LanesM LanesNearer(const Loop &w, LanesM lanes, LanesI z, LanesI old) {
    if (Ties) old = _mm256_max_epi32(_mm256_sub_epi32(old, _mm256_set1_epi32(1)), w.empty);
    return _mm256_and_si256(lanes, _mm256_cmpgt_epi32(z, old));
}

// A group that passed in the lanes of `pass`: with Opaque its depths
// written now, all eight entries, the others as they were, and its colours
// one group later; otherwise its texels wait in WideGroups.
template <bool Opaque, class Loop>
LANES_FN void LanesDrawn(const FAST_SpanContext_t &ctx, Loop &w, ZBUFTYPE *zb, LanesI old, LanesI z,
                         LanesM pass, uint32_t mask, LanesI index, int32_t offset) {
    LanesWaiting_t &q = w.waiting;
    if (Opaque) {
        _mm256_storeu_si256((__m256i *)zb, _mm256_blendv_epi8(old, z, pass));
        WideDrawOpaque(w.lit, q.index, q.mask, q.screen, q.bytes);
        q.index = index, q.mask = (int)mask, q.screen = w.screen + offset;
        return;
    }
    WideGroup_t &g = WideGroups[q.groups++];
    _mm256_store_si256((__m256i *)g.Index, index);
    _mm256_store_si256((__m256i *)g.Z, z);
    _mm256_store_si256((__m256i *)g.Pass, pass);
    g.Offset = offset;
    if (q.groups == WIDE_GROUPS) WideDrawGroups(ctx, q.groups), q.groups = 0;
}

#include "span_lanes.inc" // beside this file: not one of the layer's headers

// The groups of the first m of eight spans, at least one a span.
FAST_AVX2 static FORCE_INLINE uint32_t WideGroupCount(const LanesStarts_t &s, int m) {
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
FAST_AVX2 __attribute__((noinline)) static void SpanRowsWideOf(const FAST_SpanContext_t &ctx,
                                                               FAST_Rows_t &rows, int n) {
    LanesLoop_t w;
    LanesLoopOf(ctx, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), w);
    LanesWaiting_t &q = w.waiting;
    q.index = _mm256_setzero_si256(), q.mask = 0, q.groups = 0;
    q.screen = w.screen + (n > 0 ? (ptrdiff_t)rows.Y[0] * ctx.Width : 0);
    q.bytes = WideByteMask;
    // The loop's constants, made once: hidden from the compiler by the empty
    // asm, which otherwise makes them afresh on entering every span (about
    // five instructions a span; same values, same pixels).
#if FAST_X86
    asm("" : "+x"(w.iota), "+x"(w.width), "+x"(w.m63), "+x"(w.empty), "+r"(q.bytes));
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
            if (!(narrow >> l & 1)) {
                LanesSpan<Single, Split, Opaque, Ties>(ctx, s, l, w);
                continue;
            }
            int r = r0 + l;
            int32_t x1 = rows.X1[r], x2 = rows.X2[r], y = rows.Y[r], pixels = s.len[l];
            int32_t second = Split ? rows.S[r] : x2; // the second span's first pixel
            if (!Opaque) WideDrawGroups(ctx, q.groups), q.groups = 0;
            if (Opaque && q.mask)
                WideDrawOpaque(w.lit, q.index, q.mask, q.screen, q.bytes), q.mask = 0;
            tested -= pixels > 8 ? (uint32_t)(pixels + 7) >> 3 : 1; // counted as narrow groups
            FAST_SpanDrawNarrow(ctx, x1, second, y);
            if (second < x2) FAST_SpanDrawNarrow(ctx, second, x2, y);
        }
    }
    if (Opaque && q.mask) WideDrawOpaque(w.lit, q.index, q.mask, q.screen, q.bytes);
    if (!Opaque) WideDrawGroups(ctx, q.groups);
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
