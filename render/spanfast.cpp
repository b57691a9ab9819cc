// spanfast.cpp: the fast span renderer and depth-buffer clear.
//
// The span renderer works on four pixels at a time with SSE2 (part of every
// x86-64 processor): their depths are tested together, and their texture
// columns and rows divided four at a time in single precision, each
// quotient checked and, where the check cannot vouch for it, divided again
// exactly in double precision. Every pixel keeps its exact quotient.
//
// Single precision: a, c and the quotient each round by at most 2^-24, so
// the float quotient f lies within 3.0001 * 2^-24 * |f| of a / c, and
// f * (1 - 2^-21) and f * (1 + 2^-21), rounded, lie on either side of a / c.
// Where both truncate to the same integer, so does a / c; elsewhere (near
// an integer, or beyond the 32-bit range) the double division decides.
//
// Double precision: for 32-bit a and c != 0 the correctly rounded double
// quotient truncates to exactly the integer quotient: an integer quotient is
// exact, and otherwise |a / c - n| >= 1 / |c| for the nearest integers n on
// either side while the rounding moves the quotient by at most
// |a / c| * 2^-53 <= 2^-22 / |c|. INT32_MIN / -1 gives 2^31, which the
// conversion turns into INT32_MIN, as the wrapping integer division does.
#include <emmintrin.h>

#include <cstring>

#include "math/arith.h"
#include "render/clipping.h"
#include "render/eng3d.h"
#include "render/mapping.h"
#include "video/video.h"

// What every span of the current polygon shares.
struct SpanPlane_t {
    double F, Dz_, NegD, B, C; // focal distance, depth step, -D, B, C
    int32_t Dz;                // depth step in fixed point
    int32_t Hx, Hy, Hz;        // steps of a, b, c per pixel
    const uint8_t *Shade;      // light table row
    // Lane offsets (0, s, 2 s, 3 s) and group steps 4 s of a, b, c, depth.
    __m128i La, Lb, Lc, Lz, Sa, Sb, Sc, Sz;
};
static SpanPlane_t Span;

// The depth's row term ((B j) / F + C) / -D of the current polygon for the
// rows RowFrom to RowTo, made by TEX_PrepareRows.
#define SPAN_ROWS 4096
static double RowTerm[SPAN_ROWS + 1];
static int32_t RowFrom = 0, RowTo = -1;

void TEX_ClearZBufferFast() {
    ZBUFTYPE *z = zbuffer;
    uint32_t n = MEMORYSIZE;
    for (uint32_t i = 0; i < n; i++) z[i] = TEX_ZEMPTY;
}

// Lane offsets (0, s, 2 s, 3 s), wrapping.
static __m128i SpanOffsets(int32_t s) {
    return _mm_set_epi32(ARITH_Mul(s, 3), ARITH_Mul(s, 2), s, 0);
}

void TEX_PrepareSpans() {
    Span.F = Focal_Distance;
    Span.NegD = -(double)D;
    Span.Dz_ = ((double)A / Span.F) / Span.NegD;
    Span.Dz = ARITH_Trunc(Span.Dz_ * 1048576);
    Span.B = B;
    Span.C = C;
    Span.Hx = ARITH_Mul(-64, H.x);
    Span.Hy = ARITH_Mul(64, H.y);
    Span.Hz = H.z;
    Span.Shade = LightTable[light];
    Span.La = SpanOffsets(Span.Hx), Span.Lb = SpanOffsets(Span.Hy);
    Span.Lc = SpanOffsets(Span.Hz), Span.Lz = SpanOffsets(Span.Dz);
    Span.Sa = _mm_set1_epi32(ARITH_Mul(Span.Hx, 4)),
    Span.Sb = _mm_set1_epi32(ARITH_Mul(Span.Hy, 4));
    Span.Sc = _mm_set1_epi32(ARITH_Mul(Span.Hz, 4)),
    Span.Sz = _mm_set1_epi32(ARITH_Mul(Span.Dz, 4));
    RowFrom = 0, RowTo = -1;
}

// The state of a span walked four pixels at a time: numerators,
// denominators and depths of the four pixels.
struct SpanLanes_t {
    __m128i a, b, c, z;
};

static inline void SpanStep(SpanLanes_t &l) {
    l.a = _mm_add_epi32(l.a, Span.Sa);
    l.b = _mm_add_epi32(l.b, Span.Sb);
    l.c = _mm_add_epi32(l.c, Span.Sc);
    l.z = _mm_add_epi32(l.z, Span.Sz);
}

