// spans_512.cpp: the span drawer for opaque tiles with AVX-512 (F, VL, BW),
// only run where the processor has it. Why its pixels are TEX_HLine's is
// told at the top of spans.cpp (E1 to E8).
//
// Sixteen pixels a group, in 512-bit registers, with lane masks: a group
// reads only the depth entries of the lanes inside its span and writes only
// the depths and screen bytes of the lanes it draws, so that no group
// touches a byte past its span. Masked-off lanes of a masked load or store
// neither read nor write memory and do not fault, so a span whose last
// group reaches past the end of the buffers needs no other drawer.
//
// GCC 12's AVX-512 intrinsics leave a placeholder register uninitialized
// on purpose and then warn about it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "math/arith.h"
#include "render/fast/raster.h"
#include "render/stats.h"

#if FAST_X86

#define TARGET_512 __attribute__((target("avx512f,avx512vl,avx512bw")))

// clang-format off
// The wrappers of span_lanes.inc, sixteen lanes with AVX-512.
#define LANES 16
#define LANES_MM(name) _mm512_##name
#define LANES_SI(name) _mm512_##name##_si512
#define LANES_FN TARGET_512 static FORCE_INLINE
typedef __m512i LanesI;
typedef __m256i LanesH;
typedef __m512 LanesF;
typedef __m512d LanesD;
LANES_FN uint32_t LanesSignBits(LanesI a) { return _mm512_cmplt_epi32_mask(a, _mm512_setzero_si512()); }
LANES_FN uint32_t LanesEqBits(LanesI a, LanesI b) { return _mm512_cmpeq_epi32_mask(a, b); }
LANES_FN uint32_t LanesZeroBits(LanesI a) { return _mm512_testn_epi32_mask(a, a); }
LANES_FN LanesH LanesLow(LanesI a) { return _mm512_castsi512_si256(a); }
LANES_FN LanesH LanesHigh(LanesI a) { return _mm512_extracti64x4_epi64(a, 1); }
LANES_FN LanesI LanesJoin(LanesH lo, LanesH hi) { return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1); }
// Masked: no row past the batch's is read.
LANES_FN LanesI LanesLoad(const int32_t *p, uint32_t in) { return _mm512_maskz_loadu_epi32((__mmask16)in, p); }
LANES_FN LanesD LanesLoadD(const double *p, uint32_t in) { return _mm512_maskz_loadu_pd((__mmask8)in, p); }
LANES_FN void LanesStore(int32_t *p, LanesI a) { _mm512_store_si512(p, a); }
// clang-format on
#include "span_lanes.inc" // beside this file: not one of the layer's headers

// One span as it is stepped: lane k holds pixel k of the group, and with
// Split the second span's depths less the first's and its first pixel.
struct Span512_t {
    __m512i a, b, c, z, jump, start;
    int32_t len, offset;
};

// What the span loop holds for all its spans: the lit tile and the
// buffers, the steps from group to group, the loop's constants, and the
// two groups whose colours are still to be written, the older one second
// (none at first).
struct Loop512_t {
    const uint8_t *lit;
    uint8_t *screen;
    ZBUFTYPE *depth;
    __m512i sa, sb, sc, sz;
    __m512i iota, sixteen, m63, empty; // lane numbers, 16, 63 and TEX_ZEMPTY in every lane
    __m512i waiting, waiting2;
    __mmask16 waitingMask, waitingMask2;
    uint8_t *waitingScreen, *waitingScreen2;
};

// The lit colours of sixteen texels into the screen bytes of the lanes in
// `mask`: one load and one byte insert a lane (the upper eight only where
// one of them is drawn), then one masked store. A gather from the lit copy
// is slower on the processors measured (bench/microbench, BM_ColourFetch).
TARGET_512 static FORCE_INLINE void Colours512(const uint8_t *lit, __m512i index, __mmask16 mask,
                                               uint8_t *screen) {
    __m128i bytes = FAST_WideLitBytes(lit, _mm512_castsi512_si256(index));
    if (mask >> 8)
        bytes =
            _mm_unpacklo_epi64(bytes, FAST_WideLitBytes(lit, _mm512_extracti64x4_epi64(index, 1)));
    _mm_mask_storeu_epi8(screen, mask, bytes);
}

