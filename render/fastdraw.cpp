// fastdraw.cpp: the fast rasterizer, span renderer and depth-buffer clear,
// in one unit so that every row's span is drawn inline.
//
// The span renderer works on four pixels at a time with SSE2 (part of every
// x86-64 processor), or eight at a time with AVX2 where the processor has
// it: their depths are tested together, and their texture columns and rows
// divided together in single precision, each quotient checked and, where
// the check cannot vouch for it, divided again exactly in double
// precision; in spans whose numerators stay below 2^24 the single
// precision quotients are exact and need no check (SpanSmall). Every pixel
// keeps its exact quotient. The two widths give the
// same pixels; the eight-pixel road is described with its code below.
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
    int32_t Level;             // its index
    __3D O, H, V;              // texture vectors
};
static SpanPlane_t Span;

// The depth's row term ((B j) / F + C) / -D of the current polygon for the
// rows RowFrom to RowTo, made by TEX_PrepareRows.
#define SPAN_ROWS 4096
static double RowTerm[SPAN_ROWS + 1];
static int32_t RowFrom = 0, RowTo = -1;

uint16_t TEX_SpanSingle = 1;
uint16_t TEX_Reversed = 0;
uint16_t TEX_SpanWide = 2;

// Whether the eight-pixel road is taken: TEX_SpanWide 2 asks the processor
// once.
static bool SpanWideNow() {
    if (TEX_SpanWide == 2) TEX_SpanWide = __builtin_cpu_supports("avx2") ? 1 : 0;
    return TEX_SpanWide == 1;
}

// Entries from z[i] on, 32 bytes per store, up to the last whole 32 bytes;
// returns where it stopped.
__attribute__((target("avx2"), noinline)) static uint32_t ClearWide(ZBUFTYPE *z, uint32_t i,
                                                                    uint32_t n) {
    const __m256i empty = _mm256_set1_epi32(TEX_ZEMPTY);
    for (; i + 32 <= n; i += 32) {
        _mm256_storeu_si256((__m256i *)(z + i), empty);
        _mm256_storeu_si256((__m256i *)(z + i + 8), empty);
        _mm256_storeu_si256((__m256i *)(z + i + 16), empty);
        _mm256_storeu_si256((__m256i *)(z + i + 24), empty);
    }
    return i;
}

// Whole vector stores once the pointer is aligned, as the plain loop is not
// vectorized at every optimization level; 32 bytes at a time with AVX2.
void TEX_ClearZBufferFast() {
    ZBUFTYPE *z = zbuffer;
    uint32_t n = MEMORYSIZE, i = 0;
    for (; i < n && ((uintptr_t)(z + i) & 31); i++) z[i] = TEX_ZEMPTY;
    if (SpanWideNow()) i = ClearWide(z, i, n);
    const __m128i empty = _mm_set1_epi32(TEX_ZEMPTY);
    for (; i + 16 <= n; i += 16) {
        _mm_store_si128((__m128i *)(z + i), empty);
        _mm_store_si128((__m128i *)(z + i + 4), empty);
        _mm_store_si128((__m128i *)(z + i + 8), empty);
        _mm_store_si128((__m128i *)(z + i + 12), empty);
    }
    for (; i < n; i++) z[i] = TEX_ZEMPTY;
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
    Span.Shade = LightTable[light], Span.Level = light;
    Span.O = O, Span.H = H, Span.V = V;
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

// Spans to draw: pixels X1[k] to X2[k] - 1 of row Y[k], with room for a
// last group of eight. Where the rows come from a polygon's two triangles,
// a span may be two spans of the polygon side by side, and from S[k] on the
// depth starts afresh as a span starting there has it (S[k] = X2[k] for
// one span).
struct Poly3DRows_t {
    int32_t X1[SPAN_ROWS + 8], X2[SPAN_ROWS + 8], Y[SPAN_ROWS + 8], S[SPAN_ROWS + 8];
};
// The spans of the triangle (or half triangle) being drawn.
alignas(32) static Poly3DRows_t HalfRows;
// The depth's row terms ((B j) / F + C) / -D of HalfRows' rows where the
// quad road made them (see Poly3DQuadDraw).
alignas(32) static double HalfRowTerms[SPAN_ROWS + 8];

// Everything the spans of one polygon read, gathered in one local record so
// that it stays in registers while pixels are written.
struct SpanContext_t {
    // Lane offsets (0, s, 2 s, 3 s) and group steps 4 s of a, b, c and the
    // depth, for the four-pixel road (SpanLaneSteps).
    __m128i La, Lb, Lc, Lz, Sa, Sb, Sc, Sz;
    const uint8_t *Mapping, *Shade;
    const uint8_t *Lit; // with Opaque: the tile's lit copy
    ZBUFTYPE *Depth;
    uint8_t *Screen;
    int32_t Width, Height, Size, Ox, Oy;
    __3D O, H, V;
    double Dz_, B, F, C, NegD;
    const double *Rows;
    int32_t RowFrom, RowTo;
    // a, b, c of pixel (x, y) as Ka + Hx x + Ja y and so on, modulo 2^32, as
    // the wrapping products of TEX_HLine expand; steps of the depth.
    int32_t Ka, Kb, Kc, Hx, Hy, Hz, Ja, Jb, Jc, Dz;
    bool Wide;   // eight pixels at a time with AVX2
    bool Single; // TEX_SpanSingle, kept here as screen writes could alias it
    bool Steps;  // with Single: a, b and c step little across a span (SpanStepsWithin)
    bool Opaque; // the tile holds no transparent texel (Wide only)
    bool Ties;   // TEX_Reversed: equal depths are drawn too (SpanBeaten)
};

// Whether a tile holds no texel 0: the eight-pixel road then writes each
// group's depths together with its depth test and its colours right after,
// in one loop, and fetches each colour from the tile's lit copy: its texels
// through the polygon's light table row, one byte a pixel instead of a
// texel and its light.
//
// What is known of a tile (its opacity, its lit copies) and of a row holds
// as long as they hold the bytes they held when it was made, which are kept
// beside: within a frame (between TEX_TakeOpacity and TEX_DropOpacity,
// while nothing can change the tiles or the table) each tile and each row
// is compared with its copy once, outside one for every polygon.
struct TileMemory_t {
    alignas(64) uint8_t Lit[TEX_SLOTS][TEX_LEVELS][64 * 64];
    alignas(64) uint8_t Tile[TEX_SLOTS][64 * 64]; // the tiles when last looked at
    alignas(64) uint8_t Row[TEX_LEVELS][256];     // the rows when last looked at
    bool Made[TEX_SLOTS][TEX_LEVELS];             // Lit holds Tile through Row
    uint8_t Opacity[TEX_SLOTS]; // of Tile: 0 never looked at, 1 transparent texels, 2 opaque
    bool TileSeen[TEX_SLOTS], RowSeen[TEX_LEVELS]; // compared in this frame
};
static TileMemory_t Tiles;
static bool OpacityHeld = false;

static void TilesUnseen() {
    std::memset(Tiles.TileSeen, 0, sizeof Tiles.TileSeen);
    std::memset(Tiles.RowSeen, 0, sizeof Tiles.RowSeen);
}

void TEX_TakeOpacity() {
    TilesUnseen();
    OpacityHeld = true;
}

void TEX_DropOpacity() {
    TilesUnseen();
    OpacityHeld = false;
}

__attribute__((target("avx2"))) static bool TileOpaqueNow(const uint8_t *tile) {
    __m256i least = _mm256_set1_epi8(-1);
    for (int k = 0; k < 64 * 64; k += 32)
        least = _mm256_min_epu8(least, _mm256_loadu_si256((const __m256i *)(tile + k)));
    return !_mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256()));
}