// The first group's lanes from the first pixel's values.
static inline SpanLanes_t SpanStart(int32_t a, int32_t b, int32_t c, int32_t z) {
    SpanLanes_t l;
    l.a = _mm_add_epi32(_mm_set1_epi32(a), Span.La);
    l.b = _mm_add_epi32(_mm_set1_epi32(b), Span.Lb);
    l.c = _mm_add_epi32(_mm_set1_epi32(c), Span.Lc);
    l.z = _mm_add_epi32(_mm_set1_epi32(z), Span.Lz);
    return l;
}

// Depth test (strictly nearer) and no texel where c is 0, for four pixels
// whose depth-buffer entries are `old`.
static inline __m128i SpanPass(const SpanLanes_t &l, __m128i old) {
    return _mm_andnot_si128(_mm_cmpeq_epi32(l.c, _mm_setzero_si128()), _mm_cmpgt_epi32(l.z, old));
}

// The exact quotients u = a / c and v = b / c of four pixels, in double
// precision: two per division.
static inline void SpanQuotientsDouble(const SpanLanes_t &l, __m128i &u, __m128i &v) {
    __m128i chi = _mm_shuffle_epi32(l.c, _MM_SHUFFLE(1, 0, 3, 2));
    __m128i ahi = _mm_shuffle_epi32(l.a, _MM_SHUFFLE(1, 0, 3, 2));
    __m128i bhi = _mm_shuffle_epi32(l.b, _MM_SHUFFLE(1, 0, 3, 2));
    __m128d c01 = _mm_cvtepi32_pd(l.c), c23 = _mm_cvtepi32_pd(chi);
    u = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(l.a), c01)),
                           _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(ahi), c23)));
    v = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(l.b), c01)),
                           _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(bhi), c23)));
}

// Truncated float quotients f of four lanes, and the lanes where they are
// vouched for: f * (1 - 2^-21) and f * (1 + 2^-21), each within 2^-24 * |f|
// of its exact value, bracket a / c, and both truncate alike.
static inline __m128i SpanVouched(__m128 f, __m128i &q) {
    q = _mm_cvttps_epi32(_mm_mul_ps(f, _mm_set1_ps(1.0f - 1.0f / 2097152)));
    __m128i far = _mm_cvttps_epi32(_mm_mul_ps(f, _mm_set1_ps(1.0f + 1.0f / 2097152)));
    return _mm_cmpeq_epi32(q, far);
}

uint16_t TEX_SpanSingle = 1;

// The quotients of the lanes in `mask`: single precision where that is
// vouched for, otherwise double precision for the whole group.
static inline void SpanQuotients(const SpanLanes_t &l, int mask, __m128i &u, __m128i &v) {
    if (TEX_SpanSingle) {
        __m128 c = _mm_cvtepi32_ps(l.c);
        __m128 fu = _mm_div_ps(_mm_cvtepi32_ps(l.a), c), fv = _mm_div_ps(_mm_cvtepi32_ps(l.b), c);
        __m128i sure = _mm_and_si128(SpanVouched(fu, u), SpanVouched(fv, v));
        if ((_mm_movemask_ps(_mm_castsi128_ps(sure)) & mask) == mask) return;
    }
    SpanQuotientsDouble(l, u, v);
}

// Texels of the four pixels, lit, into `lit` (lane 0 lowest); returns the
// lanes of `mask` whose texel is not 0 (transparent).
static inline int SpanTexels(const uint8_t *mapping, const uint8_t *shade, __m128i u, __m128i v,
                             int mask, uint32_t &lit) {
    __m128i m63 = _mm_set1_epi32(63);
    __m128i index = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, m63), 6), _mm_and_si128(u, m63));
    uint32_t t0 = mapping[_mm_extract_epi16(index, 0)], t1 = mapping[_mm_extract_epi16(index, 2)];
    uint32_t t2 = mapping[_mm_extract_epi16(index, 4)], t3 = mapping[_mm_extract_epi16(index, 6)];
    lit = shade[t0] | (uint32_t)shade[t1] << 8 | (uint32_t)shade[t2] << 16 |
          (uint32_t)shade[t3] << 24;
    return mask & ((t0 != 0) | (t1 != 0) << 1 | (t2 != 0) << 2 | (t3 != 0) << 3);
}

// Writes depth and lit texel of the lanes in `drawn`.
static inline void SpanStore(ZBUFTYPE *zb, uint8_t *screen, __m128i z, int drawn, uint32_t lit) {
    if (drawn == 15) {
        _mm_storeu_si128((__m128i *)zb, z);
        std::memcpy(screen, &lit, 4);
        return;
    }
    alignas(16) int32_t depth[4];
    _mm_store_si128((__m128i *)depth, z);
    for (int k = 0; k < 4; k++)
        if (drawn & (1 << k)) zb[k] = depth[k], screen[k] = (uint8_t)(lit >> (8 * k));
}

