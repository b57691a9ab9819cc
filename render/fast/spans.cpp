// spans.cpp: the span drawer four pixels at a time with SSE2 (part of every
// x86-64 processor). The eight-pixel drawer (spans_wide.cpp) takes the
// spans where the processor has AVX2.
//
// WHY THE FAST PATH DRAWS THE PIXELS OF THE STRAIGHTFORWARD ONE is argued
// once, in docs/architecture.md ("Why the fast path draws the same
// pixels", E1 to E8); the comments of the fast files point at its
// paragraphs as (spans.cpp, E1) to (spans.cpp, E8).

#include <cstring>

#include "math/arith.h"
#include "render/fast/raster.h"
#include "render/stats.h"
#include "video/video.h"

// The depth's row terms ((B j) / F + C) / -D of the rows that
// FAST_SpanPrepareRows made, for the four-pixel drawer.
static __thread double RowTerm[SPAN_ROWS + 1];

// Lane offsets (0, s, 2 s, 3 s), wrapping.
static __m128i SpanOffsets(int32_t s) {
    return _mm_set_epi32(ARITH_Mul(s, 3), ARITH_Mul(s, 2), s, 0);
}

// Two rows per division.
void FAST_SpanPrepareRows(FAST_SpanContext_t &ctx, int From, int To) {
    ctx.Rows = RowTerm;
    ctx.RowFrom = From < 0 ? 0 : From;
    ctx.RowTo = To >= SPAN_ROWS ? SPAN_ROWS - 1 : To;
    __m128d b = _mm_set1_pd(ctx.B), f = _mm_set1_pd(ctx.F);
    __m128d c = _mm_set1_pd(ctx.C), negD = _mm_set1_pd(ctx.NegD);
    for (int32_t y = ctx.RowFrom; y <= ctx.RowTo; y += 2) {
        __m128d j = _mm_set_pd(y + 1 - ctx.Oy, y - ctx.Oy);
        __m128d t = _mm_div_pd(_mm_add_pd(_mm_div_pd(_mm_mul_pd(b, j), f), c), negD);
        _mm_storeu_pd(&RowTerm[y], t); // RowTerm has room for the pair's second row
    }
}

void FAST_SpanLaneSteps(FAST_SpanContext_t &ctx) {
    ctx.La = SpanOffsets(ctx.Hx), ctx.Lb = SpanOffsets(ctx.Hy);
    ctx.Lc = SpanOffsets(ctx.Hz), ctx.Lz = SpanOffsets(ctx.Dz);
    ctx.Sa = _mm_set1_epi32(ARITH_Mul(ctx.Hx, 4)), ctx.Sb = _mm_set1_epi32(ARITH_Mul(ctx.Hy, 4));
    ctx.Sc = _mm_set1_epi32(ARITH_Mul(ctx.Hz, 4)), ctx.Sz = _mm_set1_epi32(ARITH_Mul(ctx.Dz, 4));
}

// Whether a span of len pixels whose first has a and b is small
// (spans.cpp, E5), told in 64 bits.
static FORCE_INLINE bool SpanSmall(const FAST_SpanContext_t &ctx, int32_t a, int32_t b,
                                   int32_t len) {
    int64_t last = len - 1, a1 = a + ctx.Hx * last, b1 = b + ctx.Hy * last;
    auto below = [](int64_t v) { return v > -(1 << 24) && v < (1 << 24); };
    return below(a) && below(b) && below(a1) && below(b1);
}

// The numerators, denominators and depths of four pixels.
struct SpanLanes_t {
    __m128i a, b, c, z;
    bool Small; // with Single: the span is small (SpanSmall)
};

// In a frame drawn in reverse order, the depth a pixel must exceed: one less
// than the one held, so that an equal depth is drawn too, but never below
// TEX_ZEMPTY, so that a pixel at TEX_ZEMPTY is still not (E8).
static FORCE_INLINE __m128i SpanBeaten(__m128i old) {
    __m128i less = _mm_sub_epi32(old, _mm_set1_epi32(1)), empty = _mm_set1_epi32(TEX_ZEMPTY);
    __m128i above = _mm_cmpgt_epi32(less, empty);
    return _mm_or_si128(_mm_and_si128(above, less), _mm_andnot_si128(above, empty));
}

