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
// Its group loop and arithmetic are the eight-pixel drawer's, written once
// in span_lanes.inc; here are its width's wrappers and the loop's hooks.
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

// The hooks of span_lanes.inc's group loop. A lane mask has a bit a lane.
typedef __mmask16 LanesM;

// The two groups whose colours are still to be written, the older one
// second (none at first).
struct LanesWaiting_t {
    __m512i index, index2;
    __mmask16 mask, mask2;
    uint8_t *screen, *screen2;
};

// clang-format off
LANES_FN LanesM LanesInside(LanesI end, LanesI pixel) { return _mm512_cmpgt_epi32_mask(end, pixel); }
// A group reads the depth entries of its lanes inside the span alone.
LANES_FN LanesI LanesLoadDepth(const ZBUFTYPE *zb, LanesM lanes) { return _mm512_maskz_loadu_epi32(lanes, zb); }
LANES_FN LanesM LanesNonZero(LanesM pass, LanesI c) { return _mm512_mask_test_epi32_mask(pass, c, c); }
LANES_FN uint32_t LanesBitsOf(LanesM m) { return m; }
// clang-format on

// The depths of the lanes at or past the second span's first pixel.
LANES_FN LanesI LanesSecond(LanesI z, LanesI pixel, LanesI start, LanesI jump) {
    return _mm512_mask_add_epi32(z, _mm512_cmpge_epi32_mask(pixel, start), z, jump);
}

// The lanes inside the span strictly nearer than the depths held, or as
// SpanBeaten says: with every depth held at least TEX_ZEMPTY, at least as
// near and above TEX_ZEMPTY.
template <bool Ties, class Loop>
LANES_FN LanesM LanesNearer(const Loop &w, LanesM lanes, LanesI z, LanesI old) {
    if (Ties)
        return _mm512_mask_cmpge_epi32_mask(_mm512_mask_cmpgt_epi32_mask(lanes, z, w.empty), z,
                                            old);
    return _mm512_mask_cmpgt_epi32_mask(lanes, z, old);
}

// A group that passed in the lanes of `pass`: its depths written now, its
// colours two drawn groups later, after their depth tests and quotients,
// which do not wait for them (spans.cpp, E7). The tile is opaque.
template <bool Opaque, class Loop>
LANES_FN void LanesDrawn(const FAST_SpanContext_t &, Loop &w, ZBUFTYPE *zb, LanesI, LanesI z,
                         LanesM pass, uint32_t, LanesI index, int32_t offset) {
    static_assert(Opaque, "the sixteen-pixel drawer takes opaque tiles alone");
    LanesWaiting_t &q = w.waiting;
    _mm512_mask_storeu_epi32(zb, pass, z);
    Colours512(w.lit, q.index2, q.mask2, q.screen2);
    q.index2 = q.index, q.mask2 = q.mask, q.screen2 = q.screen;
    q.index = index, q.mask = pass, q.screen = w.screen + offset;
}

#include "span_lanes.inc" // beside this file: not one of the layer's headers

// Draws the n spans of `rows` with the opaque tile's lit copy, sixteen
// spans' starts at a time; Single, Split and Ties as in SpanRowsWideOf.
template <bool Single, bool Split, bool Ties>
TARGET_512 __attribute__((noinline)) static void Rows512Of(const FAST_SpanContext_t &ctx,
                                                           const FAST_Rows_t &rows, int n) {
    LanesLoop_t w;
    LanesLoopOf(ctx, _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), w);
    LanesWaiting_t &q = w.waiting;
    q.index = _mm512_setzero_si512(), q.mask = 0, q.screen = w.screen;
    q.index2 = q.index, q.mask2 = 0, q.screen2 = w.screen;
    // The loop's constants, made once: hidden from the compiler by the empty
    // asm, which otherwise makes them afresh on entering every span.
    asm("" : "+v"(w.iota), "+v"(w.width), "+v"(w.m63), "+v"(w.empty));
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
        for (int l = 0; l < m; l++) LanesSpan<Single, Split, true, Ties>(ctx, s, l, w);
    }
    Colours512(w.lit, q.index2, q.mask2, q.screen2);
    Colours512(w.lit, q.index, q.mask, q.screen);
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
