// geometry.h: the fast renderer's geometry: alignment and coding of the
// vertices, plane setup, clipping and culling by bounds.
#pragma once

#include <cmath>

#include "render/fast/fast_shared.h"

// ---------------------------------------------------------------------------
// Vertices (vertices.cpp): alignment and coding, once per vertex and frame

// TR_AlignObject with the same results, faster: a texture point that is
// bit for bit the corner it was anchored on takes that corner's result.
void FAST_AlignObject(Object_t &Object, const Matrix_t matrix);

// The two halves of FAST_AlignObject: every vertex, then the texture
// points of the polygons first to first + count - 1, once the vertices are
// aligned (a point on its corner takes the corner's result).
void FAST_AlignVertices(Object_t &Object, const Matrix_t matrix);
void FAST_AlignTexturePoints(Object_t &Object, const Matrix_t matrix, int first, int count);

// One texture point of the fast alignment: a point whose World is bit for
// bit that of the corner it was anchored on (compared as 8 + 4 bytes) takes
// the corner's Aligned, which the same product of the same bits gives; any
// other point its own product. The corner must be aligned already.
inline void FAST_AlignTexturePoint(Vertex_t &point, const Vertex_t &corner, const Matrix_t matrix) {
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
// in front, for FAST_ClipCase(s), FAST_ClipFromCorners and
// FAST_FlatFromCorners, which then answer for this object until the next
// call. Call after the alignment, once per object and frame. Returns 0 (and
// nothing is kept) for an object too large.
uint16_t FAST_CodeVertices(Object_t *Object);

// FAST_CodeVertices a run at a time, for an object culled by blocks (at
// most VERTCULL_MAX vertices): FAST_BeginCoding makes the codes answer for
// Object, and FAST_AlignAndCodeRun aligns vertices first to first + count
// - 1 (as FAST_AlignVertices does) and codes them. Only polygons whose
// corners all lie in runs coded since may then be asked about.
void FAST_BeginCoding(Object_t *Object);
void FAST_AlignAndCodeRun(Object_t *Object, const Matrix_t matrix, int first, int count);

// The clip case of a polygon through the fast pipeline, told from the codes of
// its corners (FAST_CodeVertices): nothing to draw; wholly in front and
// inside the view rectangle; wholly in front, to be clipped to the view
// rectangle; or to be clipped against the near plane first (also for an
// object whose vertices are not coded).
enum { FAST_CLIP_CULLED, FAST_CLIP_INSIDE, FAST_CLIP_FRONT, FAST_CLIP_NEAR };
int FAST_ClipCase(Polygon_t *Polygon, Object_t *Object);
// FAST_ClipCase of the polygons first to first + count - 1 of Object, into
// Cases[0] to Cases[count - 1].
void FAST_ClipCases(Object_t *Object, int first, int count, uint8_t *Cases);

// For a polygon in the clip case FAST_CLIP_INSIDE: sets Clip's points to what
// CLIP_Z, M3D_Project and CLIP_Polygon make of it, from its coded corners.
void FAST_ClipFromCorners(Polygon_t *Polygon, Polygon2D_t *Clip);

// For a polygon wholly in front of the near plane: sets Flat to what
// CLIP_Z and M3D_ProjectWide would make of it, from the coded corners, and
// returns 1; otherwise returns 0 and leaves Flat alone.
uint16_t FAST_FlatFromCorners(Polygon_t *Polygon, Object_t *Object, WidePolygon2D_t *Flat);

// Objects of more vertices than this are not coded: their polygons take the
// clip case FAST_CLIP_NEAR.
#define VERTCULL_MAX (1 << 20)
// Code bit of a vertex behind the near plane (the outcode bits lie below).
#define VERTCULL_BEHIND 16

// Each coded vertex's screen point in 32 bits (VertexWide) and in 16
// (VertexPoint, its low bits: what a polygon wholly inside the view takes),
// and its code as a word: the code in bits 0 to 4 and its complement in
// bits 5 to 9, so that the OR of the words of a polygon's corners holds
// both the OR of their codes (any) and the complement of their AND (all).
// The outcodes are the 32-bit points'. CodedObject is the object they
// answer for. VertexWord has room for 16 words past the last vertex, which
// a strip of quads may read (and drop).
extern Wide2D_t VertexWide[VERTCULL_MAX];
extern _2D VertexPoint[VERTCULL_MAX];
extern uint16_t VertexWord[VERTCULL_MAX + 16];
extern const Object_t *CodedObject;
// The clip case of a polygon of at most CPOLY_MAXCOUNT corners, by the OR of
// its corners' words.
extern uint8_t ClipCaseTable[1024];

inline int FAST_CodedAll(int word) {
    return ~(word >> 5) & 31;
}

// OR of the words of the polygon's corners.
inline int FAST_CodedCorners(const Polygon_t *Polygon) {
    int word = 0;
    for (int i = 0; i < Polygon->Count; i++) word |= VertexWord[Polygon->Vertex[i]];
    return word;
}

// The clip case of a coded polygon of the four corners given (the terrain's quads).
inline int FAST_CodedQuadCase(const int *corner) {
    int w0 = VertexWord[corner[0]], w1 = VertexWord[corner[1]];
    int w2 = VertexWord[corner[2]], w3 = VertexWord[corner[3]];
    return ClipCaseTable[(w0 | w1) | (w2 | w3)];
}

// The clip case of a coded polygon.
inline int FAST_CodedCase(const Polygon_t *Polygon) {
    int n = Polygon->Count;
    if (n <= 0) return FAST_CLIP_CULLED;
    if (n == 4) return FAST_CodedQuadCase(Polygon->Vertex);
    int word = FAST_CodedCorners(Polygon);
    if (n > CPOLY_MAXCOUNT)
        return FAST_CodedAll(word) & VERTCULL_BEHIND ? FAST_CLIP_CULLED : FAST_CLIP_NEAR;
    return ClipCaseTable[word];
}

// ---------------------------------------------------------------------------
// Polygon setup (setup.cpp)

// FAST_ClipCases of the polygons first to first + count - 1 in one pass
// over them, keeping only the polygons that neither their clip case nor
// their facing passes over: a polygon of at least three corners whose D
// (ENG3D_PlaneD of its first three corners) is below 0 or 0 is passed over
// too. The texture points of the polygons kept are aligned as
// FAST_AlignTexturePoints aligns them; those of the polygons passed over
// keep what they held (nothing reads them). A kept polygon's index goes into Which, its
// clip case into Cases and its plane into Planes (for one of fewer corners,
// whose plane is not formed, a NaN D), in order (each array of count
// entries). Returns how many were kept. Quads, where given, holds every
// polygon's corners as its own list holds them, four to a polygon, or -1
// first for one of another count (FAST_CullObject_t::Quad); Strips, only with
// Quads, the strips of quads among them (FAST_CullObject_t::Strip), whose
// cases are then told several at a time.
int FAST_AlignAndFacing(Object_t *Object, const Matrix_t matrix, int first, int count, int *Which,
                        uint8_t *Cases, ENG3D_Plane_t *Planes, const int32_t *Quads = nullptr,
                        const uint8_t *Strips = nullptr);

// The first half of ENG3D_SetPlane into *Out: D and, for a polygon facing
// the eye, A, B and C, as ENG3D_SetPlane forms them. Returns 1 when the
// polygon is to be drawn (facing the eye, with area: neither backface nor
// edgeon would be set), 0 otherwise.
uint16_t FAST_SetFacing(Polygon_t *Polygon, Object_t *Object, FAST_Setup_t *Out);

// FAST_SetFacing for a polygon whose plane, as FAST_AlignAndFacing gives
// it, is *Plane (D neither below 0 nor 0): the same plane and result,
// without forming the plane again. A polygon of fewer than three corners,
// whose plane is not formed there, takes FAST_SetFacing itself. A normal
// whose square is above NoPlaneBelow (FAST_CullObject_t::NoPlaneBelow) is
// not tested for collinear corners.
uint16_t FAST_SetFacingFrom(Polygon_t *Polygon, Object_t *Object, const ENG3D_Plane_t *Plane,
                            FAST_Setup_t *Out, double NoPlaneBelow = INFINITY);

// The second half into *Out: the texture vectors and the light level, as
// ENG3D_SetPlane forms them. Only needed for a polygon that is drawn.
void FAST_SetTexturing(Polygon_t *Polygon, Object_t *Object, FAST_Setup_t *Out);

// FAST_SetTexturing of count polygons of Object into *Out[0] to
// *Out[count - 1], four at a time where the processor has AVX: the same
// texture vectors and light levels.
void FAST_SetTexturingMany(Polygon_t *const *Polygons, Object_t *Object, FAST_Setup_t *const *Out,
                           int count);

// ---------------------------------------------------------------------------
// Clipping paths (clip.cpp; the choice among them in frame.cpp)

// For a polygon in clip case `clipCase` (not FAST_CLIP_CULLED) whose facing is set up:
// its screen polygon into Clip, through the corners where the clip case allows
// it, else near clipping, projection and view clipping. Returns 1 when
// Clip has points.
uint16_t FAST_ClipByCase(Polygon_t *Polygon, Object_t *Object, int clipCase, Polygon2D_t *Clip);

// FAST_ClipByCase for a polygon of a coded object (FAST_CodeVertices) of
// at most CPOLY_MAXCOUNT corners in clip case FAST_CLIP_FRONT or
// FAST_CLIP_NEAR: its screen points from the coded corners and, where it
// crosses the near plane, the crossings projected; then clipped to the
// view with the points' outcodes known.
uint16_t FAST_ClipCoded(Polygon_t *Polygon, Object_t *Object, int clipCase, Polygon2D_t *Clip);

// CLIP_Z with a short path for a polygon wholly in front of the near plane
// or wholly behind it; the same result.
void FAST_ClipZ(Polygon_t *Polygon, Object_t *Object, CPolygon_t *ZClipped);

// CLIP_PolygonWide and CLIP_Polygon with a short path for a polygon wholly
// inside the view rectangle or wholly beyond one of its sides; the same
// result.
void FAST_ClipPolygonWide(const WidePolygon2D_t *Polygon, Polygon2D_t *Clipped);
void FAST_ClipPolygon(Polygon2D_t *Polygon, Polygon2D_t *Clipped);

// Sides of the view rectangle that a screen point lies beyond, as bits:
// 1 left, 2 right, 4 top, 8 bottom.
inline int FAST_Outcode(Wide2D_t p) {
    return (p.x < TopLeft.x ? 1 : 0) | (p.x > DownRight.x ? 2 : 0) | (p.y < TopLeft.y ? 4 : 0) |
           (p.y > DownRight.y ? 8 : 0);
}

// 1 when CLIP_Polygon empties every polygon whose points' outcodes OR to
// `any` and AND to `all`: wholly beyond the left side, or beyond a later
// side while inside every earlier one.
inline uint16_t FAST_OutcodesEmpty(int any, int all) {
    return (all & 1) || ((all & 2) && !(any & 1)) || ((all & 4) && !(any & 3)) ||
           ((all & 8) && !(any & 7));
}

// ---------------------------------------------------------------------------
// Culling by bounds (viewcull.cpp)

// A block of an object's polygons: the box around their corners (centre C,
// half extents E, in World and in double), the runs of vertex indexes the
// corners use (VertexRun[FirstVertexRun] on), whether its box can hide it
// (finite) and whether it may be hidden beside the view as well as behind
// it (no polygon of more corners than near clipping takes).
struct FAST_CullBlock_t {
    double C[3], E[3];
    int FirstVertexRun, VertexRuns;
    int Polygons; // how many polygons it holds
    bool Cullable, Sides;
};

// Consecutive indexes: polygons First to First + Count - 1, all of block
// Block (Run), or vertices First to First + Count - 1 (VertexRun).
struct FAST_CullRun_t {
    int First, Count, Block;
};

// The blocks of one object as its last W3D_UpdateObject left it (Placed
// and the arrays they were made from), kept from frame to frame: its
// polygons in runs in index order, each run within one block, and after
// FAST_CullTestBlocks which blocks the frame sees.
struct FAST_CullObject_t {
    uint64_t Placed;
    const Vertex_t *Vertex;
    const Polygon_t *Polygon;
    int VertexCount, PolygonCount;
    bool Usable;
    FAST_CullBlock_t Whole; // the whole object's box
    double Extent[3];       // largest |World| coordinate along each axis
    int BlockCount, RunCount;
    FAST_CullBlock_t *Block;
    FAST_CullRun_t *Run, *VertexRun;
    // Each polygon's corners four to a polygon, -1 first for one not of
    // four: the quads' lists packed together for the pass over the codes.
    int32_t *Quad;
    // Per polygon: how many quads from it on, at most 16, lie in its run
    // with each corner one past the same corner of the quad before (a row
    // of a grid), 0 for a polygon not of four corners.
    uint8_t *Strip;
    // The sums of the first corners (x, y, z and how many) of the first
    // and of the last quarter of the polygons, for FAST_ChooseReversed.
    double QuarterSum[2][4];
    uint8_t *Visible; // per block: seen this frame (when any block is)
    int VisibleCount;
    int HiddenBlocks, HiddenPolygons; // this frame's, for the counters
    double Eps;                       // this frame's margin unit
    // The largest |q1 - q0|^2 + |q2 - q0|^2 of a polygon's first three
    // corners' World, and this frame's square of a normal at or below which
    // ENG3D_NoPlane may find no plane for a polygon (infinite where unsure).
    double EdgeSquares, NoPlaneBelow;
    int BlockCapacity, RunCapacity, VertexRunCapacity, VisibleCapacity, QuadCapacity;
    int StripCapacity;
};

// Takes the view of the frame about to be drawn: the camera matrix, the
// near plane, the focal distance, the screen centre and the view rectangle.
void FAST_CullBeginFrame(const Matrix_t matrix);

// The blocks of Object, made afresh when it was updated since they were
// made; null for an object that is not culled (never updated, of more
// vertices than can be coded, with a corner outside its vertices or a
// World coordinate that is not finite).
FAST_CullObject_t *FAST_CullFind(const Object_t *Object);

// Marks each block of Blocks seen or hidden in this frame's view (after
// FAST_CullBeginFrame) and returns how many are seen: 0 when the object's own
// box is hidden. A hidden block's polygons would all be passed over by
// their corners' codes (see the argument at the top of viewcull.cpp).
int FAST_CullTestBlocks(FAST_CullObject_t *Blocks);

// Whether the whole object's box is hidden in this frame's view.
bool FAST_CullWholeHidden(const FAST_CullObject_t *Blocks);

// Groups of consecutive objects of World (16 a group) with the box around
// their boxes, kept while each member's Placed stays: FAST_CullBeginWorld
// (after FAST_CullBeginFrame) makes those whose members were placed anew, and
// FAST_CullGroupHidden tells whether object `index` lies in a group wholly out
// of view, counting the group's blocks and polygons as out of view the
// first time it tells so in a frame. A group with a member that is not
// culled is never hidden.
// FAST_CullGroupRest gives how many objects follow `index` in its group in
// drawing order (forward, or with `reversed` backward), so that a frame
// passes over a hidden group in one step. FAST_CullLargest gives the index of
// World's object of the most polygons (the first of equals), -1 where none
// has any: as the last FAST_CullBeginWorld of World found it, or, when that
// was another world, searched afresh.
void FAST_CullBeginWorld(const World_t *World);
bool FAST_CullGroupHidden(const World_t *World, int index);
int FAST_CullGroupRest(const World_t *World, int index, bool reversed);
int FAST_CullLargest(const World_t *World);

// Whether box b cannot give any polygon of its block a pixel in this
// frame's view; eps is the object's margin unit (FAST_CullObject_t::Eps).
bool FAST_CullHidden(const FAST_CullBlock_t &b, double eps);
