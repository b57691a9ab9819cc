// spanfast.cpp: the fast span renderer and depth-buffer clear.
//
// The span renderer works on four pixels at a time with SSE2 (part of every
// x86-64 processor): their depths are tested together, and their texture
// columns and rows divided in double precision, two quotients per
// instruction. For 32-bit integers a and c != 0 the double quotient a / c,
// correctly rounded, truncates to exactly the integer quotient: an integer
// quotient is exact, and otherwise |a / c - n| >= 1 / |c| for the nearest
// integers n on either side while the rounding moves the quotient by at most
// |a / c| * 2^-53 <= 2^-22 / |c|. INT32_MIN / -1 gives 2^31, which the
// conversion turns into INT32_MIN, as the wrapping integer division does.
#include <immintrin.h>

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

void TEX_ClearZBufferFast() {
    ZBUFTYPE *z = zbuffer;
    uint32_t n = MEMORYSIZE;
    for (uint32_t i = 0; i < n; i++) z[i] = TEX_ZEMPTY;
}

static void SpanNewStamp();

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
    SpanNewStamp();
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

// The quotients u = a / c and v = b / c of four pixels, SSE2: two per
// division.
static inline void SpanQuotientsSse2(const SpanLanes_t &l, __m128i &u, __m128i &v) {
    __m128i chi = _mm_shuffle_epi32(l.c, _MM_SHUFFLE(1, 0, 3, 2));
    __m128i ahi = _mm_shuffle_epi32(l.a, _MM_SHUFFLE(1, 0, 3, 2));
    __m128i bhi = _mm_shuffle_epi32(l.b, _MM_SHUFFLE(1, 0, 3, 2));
    __m128d c01 = _mm_cvtepi32_pd(l.c), c23 = _mm_cvtepi32_pd(chi);
    u = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(l.a), c01)),
                           _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(ahi), c23)));
    v = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(l.b), c01)),
                           _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(bhi), c23)));
}

// Texels of four pixels, lit; `drawn` keeps the lanes that pass and whose
// texel is not 0 (transparent). Returns the four lit bytes, lane 0 lowest.
static inline uint32_t SpanTexels(const uint8_t *mapping, const uint8_t *shade, __m128i u,
                                  __m128i v, __m128i pass, __m128i &drawn) {
    __m128i m63 = _mm_set1_epi32(63);
    __m128i index = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, m63), 6), _mm_and_si128(u, m63));
    alignas(16) int32_t at[4];
    _mm_store_si128((__m128i *)at, index);
    uint32_t t0 = mapping[at[0]], t1 = mapping[at[1]], t2 = mapping[at[2]], t3 = mapping[at[3]];
    __m128i texel = _mm_set_epi32((int)t3, (int)t2, (int)t1, (int)t0);
    drawn = _mm_andnot_si128(_mm_cmpeq_epi32(texel, _mm_setzero_si128()), pass);
    return shade[t0] | (uint32_t)shade[t1] << 8 | (uint32_t)shade[t2] << 16 |
           (uint32_t)shade[t3] << 24;
}

// Writes the drawn lanes of a whole group: depth and lit texel.
static inline void SpanStore(ZBUFTYPE *zb, uint8_t *screen, __m128i old, __m128i z, __m128i drawn,
                             uint32_t lit) {
    __m128i depth = _mm_or_si128(_mm_and_si128(drawn, z), _mm_andnot_si128(drawn, old));
    _mm_storeu_si128((__m128i *)zb, depth);
    __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(drawn, drawn), _mm_setzero_si128());
    uint32_t keep = (uint32_t)_mm_cvtsi128_si32(bytes), was;
    std::memcpy(&was, screen, 4);
    uint32_t now = (lit & keep) | (was & ~keep);
    std::memcpy(screen, &now, 4);
}

// The last n < 4 pixels: entries past the span are neither read nor written.
// Entries past the span read as the nearest depth, which no pixel passes.
static inline __m128i SpanTailLoad(const ZBUFTYPE *zb, int n) {
    int32_t z1 = n > 1 ? zb[1] : INT32_MAX, z2 = n > 2 ? zb[2] : INT32_MAX;
    return _mm_set_epi32(INT32_MAX, z2, z1, zb[0]);
}

static inline void SpanTailStore(ZBUFTYPE *zb, uint8_t *screen, int n, __m128i z, __m128i drawn,
                                 uint32_t lit) {
    alignas(16) int32_t depth[4], mask[4];
    _mm_store_si128((__m128i *)depth, z);
    _mm_store_si128((__m128i *)mask, drawn);
    for (int l = 0; l < n; l++)
        if (mask[l]) zb[l] = depth[l], screen[l] = (uint8_t)(lit >> (8 * l));
}

