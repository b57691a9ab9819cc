// fastdraw.cpp: the fast rasterizer, span renderer and depth-buffer clear,
// in one unit so that every row's span is drawn inline.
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
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "math/arith.h"
#include "render/clipping.h"
#include "render/eng3d.h"
#include "render/mapping.h"
#include "render/poly3d.h"
#include "video/video.h"

#define FORCE_INLINE inline __attribute__((always_inline))

// What every span of the current polygon shares, from TEX_PrepareSpans.
struct SpanPlane_t {
    double F, Dz_, NegD, B, C; // focal distance, depth step, -D, B, C
    int32_t Dz;                // depth step in fixed point
    int32_t Hx, Hy, Hz;        // steps of a, b, c per pixel
    const uint8_t *Shade;      // light table row
    __3D O, H, V;              // texture vectors
    // Lane offsets (0, s, 2 s, 3 s) and group steps 4 s of a, b, c and the
    // depth.
    __m128i La, Lb, Lc, Lz, Sa, Sb, Sc, Sz;
};
static SpanPlane_t Span;

// The depth's row term ((B j) / F + C) / -D of the current polygon for the
// rows RowFrom to RowTo, made by TEX_PrepareRows.
#define SPAN_ROWS 4096
static double RowTerm[SPAN_ROWS + 1];
static int32_t RowFrom = 0, RowTo = -1;

uint16_t TEX_SpanSingle = 1;
uint16_t TEX_SpanWide = 2;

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
    Span.O = O, Span.H = H, Span.V = V;
    Span.La = SpanOffsets(Span.Hx), Span.Lb = SpanOffsets(Span.Hy);
    Span.Lc = SpanOffsets(Span.Hz), Span.Lz = SpanOffsets(Span.Dz);
    Span.Sa = _mm_set1_epi32(ARITH_Mul(Span.Hx, 4)),
    Span.Sb = _mm_set1_epi32(ARITH_Mul(Span.Hy, 4));
    Span.Sc = _mm_set1_epi32(ARITH_Mul(Span.Hz, 4)),
    Span.Sz = _mm_set1_epi32(ARITH_Mul(Span.Dz, 4));
    RowFrom = 0, RowTo = -1;
}

// Two rows per division.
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

// Everything the spans of one polygon read, gathered in one local record so
// that it stays in registers while pixels are written.
struct SpanContext_t {
    __m128i La, Lb, Lc, Lz, Sa, Sb, Sc, Sz;
    const uint8_t *Mapping, *Shade;
    ZBUFTYPE *Depth;
    uint8_t *Screen;
    int32_t Width, Height, Size, Ox, Oy;
    __3D O, H, V;
    double Dz_, B, F, C, NegD;
    const double *Rows;
    int32_t RowFrom, RowTo;
    bool Wide; // eight pixels at a time with AVX2
};

static FORCE_INLINE void SpanContext(SpanContext_t &x, int texture) {
    x.La = Span.La, x.Lb = Span.Lb, x.Lc = Span.Lc, x.Lz = Span.Lz;
    x.Sa = Span.Sa, x.Sb = Span.Sb, x.Sc = Span.Sc, x.Sz = Span.Sz;
    x.Mapping = Textures[texture].Picture, x.Shade = Span.Shade;
    x.Depth = zbuffer, x.Screen = SCREENBUFFER;
    x.Width = MODEINFO.XResolution, x.Height = MODEINFO.YResolution;
    x.Size = (int32_t)MEMORYSIZE;
    x.Ox = Origin.x, x.Oy = Origin.y;
    x.O = Span.O, x.H = Span.H, x.V = Span.V;
    x.Dz_ = Span.Dz_, x.B = Span.B, x.F = Span.F, x.C = Span.C, x.NegD = Span.NegD;
    x.Rows = RowTerm, x.RowFrom = RowFrom, x.RowTo = RowTo;
    if (TEX_SpanWide == 2) TEX_SpanWide = __builtin_cpu_supports("avx2") ? 1 : 0;
    x.Wide = TEX_SpanWide == 1;
}