// Tile t compared with its copy; where it differs, what was known of it is
// made afresh or forgotten.
static void TileLook(int t, const uint8_t *tile) {
    if (Tiles.Opacity[t] && !std::memcmp(tile, Tiles.Tile[t], sizeof Tiles.Tile[t])) return;
    std::memcpy(Tiles.Tile[t], tile, sizeof Tiles.Tile[t]);
    Tiles.Opacity[t] = TileOpaqueNow(tile) ? 2 : 1;
    std::memset(Tiles.Made[t], 0, sizeof Tiles.Made[t]);
}

// Without `scan` (a lone span) no tile is looked at outside a frame: that
// would cost more than the span.
static bool TileOpaque(int texture, bool scan) {
    if (texture >= TEX_SLOTS || !(scan || OpacityHeld)) return false;
    const uint8_t *tile = Textures[texture].Picture;
    if (!tile) return false;
    if (!Tiles.TileSeen[texture]) TileLook(texture, tile), Tiles.TileSeen[texture] = OpacityHeld;
    return Tiles.Opacity[texture] == 2;
}

// The lit copy of a tile that TileOpaque has just looked at.
static const uint8_t *TileLit(int texture, int level) {
    if (!Tiles.RowSeen[level]) {
        if (std::memcmp(LightTable[level], Tiles.Row[level], 256)) {
            std::memcpy(Tiles.Row[level], LightTable[level], 256);
            for (int t = 0; t < TEX_SLOTS; t++) Tiles.Made[t][level] = false;
        }
        Tiles.RowSeen[level] = OpacityHeld;
    }
    uint8_t *lit = Tiles.Lit[texture][level];
    if (!Tiles.Made[texture][level]) {
        const uint8_t *tile = Tiles.Tile[texture], *row = Tiles.Row[level];
        for (int k = 0; k < 64 * 64; k++) lit[k] = row[tile[k]];
        Tiles.Made[texture][level] = true;
    }
    return lit;
}

// The four-pixel road's lane offsets and steps, made only where that road
// is taken: the eight-pixel one forms its own.
static void SpanLaneSteps(SpanContext_t &x) {
    x.La = SpanOffsets(x.Hx), x.Lb = SpanOffsets(x.Hy);
    x.Lc = SpanOffsets(x.Hz), x.Lz = SpanOffsets(x.Dz);
    x.Sa = _mm_set1_epi32(ARITH_Mul(x.Hx, 4)), x.Sb = _mm_set1_epi32(ARITH_Mul(x.Hy, 4));
    x.Sc = _mm_set1_epi32(ARITH_Mul(x.Hz, 4)), x.Sz = _mm_set1_epi32(ARITH_Mul(x.Dz, 4));
}

static FORCE_INLINE void SpanContext(SpanContext_t &x, int texture, bool scan = true) {
    x.Mapping = Textures[texture].Picture, x.Shade = Span.Shade;
    x.Depth = zbuffer, x.Screen = SCREENBUFFER;
    x.Width = MODEINFO.XResolution, x.Height = MODEINFO.YResolution;
    x.Size = (int32_t)MEMORYSIZE;
    x.Ox = Origin.x, x.Oy = Origin.y;
    x.O = Span.O, x.H = Span.H, x.V = Span.V;
    x.Dz_ = Span.Dz_, x.B = Span.B, x.F = Span.F, x.C = Span.C, x.NegD = Span.NegD;
    x.Rows = RowTerm, x.RowFrom = RowFrom, x.RowTo = RowTo;
    x.Hx = Span.Hx, x.Hy = Span.Hy, x.Hz = Span.Hz, x.Dz = Span.Dz;
    x.Ja = ARITH_Mul(-64, x.V.x), x.Jb = ARITH_Mul(64, x.V.y), x.Jc = x.V.z;
    int32_t ox = x.Ox, oy = x.Oy;
    x.Ka = ARITH_Sub(ARITH_Sub(ARITH_Mul(-64, x.O.x), ARITH_Mul(x.Hx, ox)), ARITH_Mul(x.Ja, oy));
    x.Kb = ARITH_Sub(ARITH_Sub(ARITH_Mul(64, x.O.y), ARITH_Mul(x.Hy, ox)), ARITH_Mul(x.Jb, oy));
    x.Kc = ARITH_Sub(ARITH_Sub(x.O.z, ARITH_Mul(x.Hz, ox)), ARITH_Mul(x.Jc, oy));
    x.Wide = SpanWideNow();
    x.Single = TEX_SpanSingle != 0;
    x.Steps = false;
    x.Opaque = x.Wide && Span.Level < TEX_LEVELS && TileOpaque(texture, scan);
    x.Lit = x.Opaque ? TileLit(texture, Span.Level) : nullptr;
    x.Ties = TEX_Reversed != 0;
    if (!x.Wide) SpanLaneSteps(x);
}

// Where |a| < 2^24, the correctly rounded float quotient of the floats of
// a and c truncates to the integer quotient a / c. If |c| < 2^24 too, both
// are floats exactly: an integer quotient q is exact (|q| < 2^24), and
// otherwise the integers on either side of a / c are at least 1 / |c|
// away while the rounding moves it by at most |a / c| 2^-24 < 1 / |c|.
// Otherwise the float of c is at least 2^24 in magnitude, so both |a / c|
// and the float quotient are at most 1 - 2^-24, a float: both truncate to
// 0. Spans whose pixels all have a and b below 2^24 ("small" spans)
// divide so with no check.
//
// Whether a span of len pixels whose first has a and b is small, exactly:
// each is linear along the span, so its extremes lie at the span's ends.
static FORCE_INLINE bool SpanSmall(const SpanContext_t &x, int32_t a, int32_t b, int32_t len) {
    int64_t last = len - 1, a1 = a + x.Hx * last, b1 = b + x.Hy * last;
    auto below = [](int64_t v) { return v > -(1 << 24) && v < (1 << 24); };
    return below(a) && below(b) && below(a1) && below(b1);
}

