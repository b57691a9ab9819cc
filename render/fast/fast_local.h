// fast_local.h: the fast renderer's private interface: the records and
// switches its files share. The fast path draws every frame to the byte as
// the straightforward path (render/eng3d.cpp) draws it; why each stage keeps
// to that is said beside the stage, and for the span drawers at the top of
// render/fast/spans.cpp.
//
// A frame (frame.cpp): every vertex aligned and coded once (vertices.cpp),
// polygons taken in blocks, passed over by their corners' codes and their
// facing before any plane setup (setup.cpp), clipped on the path the codes
// chose (clip.cpp), then rasterized (raster.cpp) and drawn span by span four
// pixels at a time (spans.cpp) or eight (spans_wide.cpp; spans_512.cpp with
// AVX-512), opaque tiles from their lit copies (littiles.cpp).
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "math/defs2d.h"
#include "math/defs3d.h"
#include "math/maths3d.h"
#include "render/clipping.h"
#include "render/mapping.h"
#include "render/plane.h"
#include "render/view.h"
#include "render/zclip3d.h"
#include "world/world3d.h"

// The AVX and AVX2 paths exist on x86 alone, each chosen at run time where
// the processor has it. Elsewhere (WebAssembly) the compiler maps the SSE2
// intrinsics of the four-pixel drawer onto the machine's 128-bit vectors, and
// that drawer draws every span.
#if defined(__x86_64__) || defined(__i386__)
#define FAST_X86 1
#else
#define FAST_X86 0
#endif

#define FORCE_INLINE inline __attribute__((always_inline))

#if FAST_X86
// The subsets of AVX-512 that the fast paths' run-time switches ask for.
enum { FAST_AVX512F = 1, FAST_AVX512VL = 2, FAST_AVX512BW = 4, FAST_AVX512DQ = 8 };
// Whether the processor has every subset in `wanted` (frame.cpp).
bool FastHasAvx512(unsigned wanted);
#endif

// ---------------------------------------------------------------------------
// The frame (frame.cpp)

// ENG3D_DisplayView's fast pipeline.
void ENG3D_DisplayViewFast(World_t *World, View_t *View);

// Polygons the fast pipeline takes together: their texture points aligned
// and their clip paths told in one pass over the block, then set up, then
// drawn.
#define ENG3D_BLOCK 256

// A polygon's plane setup as the fast path hands it on: what
// ENG3D_SetPlane leaves in the globals of the same names (render/plane.h)
// for the straightforward path, and all that the span drawers read of the
// polygon: its plane A x + B y + C z + D = 0 in camera space, its texture
// vectors and its light level.
struct ENG3D_Setup_t {
    float A, B, C, D;
    __3D O, H, V;
    uint16_t light;
};

// A polygon set up and clipped, waiting to be drawn.
struct ENG3D_Drawn_t {
    ENG3D_Setup_t Setup;
    Polygon2D_t Clip;
};

// Whether the fast frame draws World from its last polygon to its first
// (with TEX_Reversed): where the
// first quarter of the largest object's polygons lies farther from the eye
// than its last quarter (on average, by their first corners), its polygons
// come roughly from far to near, and drawn the other way more of their
// pixels are hidden by those already drawn. Never while spans are traced,
// whose order would change, nor while the object is out of view (after
// CULL_BeginFrame of the same view). The mean depths come from the mean
// corners kept with the object's blocks (the camera-space z is affine in
// World), or for an object without blocks from some of its polygons.
// Either order draws the same pixels (spans.cpp, E8): this only chooses
// the faster.
bool ENG3D_Reversed(const World_t *World, const Matrix_t matrix);

// The k-th of n things in drawing order: k itself, or in a reversed frame
// n - 1 - k.
inline int ENG3D_InTurn(int k, int n, bool reversed) {
    return reversed ? n - 1 - k : k;
}

// TEX_ClearZBuffer, a whole line of entries at a time.
void TEX_ClearZBufferFast();