// The numerators, denominators and depths of four pixels.
struct SpanLanes_t {
    __m128i a, b, c, z;
};

// Depth test (strictly nearer) and no texel where c is 0, as lane bits.
static FORCE_INLINE int SpanPass(const SpanLanes_t &l, __m128i old) {
    __m128i pass =
        _mm_andnot_si128(_mm_cmpeq_epi32(l.c, _mm_setzero_si128()), _mm_cmpgt_epi32(l.z, old));
    return _mm_movemask_ps(_mm_castsi128_ps(pass));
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
static FORCE_INLINE __m128i SpanVouched(__m128 f, __m128i &q) {
    q = _mm_cvttps_epi32(_mm_mul_ps(f, _mm_set1_ps(1.0f - 1.0f / 2097152)));
    __m128i far = _mm_cvttps_epi32(_mm_mul_ps(f, _mm_set1_ps(1.0f + 1.0f / 2097152)));
    return _mm_cmpeq_epi32(q, far);
}

// The quotients of the lanes in `mask`: single precision where that is
// vouched for, otherwise double precision for the whole group.
static FORCE_INLINE void SpanQuotients(const SpanLanes_t &l, int mask, __m128i &u, __m128i &v) {
    if (TEX_SpanSingle) {
        __m128 c = _mm_cvtepi32_ps(l.c);
        __m128 fu = _mm_div_ps(_mm_cvtepi32_ps(l.a), c), fv = _mm_div_ps(_mm_cvtepi32_ps(l.b), c);
        __m128i sure = _mm_and_si128(SpanVouched(fu, u), SpanVouched(fv, v));
        if ((_mm_movemask_ps(_mm_castsi128_ps(sure)) & mask) == mask) return;
    }
    SpanQuotientsDouble(l, u, v);
}

// Lane masks: for each set of lanes (bit k lane k), its 32-bit lanes and
// its bytes all ones.
alignas(16) static const int32_t LaneMask[16][4] = {
    {0, 0, 0, 0},   {-1, 0, 0, 0},   {0, -1, 0, 0},   {-1, -1, 0, 0},
    {0, 0, -1, 0},  {-1, 0, -1, 0},  {0, -1, -1, 0},  {-1, -1, -1, 0},
    {0, 0, 0, -1},  {-1, 0, 0, -1},  {0, -1, 0, -1},  {-1, -1, 0, -1},
    {0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1}};
static const uint32_t ByteMask[16] = {
    0x00000000, 0x000000FF, 0x0000FF00, 0x0000FFFF, 0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00FFFFFF,
    0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};

// One group of four pixels at zb / screen whose depth-buffer entries are
// `old`, limited to the lanes in `lanes`: each drawn pixel gets its depth and
// its lit texel. With `whole`, all four entries lie inside the buffers and
// `old` holds them, so a partly drawn group is written back whole.
static FORCE_INLINE void SpanGroup(const SpanContext_t &x, const SpanLanes_t &l, __m128i old,
                                   int lanes, bool whole, ZBUFTYPE *zb, uint8_t *screen) {
    int mask = SpanPass(l, old) & lanes;
    if (!mask) return;
    __m128i u, v;
    SpanQuotients(l, mask, u, v);
    __m128i m63 = _mm_set1_epi32(63);
    __m128i index = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, m63), 6), _mm_and_si128(u, m63));
    const uint8_t *map = x.Mapping, *shade = x.Shade;
    uint32_t t0 = map[_mm_extract_epi16(index, 0)], t1 = map[_mm_extract_epi16(index, 2)];
    uint32_t t2 = map[_mm_extract_epi16(index, 4)], t3 = map[_mm_extract_epi16(index, 6)];
    uint32_t lit = shade[t0] | (uint32_t)shade[t1] << 8 | (uint32_t)shade[t2] << 16 |
                   (uint32_t)shade[t3] << 24;
    // Texel 0 is transparent: some texel - 1 wraps negative.
    if (mask == 15 && (int32_t)((t0 - 1) | (t1 - 1) | (t2 - 1) | (t3 - 1)) >= 0) {
        _mm_storeu_si128((__m128i *)zb, l.z);
        std::memcpy(screen, &lit, 4);
        return;
    }
    mask &= (t0 != 0) | (t1 != 0) << 1 | (t2 != 0) << 2 | (t3 != 0) << 3;
    if (whole) {
        // All four entries rewritten, the undrawn ones with what they held.
        __m128i keep = _mm_load_si128((const __m128i *)LaneMask[mask]);
        _mm_storeu_si128((__m128i *)zb,
                         _mm_or_si128(_mm_and_si128(keep, l.z), _mm_andnot_si128(keep, old)));
        uint32_t was, bytes = ByteMask[mask];
        std::memcpy(&was, screen, 4);
        uint32_t now = (lit & bytes) | (was & ~bytes);
        std::memcpy(screen, &now, 4);
        return;
    }
    alignas(16) int32_t depth[4];
    _mm_store_si128((__m128i *)depth, l.z);
    for (int k = 0; k < 4; k++)
        if (mask & (1 << k)) zb[k] = depth[k], screen[k] = (uint8_t)(lit >> (8 * k));
}

