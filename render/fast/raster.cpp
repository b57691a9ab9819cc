// raster.cpp: the fast rasterizer: a polygon's fan of triangles as
// POLY3D_Draw hands its rows on, the same spans, without a division per
// row, handed to the span drawers in batches.
//
// Each side's x is stepped from row to row as a quotient and a remainder,
// which gives the truncated quotient of the direct formula as long as the
// product (row - y0) * dx cannot overflow; a side where it could is divided
// afresh on every row, wrapping as the formula does.

#include <algorithm>

#include "math/arith.h"
#include "render/fast/raster.h"
#include "render/stats.h"
#include "render/poly3d.h"
#include "video/video.h"

alignas(32) __thread FAST_Rows_t HalfRows;
alignas(32) __thread double HalfRowTerms[SPAN_ROWS + 8];

// The tile a polygon's texture number names, as its spans take it: the
// signed 8-bit number widened to 16 bits.
static FORCE_INLINE int SpanTileOf(int32_t texture) {
    return ARITH_ULow16((int8_t)(uint8_t)(uint32_t)texture);
}

// Whether the spans of a setup take tile `texture` from its lit copy.
static FORCE_INLINE bool SpanOpaque(const FAST_Setup_t *Setup, bool wide, int texture, bool scan) {
    return wide && Setup->light < TEX_LEVELS && FAST_TileOpaque(texture, scan);
}

// The context of the spans of the polygon whose plane setup is *Setup,
// with tile `texture`; `scan` as FAST_TileOpaque takes it. It holds no row's
// depth term (FAST_SpanPrepareRows).
static FORCE_INLINE void SpanContextOf(FAST_SpanContext_t &ctx, const FAST_Setup_t *Setup,
                                       int texture, bool scan) {
    // The values every span of the polygon shares: depth step, steps of
    // the texture numerators, light table row.
    ctx.F = Focal_Distance;
    ctx.NegD = -(double)Setup->D;
    ctx.Dz_ = ((double)Setup->A / ctx.F) / ctx.NegD;
    ctx.Dz = ARITH_Trunc(ctx.Dz_ * 1048576);
    ctx.B = Setup->B, ctx.C = Setup->C;
    ctx.O = Setup->O, ctx.H = Setup->H, ctx.V = Setup->V;
    ctx.Hx = ARITH_Mul(-64, ctx.H.x), ctx.Hy = ARITH_Mul(64, ctx.H.y), ctx.Hz = ctx.H.z;
    ctx.Mapping = Textures[texture].Picture, ctx.Shade = LightTable[Setup->light];
    ctx.Depth = zbuffer, ctx.Screen = SCREENBUFFER;
    ctx.Width = MODEINFO.XResolution, ctx.Height = MODEINFO.YResolution;
    ctx.Size = (int32_t)MEMORYSIZE;
    ctx.Ox = Origin.x, ctx.Oy = Origin.y;
    ctx.Top = 0, ctx.Bottom = ctx.Height - 1;
    ctx.Rows = nullptr, ctx.RowFrom = 0, ctx.RowTo = -1;
    ctx.Ja = ARITH_Mul(-64, ctx.V.x), ctx.Jb = ARITH_Mul(64, ctx.V.y), ctx.Jc = ctx.V.z;
    int32_t ox = ctx.Ox, oy = ctx.Oy;
    ctx.Ka =
        ARITH_Sub(ARITH_Sub(ARITH_Mul(-64, ctx.O.x), ARITH_Mul(ctx.Hx, ox)), ARITH_Mul(ctx.Ja, oy));
    ctx.Kb =
        ARITH_Sub(ARITH_Sub(ARITH_Mul(64, ctx.O.y), ARITH_Mul(ctx.Hy, ox)), ARITH_Mul(ctx.Jb, oy));
    ctx.Kc = ARITH_Sub(ARITH_Sub(ctx.O.z, ARITH_Mul(ctx.Hz, ox)), ARITH_Mul(ctx.Jc, oy));
    ctx.Wide = FAST_Takes(FAST_ROAD_AVX2);
    ctx.Single = FAST_Roads.Single != 0;
    ctx.Steps = false;
    ctx.Opaque = SpanOpaque(Setup, ctx.Wide, texture, scan);
    ctx.Lit = ctx.Opaque ? FAST_TileLit(texture, Setup->light) : nullptr;
    ctx.Ties = FAST_Reversed != 0;
    if (!ctx.Wide) FAST_SpanLaneSteps(ctx);
}