// Marks the context's Steps where every span it may draw next (those of a
// triangle or a quad within columns x0 to x1) steps its a, b and c by less
// than 2^25 from its first pixel to its last: then a span whose first
// pixel's a and b are below 2^24 (and c below 2^30) has its last one's
// exactly in 32 bits, which the eight-pixel road tests eight spans at a
// time. Spans past the 16-bit columns could wrap, so a box reaching there
// is not looked at.
static FORCE_INLINE void SpanStepsWithin(SpanContext_t &x, int32_t x0, int32_t x1) {
    auto size = [](int32_t step) { return step < 0 ? 0u - (uint32_t)step : (uint32_t)step; };
    uint64_t most = std::max({size(x.Hx), size(x.Hy), size(x.Hz)});
    x.Steps = x.Single & (x0 >= 0) & (x1 <= 65535) & (most * (uint64_t)(x1 - x0) < (1u << 25));
}

// The numerators, denominators and depths of four pixels.
struct SpanLanes_t {
    __m128i a, b, c, z;
    bool Small; // with Single: the span is small (SpanSmall)
};

// In a frame drawn in reverse order, the depth a pixel must exceed: one less
// than the one held, so that an equal depth is drawn too, but never below
// TEX_ZEMPTY, so that a pixel at TEX_ZEMPTY is still not. Every depth held
// is at least TEX_ZEMPTY then (the frame cleared the buffer, and writes only
// depths above it), so neither step wraps.
static FORCE_INLINE __m128i SpanBeaten(__m128i old) {
    __m128i less = _mm_sub_epi32(old, _mm_set1_epi32(1)), empty = _mm_set1_epi32(TEX_ZEMPTY);
    __m128i above = _mm_cmpgt_epi32(less, empty);
    return _mm_or_si128(_mm_and_si128(above, less), _mm_andnot_si128(above, empty));
}

// Depth test (strictly nearer, or as SpanBeaten says) and no texel where c
// is 0, as lane bits.
static FORCE_INLINE int SpanPass(const SpanContext_t &x, const SpanLanes_t &l, __m128i old) {
    if (x.Ties) old = SpanBeaten(old);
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

// The quotients of the lanes in `mask`: single precision in a small span
// or where that is vouched for, otherwise double precision for the whole
// group.
static FORCE_INLINE void SpanQuotients(const SpanContext_t &x, const SpanLanes_t &l, int mask,
                                       __m128i &u, __m128i &v) {
    if (x.Single) {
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
static FORCE_INLINE void SpanGroup(const SpanContext_t &x, const SpanLanes_t &l, __m128i old,
                                   int lanes, bool whole, ZBUFTYPE *zb, uint8_t *screen) {
    int mask = SpanPass(x, l, old) & lanes;
    if (!mask) return;
    __m128i u, v;
    SpanQuotients(x, l, mask, u, v);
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
    l.Small = x.Single && SpanSmall(x, a, b, len);
    int32_t offset = y * x.Width + x1;
    ZBUFTYPE *zb = x.Depth + offset;
    uint8_t *screen = x.Screen + offset;
    int32_t k = 0;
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

// The four-pixel road for one span, out of line: the wide one hands it the
// spans whose last group would reach past the buffers.
static __attribute__((noinline)) void SpanDrawNarrow(const SpanContext_t &x, int32_t x1, int32_t x2,
                                                     int32_t y) {
    SpanContext_t narrow = x;
    SpanLaneSteps(narrow);
    SpanDraw(narrow, x1, x2, y);
}

// ---------------------------------------------------------------------------
// Eight pixels at a time with AVX2, only run where the processor has it.
// Every span length takes the same loop: ceil(len / 8) groups, the lanes of
// the last one past the span masked off. A group always reads and writes its
// eight depth entries and screen bytes whole, the undrawn ones with what
// they held, so a span whose last group would reach past the end of the
// buffers goes the four-pixel road instead.
//
// Single precision: one reciprocal r of c per group, and the quotient
// f = a * r. With e = 2^-24, each of the four roundings (a and c to float,
// 1 / c, the product) is within a factor 1 +- e, so f lies within
// (1 + e)^3 / (1 - e) - 1 < 4.0001 e of q = a / c, relatively. f (1 - 8 e)
// and f (1 + 8 e), each rounded once more, are then smaller than
// q (1 - 2.9 e) and larger than q (1 + 2.9 e) in magnitude: strictly on
// either side of q, so where both truncate to the same integer q does too.
// The smaller one is below 2^31 in magnitude (|q| <= 2^31) and so never
// converts to INT32_MIN: a conversion out of range never vouches for a
// quotient either.

__attribute__((target("avx2"))) static FORCE_INLINE __m256i WideVouched(__m256 f, __m256i &q) {
    q = _mm256_cvttps_epi32(_mm256_mul_ps(f, _mm256_set1_ps(1.0f - 1.0f / 2097152)));
    __m256i far = _mm256_cvttps_epi32(_mm256_mul_ps(f, _mm256_set1_ps(1.0f + 1.0f / 2097152)));
    return _mm256_cmpeq_epi32(q, far);
}

// Exact quotients n / c of eight lanes in double precision, c given as its
// two halves.
__attribute__((target("avx2"))) static FORCE_INLINE __m256i WideExact(__m256i n, __m256d c0,
                                                                      __m256d c1) {
    __m256d n0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(n));
    __m256d n1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(n, 1));
    return _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_div_pd(n1, c1)),
                            _mm256_cvttpd_epi32(_mm256_div_pd(n0, c0)));
}

// The quotients of the lanes in `mask`: single precision with no check in
// a small span, checked where every one is vouched for, otherwise double
// precision for the whole group.
__attribute__((target("avx2"))) static FORCE_INLINE void WideQuotients(bool single, bool small,
                                                                       __m256i a, __m256i b,
                                                                       __m256i c, int mask,
                                                                       __m256i &u, __m256i &v) {
    if (single && small) {
        __m256 cf = _mm256_cvtepi32_ps(c);
        u = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), cf));
        v = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(b), cf));
        return;
    }
    if (single) {
        __m256 r = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(c));
        __m256i sure = _mm256_and_si256(WideVouched(_mm256_mul_ps(_mm256_cvtepi32_ps(a), r), u),
                                        WideVouched(_mm256_mul_ps(_mm256_cvtepi32_ps(b), r), v));
        if ((_mm256_movemask_ps(_mm256_castsi256_ps(sure)) & mask) == mask) return;
    }
    __m256d c0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(c));
    __m256d c1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(c, 1));
    u = WideExact(a, c0, c1), v = WideExact(b, c0, c1);
}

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
// write) holds up the next group. The spans of one batch lie on distinct
// rows, so no pixel is in two of its groups' spans; where a group reaches
// past its span (into the next row, at the end of a row), it writes back
// what the buffers hold at the time it is drawn.
#define WIDE_GROUPS 64
static WideGroup_t WideGroups[WIDE_GROUPS];