// Nonzero while a frame is drawn from its last polygon to its first, into
// a depth buffer cleared for it: the fast rasterizer then draws a pixel
// also where its depth equals the one held, unless that is TEX_ZEMPTY, so
// that of polygons at the same depth the first in the frame's order still
// wins: the pixels and depths of drawing in order (spans.cpp, E8).
extern uint16_t TEX_Reversed;

// ---------------------------------------------------------------------------
// Vertices (vertices.cpp): alignment and coding, once per vertex and frame

// TR_AlignObject with the same results, faster: a texture point that is
// bit for bit the corner it was anchored on takes that corner's result.
void TR_AlignObjectFast(Object_t &Object, const Matrix_t matrix);

// The two halves of TR_AlignObjectFast: every vertex, then the texture
// points of the polygons first to first + count - 1, once the vertices are
// aligned (a point on its corner takes the corner's result).
void TR_AlignVerticesFast(Object_t &Object, const Matrix_t matrix);
void TR_AlignTexturePointsFast(Object_t &Object, const Matrix_t matrix, int first, int count);

// One texture point of the fast alignment: a point whose World is bit for
// bit that of the corner it was anchored on (compared as 8 + 4 bytes) takes
// the corner's Aligned, which the same product of the same bits gives; any
// other point its own product. The corner must be aligned already.
inline void TR_AlignTexturePoint(Vertex_t &point, const Vertex_t &corner, const Matrix_t matrix) {
    uint64_t pxy, cxy;
    uint32_t pz, cz;
    std::memcpy(&pxy, &point.World.x, 8);
    std::memcpy(&cxy, &corner.World.x, 8);
    std::memcpy(&pz, &point.World.z, 4);
    std::memcpy(&cz, &corner.World.z, 4);
    if (((pxy ^ cxy) | (pz ^ cz)) == 0)
        point.Aligned = corner.Aligned;
    else
        VEC_MultMatrix(point.World, matrix, point.Aligned);
}

// Tests every vertex of Object against the near plane and projects the ones
// in front, for ENG3D_ClipCase(s), ENG3D_ClipFromCorners and
// ENG3D_FlatFromCorners, which then answer for this object until the next
// call. Call after the alignment, once per object and frame. Returns 0 (and
// nothing is kept) for an object too large.
uint16_t ENG3D_CodeVertices(Object_t *Object);

// ENG3D_CodeVertices a run at a time, for an object culled by blocks (at
// most VERTCULL_MAX vertices): ENG3D_BeginCoding makes the codes answer for
// Object, and ENG3D_AlignAndCodeRun aligns vertices first to first + count
// - 1 (as TR_AlignVerticesFast does) and codes them. Only polygons whose
// corners all lie in runs coded since may then be asked about.
void ENG3D_BeginCoding(Object_t *Object);
void ENG3D_AlignAndCodeRun(Object_t *Object, const Matrix_t matrix, int first, int count);

// Whether ENG3D_AlignAndCodeRun aligns and codes eight vertices at a time
// with AVX-512 (where the AVX road is taken): 2 (the start) asks the
// processor once, 1 does (set it only where the processor has AVX-512 F
// and VL), 0 keeps to the AVX and SSE2 roads. The results are the same;
// the tests run every road.
extern uint16_t ENG3D_Vertices512;

// The clip case of a polygon through the fast pipeline, told from the codes of
// its corners (ENG3D_CodeVertices): nothing to draw; wholly in front and
// inside the view rectangle; wholly in front, to be clipped to the view
// rectangle; or to be clipped against the near plane first (also for an
// object whose vertices are not coded).
enum { ENG3D_CLIP_CULLED, ENG3D_CLIP_INSIDE, ENG3D_CLIP_FRONT, ENG3D_CLIP_NEAR };
int ENG3D_ClipCase(Polygon_t *Polygon, Object_t *Object);
// ENG3D_ClipCase of the polygons first to first + count - 1 of Object, into
// Cases[0] to Cases[count - 1].
void ENG3D_ClipCases(Object_t *Object, int first, int count, uint8_t *Cases);