void FAST_HLine(const FAST_Setup_t *Setup, int x1, int x2, int y, int texture) {
    int32_t X1 = ARITH_ULow16(x1), X2 = ARITH_ULow16(x2), Y = ARITH_ULow16(y);
    if (X2 <= X1) return;
    FAST_SpanContext_t ctx;
    SpanContextOf(ctx, Setup, ARITH_ULow16(texture), false);
    ENG3D_Counted(ENG3D_COUNT_SPANS);
    FAST_SpanStepsWithin(ctx, X1, X2 - 1);
    // A short span alone costs the eight-pixel drawer more to set up than it
    // saves; the pixels are the same either way.
#if FAST_WIDE
    if (ctx.Wide && X2 - X1 >= 16) {
        HalfRows.X1[0] = X1, HalfRows.X2[0] = X2, HalfRows.Y[0] = Y;
        FAST_SpanRowsWide(ctx, HalfRows, 1);
        return;
    }
#endif
    FAST_SpanDrawNarrow(ctx, X1, X2, Y);
}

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

static FORCE_INLINE void Poly3DDrawRows(const FAST_SpanContext_t &ctx, int n) {
    ENG3D_Counted(ENG3D_COUNT_SPANS, (uint32_t)n);
#if FAST_WIDE
    if (ctx.Wide) return FAST_SpanRowsWide(ctx, HalfRows, n);
#endif
    FAST_SpanRowsNarrow(ctx, HalfRows, n);
}

// Rows from..to between the side from (xl, yl) by (dxl, dyl) and the side
// from (xr, yr) by (dxr, dyr), limited to the context's rows: first the
// spans as POLY3D_Triangle hands them on (the trace kept), in a tight loop
// of their own, then the pixels of each.
static void Poly3DHalfFast(const FAST_SpanContext_t &ctx, int32_t xl, int32_t yl, int32_t dxl,
                           int32_t dyl, int32_t xr, int32_t yr, int32_t dxr, int32_t dyr,
                           int32_t from, int32_t to, int8_t c) {
    from = std::max(from, ctx.Top);
    to = std::min(to, ctx.Bottom);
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
        HalfRows.X1[n] = span.x1, HalfRows.X2[n] = span.x2, HalfRows.Y[n] = span.y;
        n += span.x2 > span.x1;
        if (n == SPAN_ROWS) Poly3DDrawRows(ctx, n), n = 0;
    }
    Poly3DDrawRows(ctx, n);
}

// Whether a side's product (row - y0) * dx may reach 2^31.
static FORCE_INLINE bool Poly3DDirect(int32_t dx, int32_t dy) {
    int64_t adx = dx < 0 ? -(int64_t)dx : dx;
    return adx * dy >= ((int64_t)1 << 31);
}

// A side that is not direct, walked row by row in fixed point: with
// S = floor(|dx| 2^32 / dy) + 1, which exceeds |dx| 2^32 / dy by at most 1,
// floor(k S / 2^32) = floor(k |dx| / dy) for 0 <= k <= dy, because the
// excess k / 2^32 stays below 1 / dy (dy < 2^16, as the corners' y are
// 16-bit) while the fractional part of k |dx| / dy is a multiple of 1 / dy.
// x is the upper half of Acc = x0 2^32 + k S, or for dx < 0 of
// x0 2^32 - k S + 2^32 - 1, whose upper half is x0 - floor(k S / 2^32).
// The corners' x lie in 0 to 32767 here, so Acc stays far from 2^63.
struct Poly3DWalk_t {
    uint64_t Acc, Step;
};

static FORCE_INLINE Poly3DWalk_t Poly3DWalkStart(int32_t x0, int32_t y0, int32_t dx, int32_t dy,
                                                 int32_t i) {
    uint64_t ad = dx < 0 ? -(int64_t)dx : dx;
    uint64_t step = (ad << 32) / (uint64_t)dy + 1, done = (uint64_t)(i - y0) * step;
    uint64_t base = (uint64_t)(int64_t)x0 << 32;
    if (dx < 0) return {base - done + 0xFFFFFFFFu, 0 - step};
    return {base + done, step};
}