// Lane K's texel into byte K of tx and its light into byte K of lx: one
// load and one insert each, where shifting them into place took two more.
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
static FORCE_INLINE void WideWriteScreen(uint8_t *screen, uint64_t lit, int mask) {
    uint64_t keep = WideByteMask[mask], was;
    std::memcpy(&was, screen, 8);
    was = (lit & keep) | (was & ~keep);
    std::memcpy(screen, &was, 8);
}

// The colours of one group of an opaque tile whose depths are written, from
// the tile's lit copy: one load and one insert a lane.
__attribute__((target("avx2"))) static FORCE_INLINE void
WideDrawOpaque(const uint8_t *lit, __m256i index, int mask, uint8_t *screen) {
    uint64_t pair[4];
    WidePairs(index, pair);
    __m128i lx = _mm_setzero_si128();
    lx = _mm_insert_epi8(lx, lit[(uint32_t)pair[0]], 0);
    lx = _mm_insert_epi8(lx, lit[(uint32_t)(pair[0] >> 32)], 1);
    lx = _mm_insert_epi8(lx, lit[(uint32_t)pair[1]], 2);
    lx = _mm_insert_epi8(lx, lit[(uint32_t)(pair[1] >> 32)], 3);
    lx = _mm_insert_epi8(lx, lit[(uint32_t)pair[2]], 4);
    lx = _mm_insert_epi8(lx, lit[(uint32_t)(pair[2] >> 32)], 5);
    lx = _mm_insert_epi8(lx, lit[(uint32_t)pair[3]], 6);
    lx = _mm_insert_epi8(lx, lit[(uint32_t)(pair[3] >> 32)], 7);
    WideWriteScreen(screen, (uint64_t)_mm_cvtsi128_si64(lx), mask);
}

// Texels, light and writes of the first n groups of WideGroups.
__attribute__((target("avx2"), noinline)) static void WideDrawGroups(const SpanContext_t &x,
                                                                     int n) {
    const uint8_t *map = x.Mapping, *shade = x.Shade;
    for (int g = 0; g < n; g++) {
        const WideGroup_t &w = WideGroups[g];
        // Texel, then its light, lane by lane; texel 0 is transparent.
        __m128i tx, lx;
        WideFetch(map, shade, _mm256_load_si256((const __m256i *)w.Index), tx, lx);
        __m256i texel = _mm256_cvtepu8_epi32(tx);
        __m256i draw = _mm256_andnot_si256(_mm256_cmpeq_epi32(texel, _mm256_setzero_si256()),
                                           _mm256_load_si256((const __m256i *)w.Pass));
        ZBUFTYPE *zb = x.Depth + w.Offset;
        __m256i old = _mm256_loadu_si256((const __m256i *)zb);
        __m256i z = _mm256_load_si256((const __m256i *)w.Z);
        _mm256_storeu_si256((__m256i *)zb, _mm256_blendv_epi8(old, z, draw));
        WideWriteScreen(x.Screen + w.Offset, (uint64_t)_mm_cvtsi128_si64(lx),
                        _mm256_movemask_ps(_mm256_castsi256_ps(draw)));
    }
}

// The first pixels' a, b, c and depths of eight spans: a, b, c linear in x
// and y modulo 2^32, the depth as TEX_HLine forms it, four rows per
// division (cvttpd2dq gives INT32_MIN out of range, as ARITH_Trunc does).
// Kept in memory, from where each span broadcasts its own: held in
// registers across the loop they pushed the loop's own values out.
struct alignas(32) WideStarts_t {
    int32_t a[8], b[8], c[8], z[8];
    int32_t jump[8], second[8]; // second span: its depths less the first's, its first pixel - X1
    int32_t len[8], offset[8];  // pixels, and the first one's offset in both buffers
    int small;                  // bit k: span k is small (SpanSmall)
    int narrow;                 // bit k: span k's groups would reach past the buffers
};

__attribute__((target("avx2"))) static FORCE_INLINE __m256d WideRowTerm(const SpanContext_t &x,
                                                                        __m128i j) {
    return _mm256_div_pd(
        _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(x.B), _mm256_cvtepi32_pd(j)),
                                    _mm256_set1_pd(x.F)),
                      _mm256_set1_pd(x.C)),
        _mm256_set1_pd(x.NegD));
}

__attribute__((target("avx2"))) static FORCE_INLINE __m128i WideDepth(const SpanContext_t &x,
                                                                      __m128i i, __m256d row) {
    __m256d z = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(x.Dz_), _mm256_cvtepi32_pd(i)), row);
    return _mm256_cvttpd_epi32(_mm256_mul_pd(z, _mm256_set1_pd(1048576)));
}

// Which of eight spans are small, as bits: the a and b of their first
// pixels and those of their last, exact in 32 bits with the context's
// Steps, all below 2^24 in magnitude; and c nowhere 0 on the span, so that
// the eight-pixel road need not look for it there: below 2^30 in magnitude
// at the first pixel, so that with the Steps the last one's is exact too
// and none between wraps, and of one sign at both ends, 0 at neither.
__attribute__((target("avx2"))) static FORCE_INLINE int
WideSmall(const SpanContext_t &x, __m256i a, __m256i b, __m256i c, __m256i len) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i last = _mm256_sub_epi32(len, _mm256_set1_epi32(1));
    __m256i a1 = _mm256_add_epi32(a, _mm256_mullo_epi32(_mm256_set1_epi32(x.Hx), last));
    __m256i b1 = _mm256_add_epi32(b, _mm256_mullo_epi32(_mm256_set1_epi32(x.Hy), last));
    __m256i c1 = _mm256_add_epi32(c, _mm256_mullo_epi32(_mm256_set1_epi32(x.Hz), last));
    __m256i m = _mm256_or_si256(_mm256_or_si256(_mm256_abs_epi32(a), _mm256_abs_epi32(b)),
                                _mm256_or_si256(_mm256_abs_epi32(a1), _mm256_abs_epi32(b1)));
    __m256i big =
        _mm256_or_si256(_mm256_and_si256(m, _mm256_set1_epi32(-(1 << 24))),
                        _mm256_and_si256(_mm256_abs_epi32(c), _mm256_set1_epi32(-(1 << 30))));
    // Sign bits: c 0 at an end, or of two signs.
    __m256i crosses =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(c, zero), _mm256_cmpeq_epi32(c1, zero)),
                        _mm256_xor_si256(c, c1));
    return _mm256_movemask_ps(
        _mm256_castsi256_ps(_mm256_andnot_si256(crosses, _mm256_cmpeq_epi32(big, zero))));
}

