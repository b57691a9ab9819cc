// raster.h: the fast renderer's rasterizing: lit tiles, the span drawers
// and the polygon rasterizer.
#pragma once

#include "render/fast/fast_shared.h"

// ---------------------------------------------------------------------------
// Lit tiles (littiles.cpp)

// The fast rasterizer keeps, per tile, whether it holds a transparent texel
// (0) and its texels through the light table rows it was drawn with, for as
// long as the tile and the rows hold the same bytes. Between these two
// calls it compares each tile and each row with what it kept once: call
// them around a frame, during which nothing changes the tiles or the light
// table. Outside them it compares them for every polygon it draws.
void FAST_TilesBeginFrame();
void FAST_TilesEndFrame();

// Whether tile `texture` holds no texel 0. Without `scan` (a lone span) no
// tile is looked at outside a frame: that would cost more than the span.
bool FAST_TileOpaque(int texture, bool scan);

// The lit copy of a tile that FAST_TileOpaque has just looked at: its texels
// through light table row `level`.
const uint8_t *FAST_TileLit(int texture, int level);

// ---------------------------------------------------------------------------
// Spans (spans.cpp: four pixels at a time; spans_wide.cpp: eight)

// Rows a polygon's spans may lie on at the most.
#define SPAN_ROWS 4096

// Spans to draw: pixels X1[k] to X2[k] - 1 of row Y[k], with room for a
// last group of eight. Where the rows come from a polygon's two triangles,
// a span may be two spans of the polygon side by side, and from S[k] on the
// depth starts afresh as a span starting there has it (S[k] = X2[k] for
// one span).
struct FAST_Rows_t {
    int32_t X1[SPAN_ROWS + 8], X2[SPAN_ROWS + 8], Y[SPAN_ROWS + 8], S[SPAN_ROWS + 8];
};
// The spans of the triangle (or half triangle) being drawn, one record for
// each thread that draws.
alignas(32) extern __thread FAST_Rows_t HalfRows;
// The depth's row terms ((B j) / F + C) / -D of HalfRows' rows where the
// quad path made them (see Poly3DQuadDraw).
alignas(32) extern __thread double HalfRowTerms[SPAN_ROWS + 8];

// Everything the spans of one polygon read, gathered in one local record so
// that it stays in registers while pixels are written.
struct FAST_SpanContext_t {
    // Lane offsets (0, s, 2 s, 3 s) and group steps 4 s of a, b, c and the
    // depth, for the four-pixel drawer (FAST_SpanLaneSteps).
    __m128i La, Lb, Lc, Lz, Sa, Sb, Sc, Sz;
    const uint8_t *Mapping, *Shade;
    const uint8_t *Lit; // with Opaque: the tile's lit copy
    ZBUFTYPE *Depth;
    uint8_t *Screen;
    int32_t Width, Height, Size, Ox, Oy;
    int32_t Top, Bottom; // the rows spans may lie on: the frame's, or a band's
    __3D O, H, V;
    double Dz_, B, F, C, NegD;
    const double *Rows;
    int32_t RowFrom, RowTo;
    // a, b, c of pixel (x, y) as Ka + Hx x + Ja y and so on, modulo 2^32, as
    // the wrapping products of TEX_HLine expand; steps of the depth.
    int32_t Ka, Kb, Kc, Hx, Hy, Hz, Ja, Jb, Jc, Dz;
    bool Wide;   // eight pixels at a time with AVX2
    bool Single; // FAST_Roads.Single, kept here as screen writes could alias it
    bool Steps;  // with Single: a, b and c step little across a span (FAST_SpanStepsWithin)
    bool Opaque; // the tile holds no transparent texel (Wide only)
    bool Ties;   // FAST_Reversed: equal depths are drawn too (SpanBeaten)
};

// The depth terms of the rows From to To into the context, so that its
// spans on those rows divide nothing for their depth; for the four-pixel
// drawer, as the eight-pixel one forms them eight spans at a time.
void FAST_SpanPrepareRows(FAST_SpanContext_t &ctx, int From, int To);

// The four-pixel drawer's lane offsets and steps, made only where that path
// is taken: the eight-pixel one forms its own.
void FAST_SpanLaneSteps(FAST_SpanContext_t &ctx);

// Marks the context's Steps where every span it may draw next (those of a
// triangle or a quad within columns x0 to x1) steps its a, b and c by less
// than 2^25 from its first pixel to its last (spans.cpp, E6). Spans past
// the 16-bit columns could wrap, so a box reaching there is not looked at.
FORCE_INLINE void FAST_SpanStepsWithin(FAST_SpanContext_t &ctx, int32_t x0, int32_t x1) {
    auto size = [](int32_t step) { return step < 0 ? 0u - (uint32_t)step : (uint32_t)step; };
    uint64_t most = std::max({size(ctx.Hx), size(ctx.Hy), size(ctx.Hz)});
    ctx.Steps = ctx.Single & (x0 >= 0) & (x1 <= 65535) & (most * (uint64_t)(x1 - x0) < (1u << 25));
}

// The n spans of `rows` (n at most SPAN_ROWS), four pixels at a time.
void FAST_SpanRowsNarrow(const FAST_SpanContext_t &ctx, const FAST_Rows_t &rows, int n);

// One span four pixels at a time, the lane steps made for it: the wide
// drawer hands it the spans whose last group would reach past the buffers,
// FAST_HLine the short ones.
void FAST_SpanDrawNarrow(const FAST_SpanContext_t &ctx, int32_t x1, int32_t x2, int32_t y);