static FORCE_INLINE int32_t Poly3DWalkX(const Poly3DWalk_t &w) {
    return (int32_t)(uint32_t)(w.Acc >> 32);
}

// Rows from..to between two walked sides into HalfRows from n on, rows
// where the sides meet left out. Returns the new count.
static FORCE_INLINE int Poly3DWalkRows(Poly3DWalk_t &l, Poly3DWalk_t &r, int32_t from, int32_t to,
                                       int n) {
    int32_t *X1 = HalfRows.X1, *X2 = HalfRows.X2, *Y = HalfRows.Y;
    for (int32_t i = from; i <= to; i++) {
        int32_t a = Poly3DWalkX(l), b = Poly3DWalkX(r);
        X1[n] = std::min(a, b), X2[n] = std::max(a, b), Y[n] = i;
        n += a != b;
        l.Acc += l.Step;
        r.Acc += r.Step;
    }
    return n;
}

// The corners of a triangle sorted by y: top, middle, bottom.
static FORCE_INLINE void Poly3DSortByY(_2D &p1, _2D &p2, _2D &p3) {
    _2D t;
    if (p2.y < p1.y) t = p1, p1 = p2, p2 = t;
    if (p3.y < p1.y) t = p1, p1 = p3, p3 = t;
    if (p3.y < p2.y) t = p2, p2 = p3, p3 = t;
}

// Whether a sorted triangle may be walked with Poly3DWalk_t: no x is
// negative (so that the 16-bit span values are the values themselves) and
// no side is direct.
static FORCE_INLINE bool Poly3DWalkable(_2D T, _2D M, _2D B) {
    if (T.x < 0 || M.x < 0 || B.x < 0) return false;
    return !Poly3DDirect(M.x - T.x, M.y - T.y) && !Poly3DDirect(B.x - T.x, B.y - T.y) &&
           !Poly3DDirect(B.x - M.x, B.y - M.y);
}

// The rows of a walkable sorted triangle as POLY3D_Triangle hands them on,
// limited to the context's rows, into HalfRows. The long side is
// walked once from top to bottom, and the middle row, which both halves
// hand on as the same span, is handed on once (spans.cpp, E7).
static FORCE_INLINE int Poly3DWalkTriangle(const FAST_SpanContext_t &ctx, _2D T, _2D M, _2D B) {
    int32_t xT = T.x, yT = T.y, xM = M.x, yM = M.y, xB = B.x, yB = B.y;
    int32_t last = ctx.Bottom, from = std::max(yT, ctx.Top), to = std::min(yM, last);
    int n = 0;
    Poly3DWalk_t along;
    bool walked = false;
    if (yM != yT && from <= to) {
        along = Poly3DWalkStart(xT, yT, xB - xT, yB - yT, from);
        Poly3DWalk_t upper = Poly3DWalkStart(xT, yT, xM - xT, yM - yT, from);
        n = Poly3DWalkRows(upper, along, from, to, n);
        walked = true;
    }
    if (yB != yM) {
        int32_t start = walked ? to + 1 : std::max(yM, ctx.Top), end = std::min(yB, last);
        if (start <= end) {
            if (!walked) along = Poly3DWalkStart(xT, yT, xB - xT, yB - yT, start);
            Poly3DWalk_t lower = Poly3DWalkStart(xM, yM, xB - xM, yB - yM, start);
            n = Poly3DWalkRows(along, lower, start, end, n);
        }
    }
    return n;
}

// The whole sorted triangle in one batch of rows, where nothing is traced
// and it is walkable.
static bool Poly3DTriangleLean(const FAST_SpanContext_t &ctx, _2D T, _2D M, _2D B) {
    if (POLY3D_Trace.Record || ctx.Height > SPAN_ROWS || !Poly3DWalkable(T, M, B)) return false;
    Poly3DDrawRows(ctx, Poly3DWalkTriangle(ctx, T, M, B));
    return true;
}