template <bool Split>
__attribute__((target("avx2"))) static FORCE_INLINE void
WideSpanStarts(const SpanContext_t &x, const Poly3DRows_t &rows, int r, WideStarts_t &s) {
    __m256i x1 = _mm256_loadu_si256((const __m256i *)(rows.X1 + r));
    __m256i y = _mm256_loadu_si256((const __m256i *)(rows.Y + r));
    __m256i a = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(x.Ka), _mm256_mullo_epi32(_mm256_set1_epi32(x.Hx), x1)),
        _mm256_mullo_epi32(_mm256_set1_epi32(x.Ja), y));
    __m256i b = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(x.Kb), _mm256_mullo_epi32(_mm256_set1_epi32(x.Hy), x1)),
        _mm256_mullo_epi32(_mm256_set1_epi32(x.Jb), y));
    __m256i c = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(x.Kc), _mm256_mullo_epi32(_mm256_set1_epi32(x.Hz), x1)),
        _mm256_mullo_epi32(_mm256_set1_epi32(x.Jc), y));
    _mm256_store_si256((__m256i *)s.a, a);
    _mm256_store_si256((__m256i *)s.b, b);
    _mm256_store_si256((__m256i *)s.c, c);
    __m256i x2 = _mm256_loadu_si256((const __m256i *)(rows.X2 + r));
    __m256i len = _mm256_sub_epi32(x2, x1);
    _mm256_store_si256((__m256i *)s.len, len);
    s.small = x.Steps ? WideSmall(x, a, b, c, len) : 0;
    __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(x.Width)), x1);
    _mm256_store_si256((__m256i *)s.offset, offset);
    // A span's groups, at least one, each of eight entries.
    __m256i whole = _mm256_max_epi32(
        _mm256_and_si256(_mm256_add_epi32(len, _mm256_set1_epi32(7)), _mm256_set1_epi32(~7)),
        _mm256_set1_epi32(8));
    s.narrow = _mm256_movemask_ps(_mm256_castsi256_ps(
        _mm256_cmpgt_epi32(_mm256_add_epi32(offset, whole), _mm256_set1_epi32(x.Size))));
    __m256i i = _mm256_sub_epi32(x1, _mm256_set1_epi32(x.Ox));
    __m256i j = _mm256_sub_epi32(y, _mm256_set1_epi32(x.Oy));
    __m256d rowlo, rowhi;
    if (Split) { // the quad road's rows, whose terms it made
        rowlo = _mm256_load_pd(HalfRowTerms + r), rowhi = _mm256_load_pd(HalfRowTerms + r + 4);
    } else {
        rowlo = WideRowTerm(x, _mm256_castsi256_si128(j));
        rowhi = WideRowTerm(x, _mm256_extracti128_si256(j, 1));
    }
    __m256i z = _mm256_set_m128i(WideDepth(x, _mm256_extracti128_si256(i, 1), rowhi),
                                 WideDepth(x, _mm256_castsi256_si128(i), rowlo));
    _mm256_store_si256((__m256i *)s.z, z);
    if (!Split) return;
    // The second span's first depth, moved back to X1 so that it steps
    // along with the first: z2 - (S - X1) Dz, wrapping; less the first's.
    __m256i sx = _mm256_loadu_si256((const __m256i *)(rows.S + r));
    __m256i i2 = _mm256_sub_epi32(sx, _mm256_set1_epi32(x.Ox));
    __m256i z2 = _mm256_set_m128i(WideDepth(x, _mm256_extracti128_si256(i2, 1), rowhi),
                                  WideDepth(x, _mm256_castsi256_si128(i2), rowlo));
    __m256i second = _mm256_sub_epi32(sx, x1);
    z2 = _mm256_sub_epi32(z2, _mm256_mullo_epi32(second, _mm256_set1_epi32(x.Dz)));
    _mm256_store_si256((__m256i *)s.jump, _mm256_sub_epi32(z2, z));
    _mm256_store_si256((__m256i *)s.second, second);
}

// One span as the eight-pixel road steps it: lane k holds pixel k of the
// group, and with Split the second span's depths less the first's and its
// first pixel.
struct WideSpan_t {
    __m256i a, b, c, z, jump, start;
    int32_t len, offset;
};

// What the span loop holds for all its spans: the lit tile and the buffers
// (held here, as the screen's bytes could alias the context's fields), the
// steps of a, b, c and the depth from group to group, the opaque road's
// group whose colours are still to be written, and the other road's count
// of groups in WideGroups. Before the first group and after a flush the
// waiting group has no lanes, and it is drawn all the same, with no test:
// it writes back the eight screen bytes it reads, at the start of the
// screen or where the last group was drawn.
struct WideLoop_t {
    const uint8_t *lit;
    uint8_t *screen;
    ZBUFTYPE *depth;
    __m256i sa, sb, sc, sz;
    __m256i waiting;
    int waitingMask;
    uint8_t *waitingScreen;
    int groups;
};

// The groups of one span; Small where it is small (SpanSmall), Ties as the
// context's.
template <bool Single, bool Small, bool Split, bool Opaque, bool Ties>
__attribute__((target("avx2"))) static FORCE_INLINE void
WideSpanGroups(const SpanContext_t &x, WideSpan_t p, WideLoop_t &w) {
    const __m256i m63 = _mm256_set1_epi32(63);
    ZBUFTYPE *zb = w.depth + p.offset;
    __m256i end = _mm256_set1_epi32(p.len);
    __m256i pixel = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); // each lane's pixel from the first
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
        pixel = _mm256_add_epi32(pixel, _mm256_set1_epi32(8));
        __m256i pass = _mm256_and_si256(lanes, _mm256_cmpgt_epi32(z, beaten));
        if (!Small) // a small span has no c of 0 (WideSmall)
            pass = _mm256_andnot_si256(_mm256_cmpeq_epi32(p.c, _mm256_setzero_si256()), pass);
        int mask = _mm256_movemask_ps(_mm256_castsi256_ps(pass));
        if (mask) {
            __m256i u, v;
            WideQuotients(Single, Small, p.a, p.b, p.c, mask, u, v);
            __m256i index = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, m63), 6),
                                            _mm256_and_si256(u, m63));
            if (Opaque) {
                _mm256_storeu_si256((__m256i *)(zb + k), _mm256_blendv_epi8(old, z, pass));
                WideDrawOpaque(w.lit, w.waiting, w.waitingMask, w.waitingScreen);
                w.waiting = index, w.waitingMask = mask, w.waitingScreen = w.screen + p.offset + k;
            } else {
                WideGroup_t &g = WideGroups[w.groups++];
                _mm256_store_si256((__m256i *)g.Index, index);
                _mm256_store_si256((__m256i *)g.Z, z);
                _mm256_store_si256((__m256i *)g.Pass, pass);
                g.Offset = p.offset + k;
                if (w.groups == WIDE_GROUPS) WideDrawGroups(x, w.groups), w.groups = 0;
            }
        }
        p.a = _mm256_add_epi32(p.a, w.sa), p.b = _mm256_add_epi32(p.b, w.sb);
        p.c = _mm256_add_epi32(p.c, w.sc), p.z = _mm256_add_epi32(p.z, w.sz);
        k += 8;
    } while (k < p.len);
}