static FORCE_INLINE void SpanStep(const SpanContext_t &x, SpanLanes_t &l) {
    l.a = _mm_add_epi32(l.a, x.Sa);
    l.b = _mm_add_epi32(l.b, x.Sb);
    l.c = _mm_add_epi32(l.c, x.Sc);
    l.z = _mm_add_epi32(l.z, x.Sz);
}

// Eight pixels at a time with AVX2, only run where the processor has it:
// the same operations on eight lanes instead of four, so the same results.
// Runs the whole groups of eight of a span and returns the number of pixels
// done, with `l` moved on to the first pixel left.
__attribute__((target("avx2"), noinline)) static int32_t
SpanRunWide(const SpanContext_t &x, SpanLanes_t &l, ZBUFTYPE *zb, uint8_t *screen, int32_t len) {
    __m256i a = _mm256_set_m128i(_mm_add_epi32(l.a, x.Sa), l.a);
    __m256i b = _mm256_set_m128i(_mm_add_epi32(l.b, x.Sb), l.b);
    __m256i c = _mm256_set_m128i(_mm_add_epi32(l.c, x.Sc), l.c);
    __m256i z = _mm256_set_m128i(_mm_add_epi32(l.z, x.Sz), l.z);
    __m256i sa = _mm256_set_m128i(x.Sa, x.Sa), sb = _mm256_set_m128i(x.Sb, x.Sb);
    __m256i sc = _mm256_set_m128i(x.Sc, x.Sc), sz = _mm256_set_m128i(x.Sz, x.Sz);
    sa = _mm256_add_epi32(sa, sa), sb = _mm256_add_epi32(sb, sb);
    sc = _mm256_add_epi32(sc, sc), sz = _mm256_add_epi32(sz, sz);
    const __m256 below = _mm256_set1_ps(1.0f - 1.0f / 2097152);
    const __m256 above = _mm256_set1_ps(1.0f + 1.0f / 2097152);
    const __m256i m63 = _mm256_set1_epi32(63);
    const uint8_t *map = x.Mapping, *shade = x.Shade;
    int32_t k = 0;
    for (; k + 8 <= len; k += 8) {
        __m256i old = _mm256_loadu_si256((const __m256i *)(zb + k));
        __m256i pass = _mm256_andnot_si256(_mm256_cmpeq_epi32(c, _mm256_setzero_si256()),
                                           _mm256_cmpgt_epi32(z, old));
        int mask = _mm256_movemask_ps(_mm256_castsi256_ps(pass));
        if (mask) {
            __m256 fc = _mm256_cvtepi32_ps(c);
            __m256 fu = _mm256_div_ps(_mm256_cvtepi32_ps(a), fc);
            __m256 fv = _mm256_div_ps(_mm256_cvtepi32_ps(b), fc);
            __m256i u = _mm256_cvttps_epi32(_mm256_mul_ps(fu, below));
            __m256i v = _mm256_cvttps_epi32(_mm256_mul_ps(fv, below));
            __m256i sure = _mm256_and_si256(
                _mm256_cmpeq_epi32(u, _mm256_cvttps_epi32(_mm256_mul_ps(fu, above))),
                _mm256_cmpeq_epi32(v, _mm256_cvttps_epi32(_mm256_mul_ps(fv, above))));
            if (!TEX_SpanSingle || (_mm256_movemask_ps(_mm256_castsi256_ps(sure)) & mask) != mask) {
                // Not vouched for: the exact quotients, four lanes at a time.
                SpanLanes_t lo = {_mm256_castsi256_si128(a), _mm256_castsi256_si128(b),
                                  _mm256_castsi256_si128(c), _mm256_castsi256_si128(z)};
                SpanLanes_t hi = {_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b, 1),
                                  _mm256_extracti128_si256(c, 1), _mm256_extracti128_si256(z, 1)};
                __m128i ulo, vlo, uhi, vhi;
                SpanQuotientsDouble(lo, ulo, vlo);
                SpanQuotientsDouble(hi, uhi, vhi);
                u = _mm256_set_m128i(uhi, ulo), v = _mm256_set_m128i(vhi, vlo);
            }
            __m256i index = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, m63), 6),
                                            _mm256_and_si256(u, m63));
            alignas(32) int32_t at[8];
            _mm256_store_si256((__m256i *)at, index);
            uint32_t t[8];
            int32_t zero = 0;
            uint64_t lit = 0;
            for (int n = 0; n < 8; n++) {
                t[n] = map[at[n]];
                zero |= (int32_t)(t[n] - 1);
                lit |= (uint64_t)shade[t[n]] << (8 * n);
            }
            if (mask == 255 && zero >= 0) {
                _mm256_storeu_si256((__m256i *)(zb + k), z);
                std::memcpy(screen + k, &lit, 8);
            } else {
                alignas(32) int32_t depth[8];
                _mm256_store_si256((__m256i *)depth, z);
                for (int n = 0; n < 8; n++)
                    if ((mask & (1 << n)) && t[n] != 0)
                        zb[k + n] = depth[n], screen[k + n] = (uint8_t)(lit >> (8 * n));
            }
        }
        a = _mm256_add_epi32(a, sa), b = _mm256_add_epi32(b, sb);
        c = _mm256_add_epi32(c, sc), z = _mm256_add_epi32(z, sz);
    }
    l.a = _mm256_castsi256_si128(a), l.b = _mm256_castsi256_si128(b);
    l.c = _mm256_castsi256_si128(c), l.z = _mm256_castsi256_si128(z);
    _mm256_zeroupper();
    return k;
}