#if FAST_WIDE
// ---------------------------------------------------------------------------
// Two triangles of a polygon's fan drawn as one (the whole of a polygon of
// four corners): where the two spans of a row meet end to end they are
// drawn as one span whose depth starts afresh where the second begins, the
// same pixels (spans.cpp, E7). Two triangles with a row whose spans overlap
// or leave a gap are drawn one by one.
//
// Both triangles are walked side by side, eight rows at a time, each as
// Poly3DWalkTriangle walks it: corners sorted by y into T, M, B; its sides
// TB and TM from T and MB from M; rows yT to yM between TM and TB (the
// middle row once, from the upper half), the rows below between TB and MB.
//
// The sides are walked in 32-bit fixed point with 20 fraction bits, which
// is exact for corners whose x lie in 0 to 2047 and whose y differ by at
// most 1023 (what the view clipping leaves, but for a polygon through all
// 1025 rows of the largest screen's view; others take the triangles): with S = floor(|dx| 2^20 /
// dy) + 1, which exceeds |dx| 2^20 / dy by at most 1, floor(k S / 2^20) = floor(k |dx| / dy) for 0
// <= k <= dy, because the excess k / 2^20 <= dy / 2^20 stays below 1 / dy (dy^2 < 2^20) while the
// fractional part of k |dx| / dy is a multiple of 1 / dy below 1. The row's x is the upper part (>>
// 20) of Acc = x0 2^20 + k S, or for dx < 0 of x0 2^20 + 2^20 - 1 - k S, whose upper part is x0 -
// floor(k S / 2^20): on the side's own rows Acc lies in 0 to 2^31 - 1, so the wrapping 32-bit lanes
// hold it exactly, and x is x0 + trunc(k dx / dy), POLY3D_Triangle's x (no side is direct: |dx| dy
// < 2^31). So the spans are those of the triangles, bit for bit.

// The largest corner x and height of a quad walked in 32 bits.
#define QUAD_XMAX 2047
#define QUAD_DYMAX 1023

// One side's Acc on the eight rows of a block, one row a lane, and its
// step per block.
struct Poly3DQuadSide_t {
    __m256i Acc, Step8;
};

// A sorted triangle's sides and rows: from TM to MB on row YM, none
// outside YT to YB (YB is YT - 1 for a triangle on one row).
struct Poly3DQuadTri_t {
    Poly3DQuadSide_t TB, TM, MB;
    __m256i YT, YM, YB;
};

// The Acc of six sides on row `from`, one in each lane (lanes 6 and 7
// repeat lane 0), their steps per row (negated for dx < 0), and their
// corners' y. For a side that starts below `from` its rows before y0 hold
// no x that is used.
struct Poly3DQuadStarts_t {
    __m256i At, Step, Ya, Yb;
};

// floor(|dx| 2^20 / dy) + 1 of the quad's five edges, whose corners are
// two of P = x0 y0 x1 y1 ...: edge (a, b) in lane (2^a | 2^b) & 7, that
// is (0, 3) in lane 1, (0, 1) in 3, (2, 3) in 4, (0, 2) in 5, (1, 2) in 6
// (lanes 0, 2 and 7 unused). They need no sorting, so their divisions
// start as soon as the corners are loaded. The quotient is that of
// doubles: |dx| 2^20 < 2^31 and dy are exact, and the correctly rounded
// quotient truncates to the integer quotient, as it lies within 2^-22 of
// |dx| 2^20 / dy, which, unless an integer, lies at least 1 / dy > 2^-10
// from one.
FAST_AVX2 static FORCE_INLINE __m256i Poly3DQuadEdgeSteps(__m256i P) {
    const __m256i one = _mm256_set1_epi32(1);
    __m256i ea = _mm256_setr_epi32(0, 0, 0, 0, 4, 0, 2, 0); // x of the first corner
    __m256i eb = _mm256_setr_epi32(0, 6, 0, 2, 6, 4, 4, 0); // x of the second
    __m256i dx =
        _mm256_sub_epi32(_mm256_permutevar8x32_epi32(P, eb), _mm256_permutevar8x32_epi32(P, ea));
    __m256i dy = _mm256_sub_epi32(_mm256_permutevar8x32_epi32(P, _mm256_add_epi32(eb, one)),
                                  _mm256_permutevar8x32_epi32(P, _mm256_add_epi32(ea, one)));
    __m256i ad = _mm256_slli_epi32(_mm256_abs_epi32(dx), 20);
    dy = _mm256_max_epi32(_mm256_abs_epi32(dy), one);
    __m128i lo = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(ad)),
                                                   _mm256_cvtepi32_pd(_mm256_castsi256_si128(dy))));
    __m128i hi =
        _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(ad, 1)),
                                          _mm256_cvtepi32_pd(_mm256_extracti128_si256(dy, 1))));
    return _mm256_add_epi32(_mm256_set_m128i(hi, lo), one);
}