// For a polygon in the clip case ENG3D_CLIP_INSIDE: sets Clip's points to what
// CLIP_Z, M3D_Project and CLIP_Polygon make of it, from its coded corners.
void ENG3D_ClipFromCorners(Polygon_t *Polygon, Polygon2D_t *Clip);

// For a polygon wholly in front of the near plane: sets Flat to what
// CLIP_Z and M3D_Project would make of it, from the coded corners, and
// returns 1; otherwise returns 0 and leaves Flat alone.
uint16_t ENG3D_FlatFromCorners(Polygon_t *Polygon, Object_t *Object, Polygon2D_t *Flat);

// Objects of more vertices than this are not coded: their polygons take the
// clip case ENG3D_CLIP_NEAR.
#define VERTCULL_MAX (1 << 20)
// Code bit of a vertex behind the near plane (the outcode bits lie below).
#define VERTCULL_BEHIND 16

// Each coded vertex's screen point and its code as a word: the code in bits
// 0 to 4 and its complement in bits 5 to 9, so that the OR of the words of a
// polygon's corners holds both the OR of their codes (any) and the
// complement of their AND (all). CodedObject is the object they answer for.
// VertexWord has room for 16 words past the last vertex, which a strip of
// quads may read (and drop).
extern _2D VertexPoint[VERTCULL_MAX];
extern uint16_t VertexWord[VERTCULL_MAX + 16];
extern const Object_t *CodedObject;
// The clip case of a polygon of at most CPOLY_MAXCOUNT corners, by the OR of
// its corners' words.
extern uint8_t ClipCaseTable[1024];

inline int VertCullAll(int word) {
    return ~(word >> 5) & 31;
}

// OR of the words of the polygon's corners.
inline int VertCullCorners(const Polygon_t *Polygon) {
    int word = 0;
    for (int i = 0; i < Polygon->Count; i++) word |= VertexWord[Polygon->Vertex[i]];
    return word;
}

// The clip case of a coded polygon of the four corners given (the terrain's quads).
inline int VertCullQuadCase(const int *corner) {
    int w0 = VertexWord[corner[0]], w1 = VertexWord[corner[1]];
    int w2 = VertexWord[corner[2]], w3 = VertexWord[corner[3]];
    return ClipCaseTable[(w0 | w1) | (w2 | w3)];
}

// The clip case of a coded polygon.
inline int VertCullCase(const Polygon_t *Polygon) {
    int n = Polygon->Count;
    if (n <= 0) return ENG3D_CLIP_CULLED;
    if (n == 4) return VertCullQuadCase(Polygon->Vertex);
    int word = VertCullCorners(Polygon);
    if (n > CPOLY_MAXCOUNT)
        return VertCullAll(word) & VERTCULL_BEHIND ? ENG3D_CLIP_CULLED : ENG3D_CLIP_NEAR;
    return ClipCaseTable[word];
}

// ---------------------------------------------------------------------------
// Polygon setup (setup.cpp)

// ENG3D_ClipCases of the polygons first to first + count - 1 in one pass
// over them, keeping only the polygons that neither their clip case nor
// their facing passes over: a polygon of at least three corners whose D
// (ENG3D_PlaneD of its first three corners) is below 0 or 0 is passed over
// too. The texture points of the polygons kept are aligned as
// TR_AlignTexturePointsFast aligns them; those of the polygons passed over
// keep what they held (nothing reads them). A kept polygon's index goes into Which, its
// clip case into Cases and its plane into Planes (for one of fewer corners,
// whose plane is not formed, a NaN D), in order (each array of count
// entries). Returns how many were kept. Quads, where given, holds every
// polygon's corners as its own list holds them, four to a polygon, or -1
// first for one of another count (CULL_Object_t::Quad); Strips, only with
// Quads, the strips of quads among them (CULL_Object_t::Strip), whose
// cases are then told several at a time.
int ENG3D_AlignAndFacing(Object_t *Object, const Matrix_t matrix, int first, int count, int *Which,
                         uint8_t *Cases, ENG3D_Plane_t *Planes, const int32_t *Quads = nullptr,
                         const uint8_t *Strips = nullptr);