// Pixels x1 to x2 - 1 of row y (x1 < x2, all inside the buffers): the first
// pixel's values as TEX_HLine forms them, then groups of four, the last one
// reading and writing only the pixels left.
static FORCE_INLINE void SpanDraw(const SpanContext_t &x, int32_t x1, int32_t x2, int32_t y) {
    int32_t i = x1 - x.Ox, j = y - x.Oy, len = x2 - x1;
    int32_t a = ARITH_Mul(
        ARITH_Neg(ARITH_Add(ARITH_Add(x.O.x, ARITH_Mul(x.H.x, i)), ARITH_Mul(x.V.x, j))), 64);
    int32_t b =
        ARITH_Mul(ARITH_Add(ARITH_Add(x.O.y, ARITH_Mul(x.H.y, i)), ARITH_Mul(x.V.y, j)), 64);
    int32_t c = ARITH_Add(ARITH_Add(x.O.z, ARITH_Mul(x.H.z, i)), ARITH_Mul(x.V.z, j));
    double row = (y >= x.RowFrom && y <= x.RowTo) ? x.Rows[y] : ((x.B * j) / x.F + x.C) / x.NegD;
    int32_t z = ARITH_Trunc((x.Dz_ * i + row) * 1048576);

    SpanLanes_t l;
    l.a = _mm_add_epi32(_mm_set1_epi32(a), x.La);
    l.b = _mm_add_epi32(_mm_set1_epi32(b), x.Lb);
    l.c = _mm_add_epi32(_mm_set1_epi32(c), x.Lc);
    l.z = _mm_add_epi32(_mm_set1_epi32(z), x.Lz);
    int32_t offset = y * x.Width + x1;
    ZBUFTYPE *zb = x.Depth + offset;
    uint8_t *screen = x.Screen + offset;
    int32_t k = 0;
    if (x.Wide && len >= 16) k = SpanRunWide(x, l, zb, screen, len);
    for (; k + 4 <= len; k += 4) {
        SpanGroup(x, l, _mm_loadu_si128((const __m128i *)(zb + k)), 15, true, zb + k, screen + k);
        SpanStep(x, l);
    }
    int32_t n = len - k;
    if (n == 0) return;
    // The last few: their group reaches past the span, whose entries are
    // only read and written back unchanged, if they lie inside the buffers.
    if (offset + k + 4 <= x.Size) {
        SpanGroup(x, l, _mm_loadu_si128((const __m128i *)(zb + k)), (1 << n) - 1, true, zb + k,
                  screen + k);
        return;
    }
    int32_t z1 = n > 1 ? zb[k + 1] : INT32_MAX, z2 = n > 2 ? zb[k + 2] : INT32_MAX;
    SpanGroup(x, l, _mm_set_epi32(INT32_MAX, z2, z1, zb[k]), (1 << n) - 1, false, zb + k,
              screen + k);
}