// Draws the n spans of `rows`, eight spans' starts at a time; Single as
// TEX_SpanSingle, Split for the quad road's rows (HalfRows, whose S holds
// second spans and whose row terms are in HalfRowTerms), Opaque where the
// tile holds no texel 0: then each group's depths are written as soon as
// its quotients are known and its colours one group later, and otherwise
// its texels wait in WideGroups.
//
// The colours one group later: a group's texel and light fetches, a long
// chain of dependent steps, then come after the next group's depth test and
// quotients, which do not wait for them, instead of before. No depth test
// reads a screen byte, and the screen writes keep their order, each group
// reading the bytes it writes back just before writing them, so the bytes
// are the same.
template <bool Single, bool Split, bool Opaque, bool Ties>
__attribute__((target("avx2"), noinline)) static void SpanRowsWideOf(const SpanContext_t &x,
                                                                     Poly3DRows_t &rows, int n) {
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Lane k holds pixel k of its group: offsets k s, steps 8 s, wrapping.
    __m256i la = _mm256_mullo_epi32(_mm256_set1_epi32(x.Hx), iota);
    __m256i lb = _mm256_mullo_epi32(_mm256_set1_epi32(x.Hy), iota);
    __m256i lc = _mm256_mullo_epi32(_mm256_set1_epi32(x.Hz), iota);
    __m256i lz = _mm256_mullo_epi32(_mm256_set1_epi32(x.Dz), iota);
    WideLoop_t w;
    w.sa = _mm256_set1_epi32(ARITH_Mul(x.Hx, 8)), w.sb = _mm256_set1_epi32(ARITH_Mul(x.Hy, 8));
    w.sc = _mm256_set1_epi32(ARITH_Mul(x.Hz, 8)), w.sz = _mm256_set1_epi32(ARITH_Mul(x.Dz, 8));
    w.lit = x.Lit, w.screen = x.Screen, w.depth = x.Depth;
    w.waiting = _mm256_setzero_si256(), w.waitingMask = 0, w.waitingScreen = w.screen;
    w.groups = 0;
    // The last eight spans' starts are made from defined rows.
    _mm256_storeu_si256((__m256i *)(rows.X1 + n), _mm256_set1_epi32(rows.X1[0]));
    _mm256_storeu_si256((__m256i *)(rows.X2 + n), _mm256_set1_epi32(rows.X2[0]));
    _mm256_storeu_si256((__m256i *)(rows.Y + n), _mm256_set1_epi32(rows.Y[0]));
    _mm256_storeu_si256((__m256i *)(rows.S + n), _mm256_set1_epi32(rows.S[0]));
    WideStarts_t s;
    for (int r0 = 0; r0 < n; r0 += 8) {
        WideSpanStarts<Split>(x, rows, r0, s);
        int m = n - r0 < 8 ? n - r0 : 8;
        for (int l = 0; l < m; l++) {
            WideSpan_t p;
            p.len = s.len[l], p.offset = s.offset[l];
            if (s.narrow >> l & 1) {
                int r = r0 + l;
                int32_t x1 = rows.X1[r], x2 = rows.X2[r], y = rows.Y[r];
                int32_t second = Split ? rows.S[r] : x2; // the second span's first pixel
                if (!Opaque) WideDrawGroups(x, w.groups), w.groups = 0;
                if (Opaque && w.waitingMask)
                    WideDrawOpaque(w.lit, w.waiting, w.waitingMask, w.waitingScreen),
                        w.waitingMask = 0;
                SpanDrawNarrow(x, x1, second, y);
                if (second < x2) SpanDrawNarrow(x, second, x2, y);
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
                WideSpanGroups<Single, true, Split, Opaque, Ties>(x, p, w);
            else
                WideSpanGroups<Single, false, Split, Opaque, Ties>(x, p, w);
        }
    }
    if (Opaque && w.waitingMask) WideDrawOpaque(w.lit, w.waiting, w.waitingMask, w.waitingScreen);
    if (!Opaque) WideDrawGroups(x, w.groups);
}

template <bool Split, bool Ties>
static void SpanRowsWideTies(const SpanContext_t &x, Poly3DRows_t &rows, int n) {
    if (x.Opaque)
        x.Single ? SpanRowsWideOf<true, Split, true, Ties>(x, rows, n)
                 : SpanRowsWideOf<false, Split, true, Ties>(x, rows, n);
    else
        x.Single ? SpanRowsWideOf<true, Split, false, Ties>(x, rows, n)
                 : SpanRowsWideOf<false, Split, false, Ties>(x, rows, n);
}

template <bool Split>
static void SpanRowsWideAs(const SpanContext_t &x, Poly3DRows_t &rows, int n) {
    if (x.Ties) return SpanRowsWideTies<Split, true>(x, rows, n);
    SpanRowsWideTies<Split, false>(x, rows, n);
}

static void SpanRowsWide(const SpanContext_t &x, Poly3DRows_t &rows, int n) {
    SpanRowsWideAs<false>(x, rows, n);
}

static void SpanRowsWideSplit(const SpanContext_t &x, Poly3DRows_t &rows, int n) {
    SpanRowsWideAs<true>(x, rows, n);
}

void TEX_HLineFast(int x1, int x2, int y, int texture) {
    int32_t X1 = ARITH_ULow16(x1), X2 = ARITH_ULow16(x2), Y = ARITH_ULow16(y);
    if (X2 <= X1) return;
    SpanContext_t x;
    SpanContext(x, ARITH_ULow16(texture), false);
    SpanStepsWithin(x, X1, X2 - 1);
    // A short span alone costs the eight-pixel road more to set up than it
    // saves; the pixels are the same either way.
    if (x.Wide && X2 - X1 >= 16) {
        HalfRows.X1[0] = X1, HalfRows.X2[0] = X2, HalfRows.Y[0] = Y;
        SpanRowsWide(x, HalfRows, 1);
    } else {
        if (x.Wide) SpanLaneSteps(x);
        SpanDraw(x, X1, X2, Y);
    }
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

static FORCE_INLINE void Poly3DDrawRows(const SpanContext_t &x, int n) {
    if (x.Wide) return SpanRowsWide(x, HalfRows, n);
    for (int k = 0; k < n; k++) SpanDraw(x, HalfRows.X1[k], HalfRows.X2[k], HalfRows.Y[k]);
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
        HalfRows.X1[n] = span.x1, HalfRows.X2[n] = span.x2, HalfRows.Y[n] = span.y;
        n += span.x2 > span.x1;
        if (n == SPAN_ROWS) Poly3DDrawRows(x, n), n = 0;
    }
    Poly3DDrawRows(x, n);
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
// limited to the frame buffer's rows, into HalfRows. The long side is
// walked once from top to bottom, and the middle row, which both halves
// hand on as the same span, is handed on once: drawn again it would change
// nothing, as every pixel it drew now holds its depth.
static FORCE_INLINE int Poly3DWalkTriangle(const SpanContext_t &x, _2D T, _2D M, _2D B) {
    int32_t xT = T.x, yT = T.y, xM = M.x, yM = M.y, xB = B.x, yB = B.y;
    int32_t last = x.Height - 1, from = std::max(yT, (int32_t)0), to = std::min(yM, last);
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
        int32_t start = walked ? to + 1 : std::max(yM, (int32_t)0), end = std::min(yB, last);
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
static bool Poly3DTriangleLean(const SpanContext_t &x, _2D T, _2D M, _2D B) {
    if (POLY3D_Trace.Record || x.Height > SPAN_ROWS || !Poly3DWalkable(T, M, B)) return false;
    Poly3DDrawRows(x, Poly3DWalkTriangle(x, T, M, B));
    return true;
}

// ---------------------------------------------------------------------------
// Two triangles of a polygon's fan drawn as one (the whole of a polygon of
// four corners): they share the polygon's plane, texture vectors and
// light, so a pixel's texel and colour do not depend on the triangle that
// draws it; only its depth does (it comes from where the triangle's span
// starts). Where the two spans of a row meet end to end they are drawn as
// one span whose depth starts afresh where the second begins; as no pixel
// lies in both, the order of the two does not matter. Two triangles with a
// row whose spans overlap or leave a gap are drawn one by one.
//
// Both triangles are walked side by side, eight rows at a time, each as
// Poly3DWalkTriangle walks it: corners sorted by y into T, M, B; its sides
// TB and TM from T and MB from M, each x the upper half of the accumulator
// Poly3DWalkStart makes for that row; rows yT to yM between TM and TB (the
// middle row once, from the upper half), the rows below between TB and MB.
// So the spans are those of the triangles, bit for bit.

// One side's accumulators for rows 0, 1, 4, 5 of a block of eight in Acc;
// rows 2, 3, 6, 7 are two steps further, so that the upper halves of both
// interleave in order.
struct Poly3DQuadSide_t {
    __m256i Acc, Step2, Step8;
};

// A sorted triangle's sides and rows: from TM to MB on row YM, none
// outside YT to YB (YB is YT - 1 for a triangle on one row).
struct Poly3DQuadTri_t {
    Poly3DQuadSide_t TB, TM, MB;
    __m256i YT, YM, YB;
};

// The accumulators of six sides, one in each 32-bit lane (lanes 6 and 7
// repeat lane 0), on row `from`, and their steps per row: the 64-bit lanes
// of sides 0 to 3 and 4 to 7. An accumulator is the one Poly3DWalkStart
// makes, x0 2^32 (+ 2^32 - 1 for dx < 0) + (from - y0) step modulo 2^64
// (step negated for dx < 0); for a side that starts below `from` its rows
// before y0 hold no x that is used.
struct Poly3DQuadStarts_t {
    __m256i At[2], Step[2], Ya, Yb;
};

// floor(a 2^32 / d) + 1 of four lanes, 0 <= a < 2^16 and 0 < d < 2^16, in
// 64-bit lanes. The double quotient q of a 2^32 (exact) by d truncates to
// the integer quotient: where that is n with a remainder, a 2^32 / d lies
// at least 1 / d from n and from n + 1, while q lies within
// 2^-53 a 2^32 / d < 2^-5 / d of it. q + 2^52, exact, then holds the
// integer in its low mantissa bits.
__attribute__((target("avx2"))) static FORCE_INLINE __m256i Poly3DQuadStep(__m128i a, __m128i d) {
    __m256d q = _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(a), _mm256_set1_pd(4294967296.0)),
                              _mm256_cvtepi32_pd(d));
    q = _mm256_round_pd(q, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d magic = _mm256_set1_pd(4503599627370496.0);
    __m256i n =
        _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(q, magic)), _mm256_castpd_si256(magic));
    return _mm256_add_epi64(n, _mm256_set1_epi64x(1));
}