// Entries past the span read as the nearest depth, which no pixel passes.
static inline __m128i SpanTailLoad(const ZBUFTYPE *zb, int n) {
    int32_t z1 = n > 1 ? zb[1] : INT32_MAX, z2 = n > 2 ? zb[2] : INT32_MAX;
    return _mm_set_epi32(INT32_MAX, z2, z1, zb[0]);
}

// One group of four pixels whose depth-buffer entries are `old`.
static inline void SpanGroup(const SpanLanes_t &l, __m128i old, ZBUFTYPE *zb, uint8_t *screen,
                             const uint8_t *mapping, const uint8_t *shade) {
    int mask = _mm_movemask_ps(_mm_castsi128_ps(SpanPass(l, old)));
    if (!mask) return;
    __m128i u, v;
    SpanQuotients(l, mask, u, v);
    uint32_t lit;
    int drawn = SpanTexels(mapping, shade, u, v, mask, lit);
    SpanStore(zb, screen, l.z, drawn, lit);
}

// The pixels of a span: whole groups of four, then the last few.
static inline void SpanRun(int32_t a, int32_t b, int32_t c, int32_t z, ZBUFTYPE *zb,
                           uint8_t *screen, const uint8_t *mapping, const uint8_t *shade,
                           int32_t len) {
    SpanLanes_t l = SpanStart(a, b, c, z);
    int32_t k = 0;
    for (; k + 4 <= len; k += 4) {
        SpanGroup(l, _mm_loadu_si128((const __m128i *)(zb + k)), zb + k, screen + k, mapping,
                  shade);
        SpanStep(l);
    }
    if (k < len) SpanGroup(l, SpanTailLoad(zb + k, len - k), zb + k, screen + k, mapping, shade);
}

// The depth's row term ((B j) / F + C) / -D of the current polygon for the
// rows RowFrom to RowTo, two rows per division, made by TEX_PrepareRows.

void TEX_PrepareRows(int From, int To) {
    RowFrom = From < 0 ? 0 : From;
    RowTo = To >= SPAN_ROWS ? SPAN_ROWS - 1 : To;
    __m128d b = _mm_set1_pd(Span.B), f = _mm_set1_pd(Span.F);
    __m128d c = _mm_set1_pd(Span.C), negD = _mm_set1_pd(Span.NegD);
    for (int32_t y = RowFrom; y <= RowTo; y += 2) {
        __m128d j = _mm_set_pd(y + 1 - Origin.y, y - Origin.y);
        __m128d t = _mm_div_pd(_mm_add_pd(_mm_div_pd(_mm_mul_pd(b, j), f), c), negD);
        _mm_storeu_pd(&RowTerm[y], t); // RowTerm has room for the pair's second row
    }
}

static inline double SpanRowTerm(int32_t Y, int32_t j) {
    if (Y >= RowFrom && Y <= RowTo) return RowTerm[Y];
    return ((Span.B * j) / Span.F + Span.C) / Span.NegD;
}

void TEX_HLineFast(int x1, int x2, int y, int texture) {
    int32_t X1 = ARITH_ULow16(x1), X2 = ARITH_ULow16(x2), Y = ARITH_ULow16(y);
    const uint8_t *mapping = Textures[ARITH_ULow16(texture)].Picture;
    int32_t offset = Y * (int32_t)MODEINFO.XResolution + X1;
    int32_t i = X1 - Origin.x, j = Y - Origin.y, len = X2 - X1;
    if (len <= 0) return;

    // The first pixel's numerators, denominator and depth, as TEX_HLine
    // forms them.
    int32_t a =
        ARITH_Mul(ARITH_Neg(ARITH_Add(ARITH_Add(O.x, ARITH_Mul(H.x, i)), ARITH_Mul(V.x, j))), 64);
    int32_t b = ARITH_Mul(ARITH_Add(ARITH_Add(O.y, ARITH_Mul(H.y, i)), ARITH_Mul(V.y, j)), 64);
    int32_t c = ARITH_Add(ARITH_Add(O.z, ARITH_Mul(H.z, i)), ARITH_Mul(V.z, j));
    int32_t z = ARITH_Trunc((Span.Dz_ * i + SpanRowTerm(Y, j)) * 1048576);

    SpanRun(a, b, c, z, zbuffer + offset, SCREENBUFFER + offset, mapping, Span.Shade, len);
}