// Depth test (strictly nearer, or as SpanBeaten says) and no texel where c
// is 0, as lane bits.
static FORCE_INLINE int SpanPass(const FAST_SpanContext_t &ctx, const SpanLanes_t &l, __m128i old) {
    if (ctx.Ties) old = SpanBeaten(old);
    __m128i pass =
        _mm_andnot_si128(_mm_cmpeq_epi32(l.c, _mm_setzero_si128()), _mm_cmpgt_epi32(l.z, old));
    return _mm_movemask_ps(_mm_castsi128_ps(pass));
}

// The exact quotients u = a / c and v = b / c of four pixels, in double
// precision (E2): two per division.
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
// vouched for (E3): f (1 - 2^-21) and f (1 + 2^-21) truncate alike.
static FORCE_INLINE __m128i SpanVouched(__m128 f, __m128i &q) {
    q = _mm_cvttps_epi32(_mm_mul_ps(f, _mm_set1_ps(1.0f - 1.0f / 2097152)));
    __m128i far = _mm_cvttps_epi32(_mm_mul_ps(f, _mm_set1_ps(1.0f + 1.0f / 2097152)));
    return _mm_cmpeq_epi32(q, far);
}

// The quotients of the lanes in `mask`: single precision in a small span
// (E5) or where that is vouched for (E3), otherwise double precision for
// the whole group (E2).
static FORCE_INLINE void SpanQuotients(const FAST_SpanContext_t &ctx, const SpanLanes_t &l,
                                       int mask, __m128i &u, __m128i &v) {
    if (ctx.Single) {
        __m128 c = _mm_cvtepi32_ps(l.c);
        __m128 fu = _mm_div_ps(_mm_cvtepi32_ps(l.a), c), fv = _mm_div_ps(_mm_cvtepi32_ps(l.b), c);
        if (l.Small) {
            u = _mm_cvttps_epi32(fu), v = _mm_cvttps_epi32(fv);
            return;
        }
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
static FORCE_INLINE void SpanGroup(const FAST_SpanContext_t &ctx, const SpanLanes_t &l, __m128i old,
                                   int lanes, bool whole, ZBUFTYPE *zb, uint8_t *screen) {
    int mask = SpanPass(ctx, l, old) & lanes;
    if (!mask) return;
    __m128i u, v;
    SpanQuotients(ctx, l, mask, u, v);
    __m128i m63 = _mm_set1_epi32(63);
    __m128i index = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, m63), 6), _mm_and_si128(u, m63));
    const uint8_t *map = ctx.Mapping, *shade = ctx.Shade;
    uint32_t t0 = map[_mm_extract_epi16(index, FAST_LOW16(0))];
    uint32_t t1 = map[_mm_extract_epi16(index, FAST_LOW16(1))];
    uint32_t t2 = map[_mm_extract_epi16(index, FAST_LOW16(2))];
    uint32_t t3 = map[_mm_extract_epi16(index, FAST_LOW16(3))];
    uint32_t lit = shade[t0] | (uint32_t)shade[t1] << 8 | (uint32_t)shade[t2] << 16 |
                   (uint32_t)shade[t3] << 24;
    // Texel 0 is transparent: some texel - 1 wraps negative.
    if (mask == 15 && (int32_t)((t0 - 1) | (t1 - 1) | (t2 - 1) | (t3 - 1)) >= 0) {
        _mm_storeu_si128((__m128i *)zb, l.z);
        uint32_t bytes = FAST_PixelBytes(lit);
        std::memcpy(screen, &bytes, 4);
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
        uint32_t now = FAST_PixelBytes((lit & bytes) | (FAST_PixelBytes(was) & ~bytes));
        std::memcpy(screen, &now, 4);
        return;
    }
    alignas(16) int32_t depth[4];
    _mm_store_si128((__m128i *)depth, l.z);
    for (int k = 0; k < 4; k++)
        if (mask & (1 << k)) zb[k] = depth[k], screen[k] = (uint8_t)(lit >> (8 * k));
}