// The n spans of `rows` eight pixels at a time; Split for the quad path's
// rows (HalfRows, whose S holds second spans and whose row terms are in
// HalfRowTerms).
void FAST_SpanRowsWide(const FAST_SpanContext_t &ctx, FAST_Rows_t &rows, int n);
void FAST_SpanRowsWideSplit(const FAST_SpanContext_t &ctx, FAST_Rows_t &rows, int n);

// FAST_SpanRowsWide and FAST_SpanRowsWideSplit with AVX-512, for a context whose
// tile is opaque (Opaque, with its lit copy).
void FAST_SpanRows512(const FAST_SpanContext_t &ctx, const FAST_Rows_t &rows, int n);
void FAST_SpanRows512Split(const FAST_SpanContext_t &ctx, const FAST_Rows_t &rows, int n);

#if FAST_WIDE
// The bytes of the lit copy `lit` at eight texel indexes, in the low eight
// bytes: one load and one byte insert a lane, the indexes taken from the
// register in pairs (loads of single entries would wait for a vector store
// to reach the cache).
FAST_AVX2 FORCE_INLINE __m128i FAST_WideLitBytes(const uint8_t *lit, __m256i index) {
    __m128i ilo = _mm256_castsi256_si128(index), ihi = _mm256_extracti128_si256(index, 1);
    uint64_t p0 = (uint64_t)_mm_cvtsi128_si64(ilo), p1 = (uint64_t)_mm_extract_epi64(ilo, 1);
    uint64_t p2 = (uint64_t)_mm_cvtsi128_si64(ihi), p3 = (uint64_t)_mm_extract_epi64(ihi, 1);
    __m128i lx = _mm_cvtsi32_si128(lit[(uint32_t)p0]);
    lx = _mm_insert_epi8(lx, lit[(uint32_t)(p0 >> 32)], 1);
    lx = _mm_insert_epi8(lx, lit[(uint32_t)p1], 2);
    lx = _mm_insert_epi8(lx, lit[(uint32_t)(p1 >> 32)], 3);
    lx = _mm_insert_epi8(lx, lit[(uint32_t)p2], 4);
    lx = _mm_insert_epi8(lx, lit[(uint32_t)(p2 >> 32)], 5);
    lx = _mm_insert_epi8(lx, lit[(uint32_t)p3], 6);
    return _mm_insert_epi8(lx, lit[(uint32_t)(p3 >> 32)], 7);
}

// The depth's row terms ((B j) / F + C) / -D of four rows j.
FAST_AVX2 FORCE_INLINE __m256d FAST_WideRowTerm(const FAST_SpanContext_t &ctx, __m128i j) {
    return _mm256_div_pd(
        _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(ctx.B), _mm256_cvtepi32_pd(j)),
                                    _mm256_set1_pd(ctx.F)),
                      _mm256_set1_pd(ctx.C)),
        _mm256_set1_pd(ctx.NegD));
}
#endif

// ---------------------------------------------------------------------------
// The rasterizer (raster.cpp)

// TEX_HLine of the polygon whose plane setup is *Setup, several pixels at
// a time, each pixel's texture column and row still its own exact
// quotient: the same pixels and depths as TEX_HLine with that setup in the
// globals (spans.cpp, E1 to E6).
void FAST_HLine(const FAST_Setup_t *Setup, int x1, int x2, int y, int texture);

// POLY3D_Draw of the polygon whose plane setup is *Setup, through the fast
// span drawers: the same pixels as POLY3D_Draw with that setup in the
// globals. FAST_DrawPolygonRows draws only its rows Top to Bottom (a band
// of the frame), each as the whole polygon draws it.
void FAST_DrawPolygon(const Polygon2D_t *Polygon, const FAST_Setup_t *Setup);
void FAST_DrawPolygonRows(const Polygon2D_t *Polygon, const FAST_Setup_t *Setup, int32_t Top,
                          int32_t Bottom);

// What drawing the polygon makes of the lit tiles (FAST_TileOpaque,
// FAST_TileLit), made beforehand: a frame drawn in bands by several threads
// makes them for all its polygons first, so that the bands only read them.
void FAST_PrepareTile(const Polygon2D_t *Polygon, const FAST_Setup_t *Setup);

// POLY3D_Triangle with the sides stepped row by row instead of divided
// afresh, its spans drawn as FAST_HLine draws them; the same spans and
// pixels.
void FAST_Triangle(const FAST_Setup_t *Setup, _2D p1, _2D p2, _2D p3, int8_t c);

// ---------------------------------------------------------------------------
// A frame drawn in bands by several threads (bands.cpp)

// The frame's list, emptied (FAST_BandsBegin); room for `count` more
// polygons, where the front end sets them up (FAST_BandsRoom); the first
// `drawn` of that room kept, to be drawn in order or, with `reversed`, last
// first (FAST_BandsKeep); then every kept polygon drawn, in bands of rows
// taken by FAST_Roads.Threads threads (FAST_BandsDraw): the same pixels as
// FAST_DrawPolygon of each in that order, and the same counts but for the
// spans (a polygon's rows may be handed on in other batches).
void FAST_BandsBegin();
FAST_Drawn_t *FAST_BandsRoom(int count);
void FAST_BandsKeep(int drawn, bool reversed);
void FAST_BandsDraw();

// Whether the fast pipeline's frame is drawn in bands: by several threads,
// and never while spans are traced, whose order would change.
bool FAST_Banded();

// For the next FAST_BandsDraw (ENG3D_DisplayFrame): each band also clears
// its rows of the frame buffer before drawing them, and with Present copies
// them to the display once no band can write them any more (VID_PutRows),
// so that no thread clears or copies the whole frame. Returns whether the
// bands present the frame (not on rows too narrow for it). FAST_BandsDraw
// takes both back.
bool FAST_BandsAlso(bool ClearScreen, bool Present);