// The first half of ENG3D_SetPlane into *Out: D and, for a polygon facing
// the eye, A, B and C, as ENG3D_SetPlane forms them. Returns 1 when the
// polygon is to be drawn (facing the eye, with area: neither backface nor
// edgeon would be set), 0 otherwise.
uint16_t ENG3D_SetFacing(Polygon_t *Polygon, Object_t *Object, ENG3D_Setup_t *Out);

// ENG3D_SetFacing for a polygon whose plane, as ENG3D_AlignAndFacing gives
// it, is *Plane (D neither below 0 nor 0): the same plane and result,
// without forming the plane again. A polygon of fewer than three corners,
// whose plane is not formed there, takes ENG3D_SetFacing itself.
uint16_t ENG3D_SetFacingFrom(Polygon_t *Polygon, Object_t *Object, const ENG3D_Plane_t *Plane,
                             ENG3D_Setup_t *Out);

// The second half into *Out: the texture vectors and the light level, as
// ENG3D_SetPlane forms them. Only needed for a polygon that is drawn.
void ENG3D_SetTexturing(Polygon_t *Polygon, Object_t *Object, ENG3D_Setup_t *Out);

// ENG3D_SetTexturing of count polygons of Object into *Out[0] to
// *Out[count - 1], four at a time where the processor has AVX: the same
// texture vectors and light levels.
void ENG3D_SetTexturingMany(Polygon_t *const *Polygons, Object_t *Object,
                            ENG3D_Setup_t *const *Out, int count);

// ---------------------------------------------------------------------------
// Clipping paths (clip.cpp; the choice among them in frame.cpp)

// For a polygon in clip case `clipCase` (not ENG3D_CLIP_CULLED) whose facing is set up:
// its screen polygon into Clip, through the corners where the clip case allows
// it, else near clipping, projection and view clipping. Returns 1 when
// Clip has points.
uint16_t ENG3D_ClipByCase(Polygon_t *Polygon, Object_t *Object, int clipCase, Polygon2D_t *Clip);

// ENG3D_ClipByCase for a polygon of a coded object (ENG3D_CodeVertices) of
// at most CPOLY_MAXCOUNT corners in clip case ENG3D_CLIP_FRONT or
// ENG3D_CLIP_NEAR: its screen points from the coded corners and, where it
// crosses the near plane, the crossings projected; then clipped to the
// view with the points' outcodes known.
uint16_t ENG3D_ClipCoded(Polygon_t *Polygon, Object_t *Object, int clipCase, Polygon2D_t *Clip);

// CLIP_Z with a short path for a polygon wholly in front of the near plane
// or wholly behind it; the same result.
void CLIP_ZFast(Polygon_t *Polygon, Object_t *Object, CPolygon_t *ZClipped);

// CLIP_Polygon with a short path for a polygon wholly inside the view
// rectangle or wholly beyond one of its sides; the same result.
void CLIP_PolygonFast(Polygon2D_t *Polygon, Polygon2D_t *Clipped);

// Sides of the view rectangle that a screen point lies beyond, as bits:
// 1 left, 2 right, 4 top, 8 bottom.
inline int CLIP_Outcode(_2D p) {
    return (p.x < TopLeft.x ? 1 : 0) | (p.x > DownRight.x ? 2 : 0) | (p.y < TopLeft.y ? 4 : 0) |
           (p.y > DownRight.y ? 8 : 0);
}

// 1 when CLIP_Polygon empties every polygon whose points' outcodes OR to
// `any` and AND to `all`: wholly beyond the left side, or beyond a later
// side while inside every earlier one.
inline uint16_t CLIP_OutcodesEmpty(int any, int all) {
    return (all & 1) || ((all & 2) && !(any & 1)) || ((all & 4) && !(any & 3)) ||
           ((all & 8) && !(any & 7));
}