// The groups of one span; Small where it is small (SpanSmall). Each
// group's depths are written with its depth test and its colours two
// drawn groups later, after their depth tests and quotients, which do not
// wait for them (spans.cpp, E7).
template <bool Single, bool Small, bool Split, bool Ties>
TARGET_512 static FORCE_INLINE void Groups512(Span512_t p, Loop512_t &w) {
    ZBUFTYPE *zb = w.depth + p.offset;
    uint8_t *screen = w.screen + p.offset;
    const __m512i end = _mm512_set1_epi32(p.len);
    __m512i pixel = w.iota; // each lane's pixel from the first
    int32_t k = 0;
    do { // at least one group, whose lanes are all off in an empty span
        __mmask16 lanes = _mm512_cmpgt_epi32_mask(end, pixel);
        __m512i old = _mm512_maskz_loadu_epi32(lanes, zb + k);
        __m512i z = p.z;
        if (Split) // lanes at or past the second span's first pixel
            z = _mm512_mask_add_epi32(p.z, _mm512_cmpge_epi32_mask(pixel, p.start), p.z, p.jump);
        pixel = _mm512_add_epi32(pixel, w.sixteen);
        // Depth test (strictly nearer, or as SpanBeaten says: with every
        // depth held at least TEX_ZEMPTY, at least as near and above
        // TEX_ZEMPTY), and no texel where c is 0.
        __mmask16 pass;
        if (Ties)
            pass = _mm512_mask_cmpge_epi32_mask(_mm512_mask_cmpgt_epi32_mask(lanes, z, w.empty), z,
                                                old);
        else
            pass = _mm512_mask_cmpgt_epi32_mask(lanes, z, old);
        if (!Small) // a small span has no c of 0 (LanesSmall)
            pass = _mm512_mask_test_epi32_mask(pass, p.c, p.c);
        if (pass) {
            __m512i u, v;
            LanesQuotients<Single, Small>(p.a, p.b, p.c, pass, u, v);
            __m512i index = _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(v, w.m63), 6),
                                            _mm512_and_si512(u, w.m63));
            _mm512_mask_storeu_epi32(zb + k, pass, z);
            Colours512(w.lit, w.waiting2, w.waitingMask2, w.waitingScreen2);
            w.waiting2 = w.waiting, w.waitingMask2 = w.waitingMask;
            w.waitingScreen2 = w.waitingScreen;
            w.waiting = index, w.waitingMask = pass, w.waitingScreen = screen + k;
        }
        p.a = _mm512_add_epi32(p.a, w.sa), p.b = _mm512_add_epi32(p.b, w.sb);
        p.c = _mm512_add_epi32(p.c, w.sc), p.z = _mm512_add_epi32(p.z, w.sz);
        k += 16;
    } while (k < p.len);
}