// The sides from corners ia to corners ib (lane k from ia[k] to ib[k], as
// indexes of the x in P = x0 y0 x1 y1 ...; ib never above ia), walkable
// (x from 0 to 32767), from row `from` on.
__attribute__((target("avx2"))) static FORCE_INLINE Poly3DQuadStarts_t
Poly3DQuadStarts(__m256i P, __m256i ia, __m256i ib, int32_t from) {
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    __m256i xa = _mm256_permutevar8x32_epi32(P, ia);
    __m256i ya = _mm256_permutevar8x32_epi32(P, _mm256_add_epi32(ia, one));
    __m256i xb = _mm256_permutevar8x32_epi32(P, ib);
    __m256i yb = _mm256_permutevar8x32_epi32(P, _mm256_add_epi32(ib, one));
    __m256i dx = _mm256_sub_epi32(xb, xa);
    __m256i neg = _mm256_cmpgt_epi32(zero, dx), ad = _mm256_abs_epi32(dx);
    __m256i dy1 = _mm256_max_epi32(_mm256_sub_epi32(yb, ya), one);
    __m256i k = _mm256_sub_epi32(_mm256_set1_epi32(from), ya); // rows from the upper end
    Poly3DQuadStarts_t s;
    s.Ya = ya, s.Yb = yb;
    for (int h = 0; h < 2; h++) {
        __m128i adh = h ? _mm256_extracti128_si256(ad, 1) : _mm256_castsi256_si128(ad);
        __m128i dyh = h ? _mm256_extracti128_si256(dy1, 1) : _mm256_castsi256_si128(dy1);
        __m128i negh = h ? _mm256_extracti128_si256(neg, 1) : _mm256_castsi256_si128(neg);
        __m128i xah = h ? _mm256_extracti128_si256(xa, 1) : _mm256_castsi256_si128(xa);
        __m128i kh = h ? _mm256_extracti128_si256(k, 1) : _mm256_castsi256_si128(k);
        // Step negated and x0 2^32 + 2^32 - 1 for dx < 0.
        __m256i n64 = _mm256_cvtepi32_epi64(negh), k64 = _mm256_cvtepi32_epi64(kh);
        __m256i step = Poly3DQuadStep(adh, dyh);
        step = _mm256_sub_epi64(_mm256_xor_si256(step, n64), n64);
        __m256i base = _mm256_or_si256(_mm256_slli_epi64(_mm256_cvtepi32_epi64(xah), 32),
                                       _mm256_srli_epi64(n64, 32));
        // k step modulo 2^64 from 32-bit products: k is signed, so its
        // upper half (all ones for k < 0) adds -low(step) 2^32.
        __m256i upper = _mm256_sub_epi64(_mm256_mul_epu32(k64, _mm256_srli_epi64(step, 32)),
                                         _mm256_and_si256(step, _mm256_cmpgt_epi64(zero, k64)));
        s.At[h] = _mm256_add_epi64(_mm256_add_epi64(base, _mm256_mul_epu32(k64, step)),
                                   _mm256_slli_epi64(upper, 32));
        s.Step[h] = step;
    }
    return s;
}