// The sides from corners ia to corners ib (lane k from ia[k] to ib[k], as
// indexes of the x in P = x0 y0 x1 y1 ...; ib never above ia), from row
// `from` on, their steps taken from the edges' (Poly3DQuadEdgeSteps).
FAST_AVX2 static FORCE_INLINE Poly3DQuadStarts_t Poly3DQuadStarts(__m256i P, __m256i edges,
                                                                  __m256i ia, __m256i ib,
                                                                  int32_t from) {
    const __m256i one = _mm256_set1_epi32(1);
    __m256i xa = _mm256_permutevar8x32_epi32(P, ia);
    __m256i ya = _mm256_permutevar8x32_epi32(P, _mm256_add_epi32(ia, one));
    __m256i xb = _mm256_permutevar8x32_epi32(P, ib);
    __m256i yb = _mm256_permutevar8x32_epi32(P, _mm256_add_epi32(ib, one));
    __m256i neg = _mm256_cmpgt_epi32(xa, xb);
    // The edge of corners ia / 2 and ib / 2.
    __m256i edge = _mm256_or_si256(_mm256_sllv_epi32(one, _mm256_srli_epi32(ia, 1)),
                                   _mm256_sllv_epi32(one, _mm256_srli_epi32(ib, 1)));
    __m256i step = _mm256_permutevar8x32_epi32(edges, edge);
    step = _mm256_sub_epi32(_mm256_xor_si256(step, neg), neg);
    // x0 2^20, + 2^20 - 1 for dx < 0.
    __m256i base = _mm256_or_si256(_mm256_slli_epi32(xa, 20), _mm256_srli_epi32(neg, 12));
    __m256i k = _mm256_sub_epi32(_mm256_set1_epi32(from), ya); // rows from the upper end
    Poly3DQuadStarts_t s;
    s.At = _mm256_add_epi32(base, _mm256_mullo_epi32(k, step));
    s.Step = step, s.Ya = ya, s.Yb = yb;
    return s;
}

// Lane K of v in every lane.
template <int K> FAST_AVX2 static FORCE_INLINE __m256i Poly3DLane(__m256i v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(K));
}