static FORCE_INLINE void SpanStep(const FAST_SpanContext_t &ctx, SpanLanes_t &l) {
    l.a = _mm_add_epi32(l.a, ctx.Sa);
    l.b = _mm_add_epi32(l.b, ctx.Sb);
    l.c = _mm_add_epi32(l.c, ctx.Sc);
    l.z = _mm_add_epi32(l.z, ctx.Sz);
}

// Pixels x1 to x2 - 1 of row y (x1 < x2, all inside the buffers): the first
// pixel's values as TEX_HLine forms them, then groups of four, the last one
// reading and writing only the pixels left.
static FORCE_INLINE void SpanDraw(const FAST_SpanContext_t &ctx, int32_t x1, int32_t x2,
                                  int32_t y) {
    int32_t i = x1 - ctx.Ox, j = y - ctx.Oy, len = x2 - x1;
    ENG3D_Counted(ENG3D_COUNT_GROUPS, (uint32_t)(len + 3) >> 2);
    int32_t a = ARITH_Mul(
        ARITH_Neg(ARITH_Add(ARITH_Add(ctx.O.x, ARITH_Mul(ctx.H.x, i)), ARITH_Mul(ctx.V.x, j))), 64);
    int32_t b =
        ARITH_Mul(ARITH_Add(ARITH_Add(ctx.O.y, ARITH_Mul(ctx.H.y, i)), ARITH_Mul(ctx.V.y, j)), 64);
    int32_t c = ARITH_Add(ARITH_Add(ctx.O.z, ARITH_Mul(ctx.H.z, i)), ARITH_Mul(ctx.V.z, j));
    double row = (y >= ctx.RowFrom && y <= ctx.RowTo) ? ctx.Rows[y]
                                                      : ((ctx.B * j) / ctx.F + ctx.C) / ctx.NegD;
    int32_t z = ARITH_Trunc((ctx.Dz_ * i + row) * 1048576);

    SpanLanes_t l;
    l.a = _mm_add_epi32(_mm_set1_epi32(a), ctx.La);
    l.b = _mm_add_epi32(_mm_set1_epi32(b), ctx.Lb);
    l.c = _mm_add_epi32(_mm_set1_epi32(c), ctx.Lc);
    l.z = _mm_add_epi32(_mm_set1_epi32(z), ctx.Lz);
    l.Small = ctx.Single && SpanSmall(ctx, a, b, len);
    int32_t offset = y * ctx.Width + x1;
    ZBUFTYPE *zb = ctx.Depth + offset;
    uint8_t *screen = ctx.Screen + offset;
    int32_t k = 0;
    for (; k + 4 <= len; k += 4) {
        SpanGroup(ctx, l, _mm_loadu_si128((const __m128i *)(zb + k)), 15, true, zb + k, screen + k);
        SpanStep(ctx, l);
    }
    int32_t n = len - k;
    if (n == 0) return;
    // The last few: their group reaches past the span, whose entries are
    // only read and written back unchanged, if they lie inside the buffers.
    if (offset + k + 4 <= ctx.Size) {
        SpanGroup(ctx, l, _mm_loadu_si128((const __m128i *)(zb + k)), (1 << n) - 1, true, zb + k,
                  screen + k);
        return;
    }
    int32_t z1 = n > 1 ? zb[k + 1] : INT32_MAX, z2 = n > 2 ? zb[k + 2] : INT32_MAX;
    SpanGroup(ctx, l, _mm_set_epi32(INT32_MAX, z2, z1, zb[k]), (1 << n) - 1, false, zb + k,
              screen + k);
}

__attribute__((noinline)) void FAST_SpanDrawNarrow(const FAST_SpanContext_t &ctx, int32_t x1,
                                                   int32_t x2, int32_t y) {
    FAST_SpanContext_t narrow = ctx;
    FAST_SpanLaneSteps(narrow);
    SpanDraw(narrow, x1, x2, y);
}

void FAST_SpanRowsNarrow(const FAST_SpanContext_t &ctx, const FAST_Rows_t &rows, int n) {
    for (int k = 0; k < n; k++) SpanDraw(ctx, rows.X1[k], rows.X2[k], rows.Y[k]);
}