// ---------------------------------------------------------------------------
// Lit tiles (littiles.cpp)

// The fast rasterizer keeps, per tile, whether it holds a transparent texel
// (0) and its texels through the light table rows it was drawn with, for as
// long as the tile and the rows hold the same bytes. Between these two
// calls it compares each tile and each row with what it kept once: call
// them around a frame, during which nothing changes the tiles or the light
// table. Outside them it compares them for every polygon it draws.
void TEX_BeginFrame();
void TEX_EndFrame();

// Whether tile `texture` holds no texel 0. Without `scan` (a lone span) no
// tile is looked at outside a frame: that would cost more than the span.
bool TileOpaque(int texture, bool scan);

// The lit copy of a tile that TileOpaque has just looked at: its texels
// through light table row `level`.
const uint8_t *TileLit(int texture, int level);

// ---------------------------------------------------------------------------
// Spans (spans.cpp: four pixels at a time; spans_wide.cpp: eight)

// How TEX_HLineFast divides: 1 (the default) in single precision with an
// exact check, falling back to double precision where the check cannot
// vouch for a quotient; 0 always in double precision. Both give the same
// pixels; the tests run both.
extern uint16_t TEX_SpanSingle;

// Whether TEX_HLineFast takes eight pixels at a time with AVX2: 2 (the
// start) asks the processor once, 1 does (set it only where the processor
// has AVX2), 0 stays with SSE2. The pixels are the same; the tests run both.
extern uint16_t TEX_SpanWide;

// Whether the eight-pixel spans are drawn: TEX_SpanWide 2 asks the
// processor once.
bool SpanWideNow();

// Rows a polygon's spans may lie on at the most.
#define SPAN_ROWS 4096

// Spans to draw: pixels X1[k] to X2[k] - 1 of row Y[k], with room for a
// last group of eight. Where the rows come from a polygon's two triangles,
// a span may be two spans of the polygon side by side, and from S[k] on the
// depth starts afresh as a span starting there has it (S[k] = X2[k] for
// one span).
struct Poly3DRows_t {
    int32_t X1[SPAN_ROWS + 8], X2[SPAN_ROWS + 8], Y[SPAN_ROWS + 8], S[SPAN_ROWS + 8];
};
// The spans of the triangle (or half triangle) being drawn.
alignas(32) extern Poly3DRows_t HalfRows;
// The depth's row terms ((B j) / F + C) / -D of HalfRows' rows where the
// quad path made them (see Poly3DQuadDraw).
alignas(32) extern double HalfRowTerms[SPAN_ROWS + 8];