// Side K's walk from the starts: row r of the block at At + r Step.
template <int K>
FAST_AVX2 static FORCE_INLINE Poly3DQuadSide_t Poly3DQuadSideOf(const Poly3DQuadStarts_t &q) {
    __m256i step = Poly3DLane<K>(q.Step);
    Poly3DQuadSide_t s;
    s.Acc = _mm256_add_epi32(Poly3DLane<K>(q.At),
                             _mm256_mullo_epi32(step, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    s.Step8 = _mm256_slli_epi32(step, 3);
    return s;
}

// The triangle whose sides TB, TM, MB are sides K, K + 1, K + 2.
template <int K>
FAST_AVX2 static FORCE_INLINE Poly3DQuadTri_t Poly3DQuadTriOf(const Poly3DQuadStarts_t &q) {
    Poly3DQuadTri_t t;
    t.TB = Poly3DQuadSideOf<K>(q), t.TM = Poly3DQuadSideOf<K + 1>(q);
    t.MB = Poly3DQuadSideOf<K + 2>(q);
    t.YT = Poly3DLane<K>(q.Ya), t.YM = Poly3DLane<K + 2>(q.Ya);
    t.YB = Poly3DLane<K>(q.Yb);
    t.YB = _mm256_add_epi32(t.YB, _mm256_cmpeq_epi32(t.YT, t.YB));
    return t;
}

// The side's x on the eight rows of the block, and the walk moved on by
// eight rows.
FAST_AVX2 static FORCE_INLINE __m256i Poly3DQuadSideX(Poly3DQuadSide_t &s) {
    __m256i xs = _mm256_srai_epi32(s.Acc, 20);
    s.Acc = _mm256_add_epi32(s.Acc, s.Step8);
    return xs;
}

// The triangle's spans lo to hi on the eight rows y, and the rows where it
// has none (empty).
FAST_AVX2 static FORCE_INLINE void Poly3DQuadTriRows(Poly3DQuadTri_t &t, __m256i y, __m256i &lo,
                                                     __m256i &hi, __m256i &empty) {
    __m256i tb = Poly3DQuadSideX(t.TB), tm = Poly3DQuadSideX(t.TM), mb = Poly3DQuadSideX(t.MB);
    __m256i other = _mm256_blendv_epi8(mb, tm, _mm256_cmpgt_epi32(t.YM, y));
    lo = _mm256_min_epi32(tb, other), hi = _mm256_max_epi32(tb, other);
    __m256i out = _mm256_or_si256(_mm256_cmpgt_epi32(t.YT, y), _mm256_cmpgt_epi32(y, t.YB));
    empty = _mm256_or_si256(out, _mm256_cmpeq_epi32(lo, hi));
}

// The triangles (0, 1, 2) and (0, 2, 3) of the corners P = x0 y0 x1 y1
// ..., each sorted by y into T, M, B: the indexes in P of the x of the
// sides' upper (*ia) and lower (*ib) corners, sides TB, TM, MB of the first
// triangle in lanes 0 to 2, of the second in lanes 3 to 5. The corners are
// sorted by the key y 4 + corner, without a branch; which of two corners
// on one row comes first does not change the spans.
FAST_AVX2 static FORCE_INLINE void Poly3DQuadSort(__m256i P, __m256i *ia, __m256i *ib) {
    __m256i y = _mm256_permutevar8x32_epi32(P, _mm256_setr_epi32(1, 3, 5, 7, 1, 1, 1, 1));
    __m256i key =
        _mm256_add_epi32(_mm256_slli_epi32(y, 2), _mm256_setr_epi32(0, 1, 2, 3, 0, 0, 0, 0));
    __m256i a = _mm256_permutevar8x32_epi32(key, _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 0));
    __m256i b = _mm256_permutevar8x32_epi32(key, _mm256_setr_epi32(1, 1, 1, 2, 2, 2, 1, 1));
    __m256i c = _mm256_permutevar8x32_epi32(key, _mm256_setr_epi32(2, 2, 2, 3, 3, 3, 2, 2));
    __m256i top = _mm256_min_epi32(_mm256_min_epi32(a, b), c);
    __m256i bottom = _mm256_max_epi32(_mm256_max_epi32(a, b), c);
    // The keys differ in their corner bits.
    __m256i middle = _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(a, b), c),
                                      _mm256_xor_si256(top, bottom));
    __m256i upper = _mm256_blend_epi32(top, middle, 0x24),
            lower = _mm256_blend_epi32(bottom, middle, 0x12);
    const __m256i corner = _mm256_set1_epi32(3);
    upper = _mm256_and_si256(upper, corner), lower = _mm256_and_si256(lower, corner);
    *ia = _mm256_add_epi32(upper, upper), *ib = _mm256_add_epi32(lower, lower);
}