void TEX_HLineFast(int x1, int x2, int y, int texture) {
    int32_t X1 = ARITH_ULow16(x1), X2 = ARITH_ULow16(x2), Y = ARITH_ULow16(y);
    if (X2 <= X1) return;
    SpanContext_t x;
    SpanContext(x, ARITH_ULow16(texture));
    SpanDraw(x, X1, X2, Y);
}

// ---------------------------------------------------------------------------
// The rasterizer's fast road: each side's x stepped from row to row as a
// quotient and a remainder, which gives the truncated quotient of the direct
// formula as long as the product (row - y0) * dx cannot overflow; a side
// where it could is divided afresh on every row, wrapping as the formula
// does.

struct Poly3DSide_t {
    int32_t x0, y0, dx, dy;
    bool direct;
    int32_t q, r, stepq, stepr, sign;
};

static Poly3DSide_t Poly3DSideStart(int32_t x0, int32_t y0, int32_t dx, int32_t dy, int32_t i) {
    Poly3DSide_t s = {x0, y0, dx, dy, false, 0, 0, 0, 0, 1};
    int64_t adx = dx < 0 ? -(int64_t)dx : dx;
    s.direct = adx * dy >= ((int64_t)1 << 31);
    if (s.direct) return s;
    // Below 2^31 from here on: 32-bit divisions.
    int32_t ad = (int32_t)adx, k = i - y0;
    if (k != 0) {
        int32_t num = k * ad;
        s.q = num / dy;
        s.r = num % dy;
    }
    s.stepq = ad / dy;
    s.stepr = ad % dy;
    s.sign = dx < 0 ? -1 : 1;
    return s;
}

static FORCE_INLINE int32_t Poly3DSideAt(const Poly3DSide_t &s, int32_t i) {
    if (s.direct) return ARITH_Add(s.x0, ARITH_Div(ARITH_Mul(ARITH_Sub(i, s.y0), s.dx), s.dy));
    return ARITH_Add(s.x0, s.sign * s.q);
}

static FORCE_INLINE void Poly3DSideNext(Poly3DSide_t &s) {
    // Without a branch: the carry is as often taken as not.
    s.r += s.stepr;
    int32_t carry = -(int32_t)(s.r >= s.dy);
    s.q += s.stepq - carry;
    s.r -= s.dy & carry;
}

// The span between the two sides of row i, as POLY3D_Triangle hands it on:
// rows outside the frame buffer dropped, the trace kept.
// A span to draw: pixels X1 to X2 - 1 of row Y.
struct Poly3DRow_t {
    int32_t X1, X2, Y;
};
static Poly3DRow_t HalfRows[SPAN_ROWS];