// Everything the spans of one polygon read, gathered in one local record so
// that it stays in registers while pixels are written.
struct SpanContext_t {
    // Lane offsets (0, s, 2 s, 3 s) and group steps 4 s of a, b, c and the
    // depth, for the four-pixel drawer (SpanLaneSteps).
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

// The depth terms of the rows From to To into the context, so that its
// spans on those rows divide nothing for their depth; for the four-pixel
// drawer, as the eight-pixel one forms them eight spans at a time.
void SpanPrepareRows(SpanContext_t &ctx, int From, int To);

// The four-pixel drawer's lane offsets and steps, made only where that path
// is taken: the eight-pixel one forms its own.
void SpanLaneSteps(SpanContext_t &ctx);

// Marks the context's Steps where every span it may draw next (those of a
// triangle or a quad within columns x0 to x1) steps its a, b and c by less
// than 2^25 from its first pixel to its last (spans.cpp, E6). Spans past
// the 16-bit columns could wrap, so a box reaching there is not looked at.
FORCE_INLINE void SpanStepsWithin(SpanContext_t &ctx, int32_t x0, int32_t x1) {
    auto size = [](int32_t step) { return step < 0 ? 0u - (uint32_t)step : (uint32_t)step; };
    uint64_t most = std::max({size(ctx.Hx), size(ctx.Hy), size(ctx.Hz)});
    ctx.Steps = ctx.Single & (x0 >= 0) & (x1 <= 65535) & (most * (uint64_t)(x1 - x0) < (1u << 25));
}

// The n spans of `rows` (n at most SPAN_ROWS), four pixels at a time.
void SpanRowsNarrow(const SpanContext_t &ctx, const Poly3DRows_t &rows, int n);

// One span four pixels at a time, the lane steps made for it: the wide
// drawer hands it the spans whose last group would reach past the buffers,
// TEX_HLineFast the short ones.
void SpanDrawNarrow(const SpanContext_t &ctx, int32_t x1, int32_t x2, int32_t y);

// The n spans of `rows` eight pixels at a time; Split for the quad path's
// rows (HalfRows, whose S holds second spans and whose row terms are in
// HalfRowTerms).
void SpanRowsWide(const SpanContext_t &ctx, Poly3DRows_t &rows, int n);
void SpanRowsWideSplit(const SpanContext_t &ctx, Poly3DRows_t &rows, int n);

// Whether the eight-pixel drawer hands the spans of opaque tiles to the
// one with AVX-512 (spans_512.cpp): 2 (the start) asks the processor once,
// 1 does (set it only where the processor has AVX-512 F, VL and BW), 0
// stays with AVX2. The pixels are the same; the tests run both.
extern uint16_t TEX_Span512;
bool Span512Ask();
inline bool Span512Now() {
    return TEX_Span512 == 1 || (TEX_Span512 == 2 && Span512Ask());
}

// SpanRowsWide and SpanRowsWideSplit with AVX-512, for a context whose
// tile is opaque (Opaque, with its lit copy).
void SpanRows512(const SpanContext_t &ctx, const Poly3DRows_t &rows, int n);
void SpanRows512Split(const SpanContext_t &ctx, const Poly3DRows_t &rows, int n);

#if FAST_X86
// The bytes of the lit copy `lit` at eight texel indexes, in the low eight
// bytes: one load and one byte insert a lane, the indexes taken from the
// register in pairs (loads of single entries would wait for a vector store
// to reach the cache).
__attribute__((target("avx2"))) FORCE_INLINE __m128i WideLitBytes(const uint8_t *lit,
                                                                  __m256i index) {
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
__attribute__((target("avx2"))) FORCE_INLINE __m256d WideRowTerm(const SpanContext_t &ctx,
                                                                 __m128i j) {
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
void TEX_HLineFast(const ENG3D_Setup_t *Setup, int x1, int x2, int y, int texture);

// POLY3D_Draw of the polygon whose plane setup is *Setup, through the fast
// span drawers: the same pixels as POLY3D_Draw with that setup in the
// globals.
void POLY3D_DrawFast(const Polygon2D_t *Polygon, const ENG3D_Setup_t *Setup);

// POLY3D_Triangle with the sides stepped row by row instead of divided
// afresh, its spans drawn as TEX_HLineFast draws them; the same spans and
// pixels.
void POLY3D_TriangleFast(const ENG3D_Setup_t *Setup, _2D p1, _2D p2, _2D p3, int8_t c);

// Whether POLY3D_DrawFast walks quads in the build for AVX-512 (the same
// instructions in more registers): 2 (the start) asks the processor once,
// 1 does (set it only where the processor has AVX-512 F, VL, BW and DQ), 0
// keeps to AVX2. The spans are the same; the tests run both.
extern uint16_t POLY3D_Quad512;

// ---------------------------------------------------------------------------
// Culling by bounds (viewcull.cpp)

// A block of an object's polygons: the box around their corners (centre C,
// half extents E, in World and in double), the runs of vertex indexes the
// corners use (VertexRun[FirstVertexRun] on), whether its box can hide it
// (finite) and whether it may be hidden beside the view as well as behind
// it (no polygon of more corners than near clipping takes).
struct CULL_Block_t {
    double C[3], E[3];
    int FirstVertexRun, VertexRuns;
    int Polygons; // how many polygons it holds
    bool Cullable, Sides;
};

// Consecutive indexes: polygons First to First + Count - 1, all of block
// Block (Run), or vertices First to First + Count - 1 (VertexRun).
struct CULL_Run_t {
    int First, Count, Block;
};

// The blocks of one object as its last W3D_UpdateObject left it (Placed
// and the arrays they were made from), kept from frame to frame: its
// polygons in runs in index order, each run within one block, and after
// CULL_TestBlocks which blocks the frame sees.
struct CULL_Object_t {
    uint64_t Placed;
    const Vertex_t *Vertex;
    const Polygon_t *Polygon;
    int VertexCount, PolygonCount;
    bool Usable;
    CULL_Block_t Whole; // the whole object's box
    double Extent[3];   // largest |World| coordinate along each axis
    int BlockCount, RunCount;
    CULL_Block_t *Block;
    CULL_Run_t *Run, *VertexRun;
    // Each polygon's corners four to a polygon, -1 first for one not of
    // four: the quads' lists packed together for the pass over the codes.
    int32_t *Quad;
    // Per polygon: how many quads from it on, at most 16, lie in its run
    // with each corner one past the same corner of the quad before (a row
    // of a grid), 0 for a polygon not of four corners.
    uint8_t *Strip;
    // The sums of the first corners (x, y, z and how many) of the first
    // and of the last quarter of the polygons, for ENG3D_Reversed.
    double QuarterSum[2][4];
    uint8_t *Visible; // per block: seen this frame (when any block is)
    int VisibleCount;
    int HiddenBlocks, HiddenPolygons; // this frame's, for the counters
    double Eps;                       // this frame's margin unit
    int BlockCapacity, RunCapacity, VertexRunCapacity, VisibleCapacity, QuadCapacity;
    int StripCapacity;
};

// Takes the view of the frame about to be drawn: the camera matrix, the
// near plane, the focal distance, the screen centre and the view rectangle.
void CULL_BeginFrame(const Matrix_t matrix);

// The blocks of Object, made afresh when it was updated since they were
// made; null for an object that is not culled (never updated, of more
// vertices than can be coded, with a corner outside its vertices or a
// World coordinate that is not finite).
CULL_Object_t *CULL_Find(const Object_t *Object);

// Marks each block of Blocks seen or hidden in this frame's view (after
// CULL_BeginFrame) and returns how many are seen: 0 when the object's own
// box is hidden. A hidden block's polygons would all be passed over by
// their corners' codes (see the argument at the top of viewcull.cpp).
int CULL_TestBlocks(CULL_Object_t *Blocks);

// Whether the whole object's box is hidden in this frame's view.
bool CULL_WholeHidden(const CULL_Object_t *Blocks);

// Groups of consecutive objects of World (16 a group) with the box around
// their boxes, kept while each member's Placed stays: CULL_BeginWorld
// (after CULL_BeginFrame) makes those whose members were placed anew, and
// CULL_GroupHidden tells whether object `index` lies in a group wholly out
// of view, counting the group's blocks and polygons as out of view the
// first time it tells so in a frame. A group with a member that is not
// culled is never hidden.
// CULL_GroupRest gives how many objects follow `index` in its group in
// drawing order (forward, or with `reversed` backward), so that a frame
// passes over a hidden group in one step. CULL_Largest gives the index of
// World's object of the most polygons (the first of equals), -1 where none
// has any: as the last CULL_BeginWorld of World found it, or, when that
// was another world, searched afresh.
void CULL_BeginWorld(const World_t *World);
bool CULL_GroupHidden(const World_t *World, int index);
int CULL_GroupRest(const World_t *World, int index, bool reversed);
int CULL_Largest(const World_t *World);

// Whether box b cannot give any polygon of its block a pixel in this
// frame's view; eps is the object's margin unit (CULL_Object_t::Eps).
bool CULL_Hidden(const CULL_Block_t &b, double eps);