// The corners p[0] to p[3] of two triangles of a fan, (p0 p1 p2) and
// (p0 p2 p3), on this path, if they may take it.
FAST_AVX2 static FORCE_INLINE bool Poly3DQuadDrawOf(FAST_SpanContext_t &ctx, const _2D *p) {
    __m256i P = _mm256_cvtepi16_epi32(_mm_loadu_si128((const __m128i *)p)), ia, ib;
    // The four x in the lower half, the four y in the upper; their least
    // and greatest in every lane of each half.
    __m256i xy = _mm256_permutevar8x32_epi32(P, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    __m256i least = _mm256_min_epi32(xy, _mm256_shuffle_epi32(xy, _MM_SHUFFLE(2, 3, 0, 1)));
    least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
    __m256i most = _mm256_max_epi32(xy, _mm256_shuffle_epi32(xy, _MM_SHUFFLE(2, 3, 0, 1)));
    most = _mm256_max_epi32(most, _mm256_shuffle_epi32(most, _MM_SHUFFLE(1, 0, 3, 2)));
    int32_t left = _mm256_cvtsi256_si32(least), right = _mm256_cvtsi256_si32(most);
    int32_t top = _mm256_extract_epi32(least, 4), bottom = _mm256_extract_epi32(most, 4);
    // Walkable in 32 bits: no side is wider or higher than the polygon.
    if (left < 0 || right > QUAD_XMAX || bottom - top > QUAD_DYMAX) return false;
    // The row of a single top or bottom corner is empty: every side on it
    // ends there.
    int tops = __builtin_popcount(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(xy, least))) & 0xF0);
    int bottoms = __builtin_popcount(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(xy, most))) & 0xF0);
    int32_t from = std::max(top + (tops == 1), ctx.Top);
    int32_t to = std::min(bottom - (bottoms == 1), ctx.Bottom);
    int32_t n = to - from + 1;
    __m256i edges = Poly3DQuadEdgeSteps(P);
    Poly3DQuadSort(P, &ia, &ib);
    Poly3DQuadStarts_t q = Poly3DQuadStarts(P, edges, ia, ib, from);
    Poly3DQuadTri_t t1 = Poly3DQuadTriOf<0>(q), t2 = Poly3DQuadTriOf<3>(q);
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i bad = _mm256_setzero_si256();
    for (int32_t r = 0; r < n; r += 8) {
        __m256i y = _mm256_add_epi32(_mm256_set1_epi32(from + r), iota);
        __m256i lo1, hi1, e1, lo2, hi2, e2;
        Poly3DQuadTriRows(t1, y, lo1, hi1, e1);
        Poly3DQuadTriRows(t2, y, lo2, hi2, e2);
        __m256i meet = _mm256_or_si256(_mm256_cmpeq_epi32(hi1, lo2), _mm256_cmpeq_epi32(hi2, lo1));
        __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - r), iota);
        bad = _mm256_or_si256(
            bad, _mm256_andnot_si256(_mm256_or_si256(_mm256_or_si256(e1, e2), meet), lanes));
        // One span: the other one; two that meet: from the lower start to
        // the higher end, the second starting at the higher start; none: an
        // empty span at 0.
        __m256i x1 =
            _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_min_epi32(lo1, lo2), lo1, e2), lo2, e1);
        __m256i x2 =
            _mm256_blendv_epi8(_mm256_blendv_epi8(_mm256_max_epi32(hi1, hi2), hi1, e2), hi2, e1);
        __m256i none = _mm256_and_si256(e1, e2);
        x1 = _mm256_andnot_si256(none, x1), x2 = _mm256_andnot_si256(none, x2);
        __m256i split = _mm256_blendv_epi8(_mm256_max_epi32(lo1, lo2), x2, _mm256_or_si256(e1, e2));
        _mm256_storeu_si256((__m256i *)(HalfRows.X1 + r), x1);
        _mm256_storeu_si256((__m256i *)(HalfRows.X2 + r), x2);
        _mm256_storeu_si256((__m256i *)(HalfRows.S + r), split);
        _mm256_storeu_si256((__m256i *)(HalfRows.Y + r), y);
        // The rows' depth terms here, where their divisions have the walk
        // beside them, long before the spans need them.
        __m256i j = _mm256_sub_epi32(y, _mm256_set1_epi32(ctx.Oy));
        _mm256_store_pd(HalfRowTerms + r, FAST_WideRowTerm(ctx, _mm256_castsi256_si128(j)));
        _mm256_store_pd(HalfRowTerms + r + 4,
                        FAST_WideRowTerm(ctx, _mm256_extracti128_si256(j, 1)));
    }
    if (!_mm256_testz_si256(bad, bad)) return false;
    FAST_SpanStepsWithin(ctx, left, right);
    if (n > 0) FAST_SpanRowsWideSplit(ctx, HalfRows, n);
    ENG3D_Counted(ENG3D_COUNT_SPANS, (uint32_t)std::max(n, 0));
    return true;
}

FAST_AVX2 static bool Poly3DQuadDraw(FAST_SpanContext_t &ctx, const _2D *p) {
    return Poly3DQuadDrawOf(ctx, p);
}

// The same instructions compiled for AVX-512, whose 32 vector registers
// hold the six sides' walks and the triangles' rows that AVX2's 16 leave
// on the stack.
FAST_AVX512_QUADS static bool Poly3DQuadDraw512(FAST_SpanContext_t &ctx, const _2D *p) {
    return Poly3DQuadDrawOf(ctx, p);
}

#endif