// The pixels of a span, SSE2.
static void SpanRunSse2(int32_t a, int32_t b, int32_t c, int32_t z, ZBUFTYPE *zb, uint8_t *screen,
                        const uint8_t *mapping, const uint8_t *shade, int32_t len) {
    SpanLanes_t l = SpanStart(a, b, c, z);
    __m128i u, v, drawn;
    int32_t k = 0;
    for (; k + 4 <= len; k += 4) {
        __m128i old = _mm_loadu_si128((const __m128i *)(zb + k));
        __m128i pass = SpanPass(l, old);
        if (_mm_movemask_epi8(pass)) {
            SpanQuotientsSse2(l, u, v);
            uint32_t lit = SpanTexels(mapping, shade, u, v, pass, drawn);
            SpanStore(zb + k, screen + k, old, l.z, drawn, lit);
        }
        SpanStep(l);
    }
    if (k < len) {
        __m128i pass = SpanPass(l, SpanTailLoad(zb + k, len - k));
        if (_mm_movemask_epi8(pass)) {
            SpanQuotientsSse2(l, u, v);
            uint32_t lit = SpanTexels(mapping, shade, u, v, pass, drawn);
            SpanTailStore(zb + k, screen + k, len - k, l.z, drawn, lit);
        }
    }
}

// The same with AVX, four quotients per division; only run where the
// processor has it (the results are the same: the same IEEE divisions).
__attribute__((target("avx"))) static void SpanQuotientsAvx(const SpanLanes_t &l, __m128i &u,
                                                            __m128i &v) {
    __m256d c = _mm256_cvtepi32_pd(l.c);
    u = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(l.a), c));
    v = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(l.b), c));
}

__attribute__((target("avx"))) static void SpanRunAvx(int32_t a, int32_t b, int32_t c, int32_t z,
                                                      ZBUFTYPE *zb, uint8_t *screen,
                                                      const uint8_t *mapping, const uint8_t *shade,
                                                      int32_t len) {
    SpanLanes_t l = SpanStart(a, b, c, z);
    __m128i u, v, drawn;
    int32_t k = 0;
    for (; k + 4 <= len; k += 4) {
        __m128i old = _mm_loadu_si128((const __m128i *)(zb + k));
        __m128i pass = SpanPass(l, old);
        if (_mm_movemask_epi8(pass)) {
            SpanQuotientsAvx(l, u, v);
            uint32_t lit = SpanTexels(mapping, shade, u, v, pass, drawn);
            SpanStore(zb + k, screen + k, old, l.z, drawn, lit);
        }
        SpanStep(l);
    }
    if (k < len) {
        __m128i pass = SpanPass(l, SpanTailLoad(zb + k, len - k));
        if (_mm_movemask_epi8(pass)) {
            SpanQuotientsAvx(l, u, v);
            uint32_t lit = SpanTexels(mapping, shade, u, v, pass, drawn);
            SpanTailStore(zb + k, screen + k, len - k, l.z, drawn, lit);
        }
    }
    _mm256_zeroupper();
}

uint16_t TEX_SpanAvx = 2;

// The depth's row term ((B j) / F + C) / -D of the current polygon, divided
// once per row and kept until the next TEX_PrepareSpans.
#define SPAN_ROWS 4096
static double RowTerm[SPAN_ROWS];
static uint32_t RowStamp[SPAN_ROWS];
static uint32_t Stamp;

static void SpanNewStamp() {
    if (++Stamp == 0) {
        std::memset(RowStamp, 0, sizeof RowStamp);
        Stamp = 1;
    }
}

static inline double SpanRowTerm(int32_t Y, int32_t j) {
    if (Y < SPAN_ROWS && RowStamp[Y] == Stamp) return RowTerm[Y];
    double t = ((Span.B * j) / Span.F + Span.C) / Span.NegD;
    if (Y < SPAN_ROWS) RowTerm[Y] = t, RowStamp[Y] = Stamp;
    return t;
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

    if (TEX_SpanAvx == 2) TEX_SpanAvx = __builtin_cpu_supports("avx") ? 1 : 0;
    if (TEX_SpanAvx)
        SpanRunAvx(a, b, c, z, zbuffer + offset, SCREENBUFFER + offset, mapping, Span.Shade, len);
    else
        SpanRunSse2(a, b, c, z, zbuffer + offset, SCREENBUFFER + offset, mapping, Span.Shade, len);
}