static FORCE_INLINE void Poly3DDrawRows(const SpanContext_t &x, int n) {
    for (int k = 0; k < n; k++) SpanDraw(x, HalfRows[k].X1, HalfRows[k].X2, HalfRows[k].Y);
}

// Rows from..to between the side from (xl, yl) by (dxl, dyl) and the side
// from (xr, yr) by (dxr, dyr), limited to the frame buffer's rows: first the
// spans as POLY3D_Triangle hands them on (the trace kept), in a tight loop
// of their own, then the pixels of each.
static void Poly3DHalfFast(const SpanContext_t &x, int32_t xl, int32_t yl, int32_t dxl, int32_t dyl,
                           int32_t xr, int32_t yr, int32_t dxr, int32_t dyr, int32_t from,
                           int32_t to, int8_t c) {
    from = std::max(from, (int32_t)0);
    to = std::min(to, x.Height - 1);
    if (from > to) return;
    Poly3DSide_t l = Poly3DSideStart(xl, yl, dxl, dyl, from);
    Poly3DSide_t r = Poly3DSideStart(xr, yr, dxr, dyr, from);
    int n = 0;
    for (int32_t i = from; i <= to; i++) {
        int32_t Lx = Poly3DSideAt(l, i), Rx = Poly3DSideAt(r, i);
        Poly3DSideNext(l);
        Poly3DSideNext(r);
        if (Lx == Rx) continue;
        int32_t x1 = std::min(Lx, Rx), x2 = std::max(Lx, Rx);
        POLY3D_Span_t span = {ARITH_ULow16(x1), ARITH_ULow16(x2), ARITH_ULow16(i), ARITH_ULow16(c)};
        if (POLY3D_Trace.Record) {
            if (POLY3D_Trace.Count < POLY3D_TRACEMAX) POLY3D_Trace.Span[POLY3D_Trace.Count] = span;
            POLY3D_Trace.Count++;
        }
        HalfRows[n] = {span.x1, span.x2, span.y};
        n += span.x2 > span.x1;
        if (n == SPAN_ROWS) Poly3DDrawRows(x, n), n = 0;
    }
    Poly3DDrawRows(x, n);
}

static void Poly3DTriangleFast(const SpanContext_t &x, _2D p1, _2D p2, _2D p3, int8_t c) {
    _2D t;
    if (p2.y < p1.y) t = p1, p1 = p2, p2 = t;
    if (p3.y < p1.y) t = p1, p1 = p3, p3 = t;
    if (p3.y < p2.y) t = p2, p2 = p3, p3 = t;
    int32_t xT = p1.x, yT = p1.y, xM = p2.x, yM = p2.y, xB = p3.x, yB = p3.y;
    if (yM != yT) Poly3DHalfFast(x, xT, yT, xM - xT, yM - yT, xT, yT, xB - xT, yB - yT, yT, yM, c);
    if (yB != yM) Poly3DHalfFast(x, xT, yT, xB - xT, yB - yT, xM, yM, xB - xM, yB - yM, yM, yB, c);
}

void POLY3D_TriangleFast(_2D p1, _2D p2, _2D p3, int8_t c) {
    SpanContext_t x;
    SpanContext(x, ARITH_ULow16(c));
    Poly3DTriangleFast(x, p1, p2, p3, c);
}

void POLY3D_DrawFast(Polygon2D_t *Polygon) {
    TEX_PrepareSpans();
    int n = Polygon->PointsCount;
    if (n < 3) return;
    int32_t top = Polygon->Points[0].y, bottom = top;
    for (int i = 1; i < n; i++) {
        top = std::min(top, (int32_t)Polygon->Points[i].y);
        bottom = std::max(bottom, (int32_t)Polygon->Points[i].y);
    }
    TEX_PrepareRows(top, std::min(bottom, (int32_t)MODEINFO.YResolution - 1));
    int8_t c = (int8_t)(uint8_t)(uint32_t)Polygon->Texture;
    SpanContext_t x;
    SpanContext(x, ARITH_ULow16(c));
    for (int i = 1; i < n - 1; i++)
        Poly3DTriangleFast(x, Polygon->Points[0], Polygon->Points[i], Polygon->Points[i + 1], c);
}