static void Poly3DTriangleFast(FAST_SpanContext_t &ctx, _2D p1, _2D p2, _2D p3, int8_t c) {
    FAST_SpanStepsWithin(ctx, std::min({p1.x, p2.x, p3.x}), std::max({p1.x, p2.x, p3.x}));
    Poly3DSortByY(p1, p2, p3);
    if (Poly3DTriangleLean(ctx, p1, p2, p3)) return;
    int32_t xT = p1.x, yT = p1.y, xM = p2.x, yM = p2.y, xB = p3.x, yB = p3.y;
    if (yM != yT)
        Poly3DHalfFast(ctx, xT, yT, xM - xT, yM - yT, xT, yT, xB - xT, yB - yT, yT, yM, c);
    if (yB != yM)
        Poly3DHalfFast(ctx, xT, yT, xB - xT, yB - yT, xM, yM, xB - xM, yB - yM, yM, yB, c);
}

void FAST_Triangle(const FAST_Setup_t *Setup, _2D p1, _2D p2, _2D p3, int8_t c) {
    FAST_SpanContext_t ctx;
    SpanContextOf(ctx, Setup, ARITH_ULow16(c), true);
    Poly3DTriangleFast(ctx, p1, p2, p3, c);
}

void FAST_PrepareTile(const Polygon2D_t *Polygon, const FAST_Setup_t *Setup) {
    if (Polygon->PointsCount < 3) return;
    int texture = SpanTileOf(Polygon->Texture);
    if (SpanOpaque(Setup, FAST_Takes(FAST_ROAD_AVX2), texture, true))
        FAST_TileLit(texture, Setup->light);
}

// The polygon's rows Top to Bottom of the frame's.
static FORCE_INLINE void Poly3DDrawPolygonIn(const Polygon2D_t *Polygon, const FAST_Setup_t *Setup,
                                             int32_t Top, int32_t Bottom) {
    int n = Polygon->PointsCount;
    if (n < 3) return;
    int8_t c = (int8_t)(uint8_t)(uint32_t)Polygon->Texture;
    FAST_SpanContext_t ctx;
    SpanContextOf(ctx, Setup, SpanTileOf(Polygon->Texture), true);
    ctx.Top = std::max(Top, (int32_t)0), ctx.Bottom = std::min(Bottom, ctx.Height - 1);
    // The eight-pixel drawer forms the depth terms eight spans at a time.
    if (!ctx.Wide) {
        int32_t top = Polygon->Points[0].y, bottom = top;
        for (int i = 1; i < n; i++) {
            top = std::min(top, (int32_t)Polygon->Points[i].y);
            bottom = std::max(bottom, (int32_t)Polygon->Points[i].y);
        }
        FAST_SpanPrepareRows(ctx, std::max(top, ctx.Top), std::min(bottom, ctx.Bottom));
    }
    const _2D *p = Polygon->Points;
    if (!FAST_WIDE || !ctx.Wide || POLY3D_Trace.Record || ctx.Height > SPAN_ROWS) {
        for (int i = 1; i < n - 1; i++) Poly3DTriangleFast(ctx, p[0], p[i], p[i + 1], c);
        return;
    }
#if FAST_WIDE
    // The fan two triangles at a time, (p0 pi pi+1) and (p0 pi+1 pi+2),
    // together where no pixel lies in both and otherwise one after the
    // other; a last one alone. The first pair's corners lie in order.
    _2D quad[4] = {p[0], p[0], p[0], p[0]};
    bool wide512 = FAST_Takes(FAST_ROAD_AVX512_QUADS);
    int i = 1;
    for (; i + 2 < n; i += 2) {
        quad[1] = p[i], quad[2] = p[i + 1], quad[3] = p[i + 2];
        const _2D *corners = i == 1 ? p : quad;
        if (wide512 ? Poly3DQuadDraw512(ctx, corners) : Poly3DQuadDraw(ctx, corners)) continue;
        Poly3DTriangleFast(ctx, p[0], p[i], p[i + 1], c);
        Poly3DTriangleFast(ctx, p[0], p[i + 1], p[i + 2], c);
    }
    if (i + 1 < n) Poly3DTriangleFast(ctx, p[0], p[i], p[i + 1], c);
#endif
}

void FAST_DrawPolygon(const Polygon2D_t *Polygon, const FAST_Setup_t *Setup) {
    Poly3DDrawPolygonIn(Polygon, Setup, 0, MODEINFO.YResolution - 1);
}

void FAST_DrawPolygonRows(const Polygon2D_t *Polygon, const FAST_Setup_t *Setup, int32_t Top,
                          int32_t Bottom) {
    Poly3DDrawPolygonIn(Polygon, Setup, Top, Bottom);
}