// Side K's walk from the starts: rows 0, 1, 4, 5 at At, At + Step,
// At + 4 Step, At + 5 Step.
template <int K>
__attribute__((target("avx2"))) static FORCE_INLINE Poly3DQuadSide_t
Poly3DQuadSideOf(const Poly3DQuadStarts_t &q) {
    __m256i at = _mm256_permute4x64_epi64(q.At[K / 4], (K % 4) * 0x55);
    __m256i step = _mm256_permute4x64_epi64(q.Step[K / 4], (K % 4) * 0x55);
    const __m256i zero = _mm256_setzero_si256();
    Poly3DQuadSide_t s;
    s.Acc = _mm256_add_epi64(_mm256_add_epi64(at, _mm256_blend_epi32(zero, step, 0xCC)),
                             _mm256_blend_epi32(zero, _mm256_slli_epi64(step, 2), 0xF0));
    s.Step2 = _mm256_slli_epi64(step, 1);
    s.Step8 = _mm256_slli_epi64(step, 3);
    return s;
}

// Lane K of v in every lane.
template <int K> __attribute__((target("avx2"))) static FORCE_INLINE __m256i Poly3DLane(__m256i v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(K));
}

// The triangle whose sides TB, TM, MB are sides K, K + 1, K + 2.
template <int K>
__attribute__((target("avx2"))) static FORCE_INLINE Poly3DQuadTri_t
Poly3DQuadTriOf(const Poly3DQuadStarts_t &q) {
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
__attribute__((target("avx2"))) static FORCE_INLINE __m256i Poly3DQuadSideX(Poly3DQuadSide_t &s) {
    __m256i hi = _mm256_add_epi64(s.Acc, s.Step2);
    __m256i x = _mm256_castps_si256(_mm256_shuffle_ps(
        _mm256_castsi256_ps(s.Acc), _mm256_castsi256_ps(hi), _MM_SHUFFLE(3, 1, 3, 1)));
    s.Acc = _mm256_add_epi64(s.Acc, s.Step8);
    return x;
}

// The triangle's spans lo to hi on the eight rows y, and the rows where it
// has none (empty).
__attribute__((target("avx2"))) static FORCE_INLINE void
Poly3DQuadTriRows(Poly3DQuadTri_t &t, __m256i y, __m256i &lo, __m256i &hi, __m256i &empty) {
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
__attribute__((target("avx2"))) static FORCE_INLINE void Poly3DQuadSort(__m256i P, __m256i *ia,
                                                                        __m256i *ib) {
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
// (p0 p2 p3), on this road, if they may take it.
__attribute__((target("avx2"))) static bool Poly3DQuadDraw(SpanContext_t &x, const _2D *p) {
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
    // Walkable: no x negative, and no side direct, as none is wider or
    // higher than the polygon.
    if (left < 0 || Poly3DDirect(right - left, bottom - top)) return false;
    // The row of a single top or bottom corner is empty: every side on it
    // ends there.
    int tops = __builtin_popcount(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(xy, least))) & 0xF0);
    int bottoms = __builtin_popcount(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(xy, most))) & 0xF0);
    int32_t from = std::max(top + (tops == 1), (int32_t)0);
    int32_t to = std::min(bottom - (bottoms == 1), x.Height - 1);
    int32_t n = to - from + 1;
    Poly3DQuadSort(P, &ia, &ib);
    Poly3DQuadStarts_t q = Poly3DQuadStarts(P, ia, ib, from);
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
        __m256i j = _mm256_sub_epi32(y, _mm256_set1_epi32(x.Oy));
        _mm256_store_pd(HalfRowTerms + r, WideRowTerm(x, _mm256_castsi256_si128(j)));
        _mm256_store_pd(HalfRowTerms + r + 4, WideRowTerm(x, _mm256_extracti128_si256(j, 1)));
    }
    if (!_mm256_testz_si256(bad, bad)) return false;
    SpanStepsWithin(x, left, right);
    if (n > 0) SpanRowsWideSplit(x, HalfRows, n);
    return true;
}

static void Poly3DTriangleFast(SpanContext_t &x, _2D p1, _2D p2, _2D p3, int8_t c) {
    SpanStepsWithin(x, std::min({p1.x, p2.x, p3.x}), std::max({p1.x, p2.x, p3.x}));
    Poly3DSortByY(p1, p2, p3);
    if (Poly3DTriangleLean(x, p1, p2, p3)) return;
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
    int8_t c = (int8_t)(uint8_t)(uint32_t)Polygon->Texture;
    SpanContext_t x;
    SpanContext(x, ARITH_ULow16(c));
    // The eight-pixel road forms the depth terms eight spans at a time.
    if (!x.Wide) {
        int32_t top = Polygon->Points[0].y, bottom = top;
        for (int i = 1; i < n; i++) {
            top = std::min(top, (int32_t)Polygon->Points[i].y);
            bottom = std::max(bottom, (int32_t)Polygon->Points[i].y);
        }
        TEX_PrepareRows(top, std::min(bottom, (int32_t)MODEINFO.YResolution - 1));
        x.Rows = RowTerm, x.RowFrom = RowFrom, x.RowTo = RowTo;
    }
    const _2D *p = Polygon->Points;
    if (!x.Wide || POLY3D_Trace.Record || x.Height > SPAN_ROWS) {
        for (int i = 1; i < n - 1; i++) Poly3DTriangleFast(x, p[0], p[i], p[i + 1], c);
        return;
    }
    // The fan two triangles at a time, (p0 pi pi+1) and (p0 pi+1 pi+2),
    // together where no pixel lies in both and otherwise one after the
    // other; a last one alone. The first pair's corners lie in order.
    _2D quad[4] = {p[0], p[0], p[0], p[0]};
    int i = 1;
    for (; i + 2 < n; i += 2) {
        quad[1] = p[i], quad[2] = p[i + 1], quad[3] = p[i + 2];
        if (Poly3DQuadDraw(x, i == 1 ? p : quad)) continue;
        Poly3DTriangleFast(x, p[0], p[i], p[i + 1], c);
        Poly3DTriangleFast(x, p[0], p[i + 1], p[i + 2], c);
    }
    if (i + 1 < n) Poly3DTriangleFast(x, p[0], p[i], p[i + 1], c);
}