// Draws the n spans of `rows` with the opaque tile's lit copy, sixteen
// spans' starts at a time; Single, Split and Ties as in SpanRowsWideOf.
template <bool Single, bool Split, bool Ties>
TARGET_512 __attribute__((noinline)) static void Rows512Of(const FAST_SpanContext_t &ctx,
                                                           const FAST_Rows_t &rows, int n) {
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Lane k holds pixel k of its group: offsets k s, steps 16 s, wrapping.
    __m512i la = _mm512_mullo_epi32(_mm512_set1_epi32(ctx.Hx), iota);
    __m512i lb = _mm512_mullo_epi32(_mm512_set1_epi32(ctx.Hy), iota);
    __m512i lc = _mm512_mullo_epi32(_mm512_set1_epi32(ctx.Hz), iota);
    __m512i lz = _mm512_mullo_epi32(_mm512_set1_epi32(ctx.Dz), iota);
    Loop512_t w;
    w.sa = _mm512_set1_epi32(ARITH_Mul(ctx.Hx, 16)),
    w.sb = _mm512_set1_epi32(ARITH_Mul(ctx.Hy, 16));
    w.sc = _mm512_set1_epi32(ARITH_Mul(ctx.Hz, 16)),
    w.sz = _mm512_set1_epi32(ARITH_Mul(ctx.Dz, 16));
    w.lit = ctx.Lit, w.screen = ctx.Screen, w.depth = ctx.Depth;
    w.waiting = _mm512_setzero_si512(), w.waitingMask = 0, w.waitingScreen = w.screen;
    w.waiting2 = w.waiting, w.waitingMask2 = 0, w.waitingScreen2 = w.screen;
    // The loop's constants, made once: hidden from the compiler by the empty
    // asm, which otherwise makes them afresh on entering every span.
    w.iota = iota, w.sixteen = _mm512_set1_epi32(16), w.m63 = _mm512_set1_epi32(63);
    w.empty = _mm512_set1_epi32(TEX_ZEMPTY);
    asm("" : "+v"(w.iota), "+v"(w.sixteen), "+v"(w.m63), "+v"(w.empty));
    LanesStarts_t s;
    uint32_t tested = 0;
    for (int r0 = 0; r0 < n; r0 += 16) {
        int m = n - r0 < 16 ? n - r0 : 16;
        __mmask16 in = (__mmask16)((1u << m) - 1);
        __m512i len = LanesSpanStarts<Split>(ctx, rows, r0, in, s);
        // At least one group a span (the rows past m have length 0).
        __m512i groups =
            _mm512_max_epi32(_mm512_srli_epi32(_mm512_add_epi32(len, _mm512_set1_epi32(15)), 4),
                             _mm512_set1_epi32(1));
        tested += (uint32_t)_mm512_reduce_add_epi32(_mm512_maskz_mov_epi32(in, groups));
        for (int l = 0; l < m; l++) {
            Span512_t p;
            p.len = s.len[l], p.offset = s.offset[l];
            p.a = _mm512_add_epi32(_mm512_set1_epi32(s.a[l]), la);
            p.b = _mm512_add_epi32(_mm512_set1_epi32(s.b[l]), lb);
            p.c = _mm512_add_epi32(_mm512_set1_epi32(s.c[l]), lc);
            p.z = _mm512_add_epi32(_mm512_set1_epi32(s.z[l]), lz);
            p.jump = _mm512_setzero_si512(), p.start = p.jump; // unused for one span
            if (Split)
                p.jump = _mm512_set1_epi32(s.jump[l]), p.start = _mm512_set1_epi32(s.second[l]);
            if (Single && (s.small >> l & 1))
                Groups512<Single, true, Split, Ties>(p, w);
            else
                Groups512<Single, false, Split, Ties>(p, w);
        }
    }
    Colours512(w.lit, w.waiting2, w.waitingMask2, w.waitingScreen2);
    Colours512(w.lit, w.waiting, w.waitingMask, w.waitingScreen);
    ENG3D_Counted(ENG3D_COUNT_GROUPS, tested);
}

template <bool Split, bool Ties>
static void Rows512Ties(const FAST_SpanContext_t &ctx, const FAST_Rows_t &rows, int n) {
    ctx.Single ? Rows512Of<true, Split, Ties>(ctx, rows, n)
               : Rows512Of<false, Split, Ties>(ctx, rows, n);
}

template <bool Split>
static void Rows512As(const FAST_SpanContext_t &ctx, const FAST_Rows_t &rows, int n) {
    ctx.Ties ? Rows512Ties<Split, true>(ctx, rows, n) : Rows512Ties<Split, false>(ctx, rows, n);
}

void FAST_SpanRows512(const FAST_SpanContext_t &ctx, const FAST_Rows_t &rows, int n) {
    Rows512As<false>(ctx, rows, n);
}

void FAST_SpanRows512Split(const FAST_SpanContext_t &ctx, const FAST_Rows_t &rows, int n) {
    Rows512As<true>(ctx, rows, n);
}

#endif
