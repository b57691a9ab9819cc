// eng3d.h: the engine core: start, the per-frame pipeline, stop, and the
// plane setup of the polygon being drawn.
#pragma once

#include <cstdint>

#include "math/defs2d.h"
#include "math/defs3d.h"
#include "render/clipping.h"
#include "world/world3d.h"

// View rectangle, boundaries included. A DownRight component still 0 at
// engine start becomes the mode's resolution.
extern _2D TopLeft, DownRight;
// Screen point of the line of sight: the centre of the view rectangle.
extern _2D Origin;
// World holds the unit light direction, compared with camera-space normals.
extern Vertex_t LightSource;

// The current polygon, as ENG3D_SetPlane leaves it for the span renderer:
// its plane A*x + B*y + C*z + D = 0 in camera space, its texture vectors and
// its light level (1 to 32).
extern float A, B, C, D;
extern __3D O, H, V;
extern uint16_t light;
// 1 when the current polygon faces away from the eye (D < 0).
extern uint16_t backface;
// 1 when the current polygon covers no area on the screen: its first three
// vertices are collinear or its plane passes through the eye (D = 0).
extern uint16_t edgeon;
// Light level of a face lit edge-on.
extern uint16_t AmbientLight;

// Brings the engine up: angle tables, mouse, mode 13h, view rectangle,
// texture set, palette, light direction. Always returns 1; ENG3D_Ready tells
// whether the start succeeded.
uint16_t ENG3D_Start(const char *TextureFile, const char *LightFile);

// ENG3D_Start in another display mode (a VBE mode of 100h and above, as
// VID_Init takes it); the benchmark renders larger frames with it.
uint16_t ENG3D_StartMode(int Mode, const char *TextureFile, const char *LightFile);

// 1 once ENG3D_Start has set the mode and loaded the depth buffer and the
// textures, 0 before it and after a failed start.
uint16_t ENG3D_Ready();

// After a failed start: one line naming the file and the fault, without a
// newline, for the program to print once the display is back in text mode.
// An empty string otherwise.
const char *ENG3D_Error();

// Renders World as seen from View into SCREENBUFFER; does nothing when the
// engine is not ready.
void ENG3D_DisplayView(World_t *World, View_t *View);

// Releases the textures and the depth buffer and returns to text mode.
// Always returns 1.
uint16_t ENG3D_End();

// Sets the plane, backface, edgeon, the texture vectors and the light level
// of Polygon from the Aligned coordinates of Object's vertices and of the
// polygon's texture reference points.
void ENG3D_SetPlane(Polygon_t *Polygon, Object_t *Object);

// Which pipeline ENG3D_DisplayView runs: 1 (the default) the fast one, 0 the
// straightforward one, which stays as the reference. Both draw the same
// frame to the byte.
extern uint16_t ENG3D_FastPath;

// D = -(A x1 + B y1 + C z1) of the plane through q0, q1, q2, the eye's side
// of it, formed in double and stored as float, as ENG3D_SetPlane forms it
// from a polygon's first three corners: all a back face needs.
inline float ENG3D_PlaneD(const _3D &q0, const _3D &q1, const _3D &q2) {
    double x1 = q0.x, y1 = q0.y, z1 = q0.z;
    double x2 = q1.x, y2 = q1.y, z2 = q1.z;
    double x3 = q2.x, y3 = q2.y, z3 = q2.z;
    return (float)(-x1 * (y2 * z3 - y3 * z2) - x2 * (y3 * z1 - y1 * z3) - x3 * (y1 * z2 - y2 * z1));
}

// A polygon's plane A x + B y + C z + D = 0, as ENG3D_SetPlane forms it.
struct ENG3D_Plane_t {
    float A, B, C, D;
};

// The normal (A, B, C) = (q1 - q0) x (q2 - q0) of the plane through q0, q1,
// q2 into Plane, each component formed in double and stored as float, as
// ENG3D_SetPlane forms it.
inline void ENG3D_PlaneNormal(const _3D &q0, const _3D &q1, const _3D &q2, ENG3D_Plane_t &Plane) {
    double x1 = q0.x, y1 = q0.y, z1 = q0.z;
    double x2 = q1.x, y2 = q1.y, z2 = q1.z;
    double x3 = q2.x, y3 = q2.y, z3 = q2.z;
    Plane.A = (float)(y1 * (z2 - z3) + y2 * (z3 - z1) + y3 * (z1 - z2));
    Plane.B = (float)(z1 * (x2 - x3) + z2 * (x3 - x1) + z3 * (x1 - x2));
    Plane.C = (float)(x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2));
}

// The first half of ENG3D_SetPlane, for the fast pipeline: sets D and
// backface and, for a polygon facing the eye, A, B, C and edgeon, as
// ENG3D_SetPlane would. Returns 1 when the polygon is to be drawn (facing
// the eye, with area), 0 otherwise.
uint16_t ENG3D_SetFacing(Polygon_t *Polygon, Object_t *Object);

// ENG3D_SetFacing for a polygon whose plane, as ENG3D_AlignAndFacing gives
// it, is *Plane (D neither below 0 nor 0): the same globals and result,
// without forming the plane again. A polygon of fewer than three corners,
// whose plane is not formed there, takes ENG3D_SetFacing itself.
uint16_t ENG3D_SetFacingFrom(Polygon_t *Polygon, Object_t *Object, const ENG3D_Plane_t *Plane);

// The camera matrix of View: moved by the negated position, then turned by
// the negated angles truncated toward zero.
void ENG3D_CameraMatrix(View_t *View, Matrix_t matrix);

// Carries every object of World into camera space with the camera matrix
// of View, through the fast alignment when fast is 1.
void ENG3D_AlignWorld(World_t *World, View_t *View, uint16_t fast);

// Polygons the fast pipeline takes together: their texture points aligned
// and their roads told in one pass over the block, then set up, then drawn.
#define ENG3D_BLOCK 256

// Tests every vertex of Object against the near plane and projects the ones
// in front, for ENG3D_Culled, ENG3D_Road(s), ENG3D_ClipFromCorners and
// ENG3D_FlatFromCorners, which then answer for this object until the next
// call. Call after the alignment, once per
// object and frame. Returns 0 (and nothing is kept) for an object too large.
uint16_t ENG3D_CodeVertices(Object_t *Object);

// 1 when near clipping, projection and view clipping of Polygon would leave
// nothing, told from the codes of its corners; 0 when they may not (or the
// object's vertices are not coded).
uint16_t ENG3D_Culled(Polygon_t *Polygon, Object_t *Object);

// The road of a polygon through the fast pipeline, told from the codes of
// its corners (ENG3D_CodeVertices): nothing to draw; wholly in front and
// inside the view rectangle; wholly in front, to be clipped to the view
// rectangle; or to be clipped against the near plane first (also for an
// object whose vertices are not coded).
enum { ENG3D_ROAD_CULLED, ENG3D_ROAD_INSIDE, ENG3D_ROAD_FRONT, ENG3D_ROAD_CLIP };
int ENG3D_Road(Polygon_t *Polygon, Object_t *Object);
// ENG3D_Road of the polygons first to first + count - 1 of Object, into
// Roads[0] to Roads[count - 1].
void ENG3D_Roads(Object_t *Object, int first, int count, uint8_t *Roads);
// TR_AlignTexturePointsFast and ENG3D_Roads of the same polygons in one pass
// over them, with the same results, keeping only the polygons not passed
// over: their indexes into Which and their roads into Roads, in order (each
// array of count entries). Returns how many were kept.
int ENG3D_AlignAndRoads(Object_t *Object, const Matrix_t matrix, int first, int count, int *Which,
                        uint8_t *Roads);

// ENG3D_AlignAndRoads keeping, of the polygons it keeps, only those that
// ENG3D_SetFacing may draw: a polygon of at least three corners whose D
// (ENG3D_PlaneD of its first three corners) is below 0 or 0 is passed over
// too. The plane of a kept polygon goes into Planes beside its index and
// road (for one of fewer corners, whose plane is not formed, a NaN D).
int ENG3D_AlignAndFacing(Object_t *Object, const Matrix_t matrix, int first, int count, int *Which,
                         uint8_t *Roads, ENG3D_Plane_t *Planes);

// For a polygon on the road ENG3D_ROAD_INSIDE: sets Clip's points to what
// CLIP_Z, M3D_Project and CLIP_Polygon make of it, from its coded corners.
void ENG3D_ClipFromCorners(Polygon_t *Polygon, Polygon2D_t *Clip);

// For a polygon wholly in front of the near plane: sets Flat to what
// CLIP_Z and M3D_Project would make of it, from the coded corners, and
// returns 1; otherwise returns 0 and leaves Flat alone.
uint16_t ENG3D_FlatFromCorners(Polygon_t *Polygon, Object_t *Object, Polygon2D_t *Flat);

// For a polygon on `road` (not ENG3D_ROAD_CULLED) whose facing is set up:
// its screen polygon into Clip, through the corners where the road allows
// it, else near clipping, projection and view clipping. Returns 1 when
// Clip has points.
uint16_t ENG3D_ClipOnRoad(Polygon_t *Polygon, Object_t *Object, int road, Polygon2D_t *Clip);

// A polygon set up and clipped, waiting to be drawn: what the span
// renderer takes from the plane setup, and its screen polygon.
struct ENG3D_Drawn_t {
    float A, B, C, D;
    __3D O, H, V;
    uint16_t light;
    Polygon2D_t Clip;
};

// Whether the fast frame draws World from its last polygon to its first
// (with TEX_Reversed), once its vertices are in camera space: where the
// first quarter of the largest object's polygons lies farther from the eye
// than its last quarter (on average, by the first corners of some of
// them), its polygons come roughly from far to near, and drawn the other
// way more of their pixels are hidden by those already drawn. Never while
// spans are traced, whose order would change.
bool ENG3D_Reversed(const World_t *World);

// The k-th of n things in drawing order: k itself, or in a reversed frame
// n - 1 - k.
inline int ENG3D_InTurn(int k, int n, bool reversed) {
    return reversed ? n - 1 - k : k;
}

// Keeps the plane setup's globals in *Out.
void ENG3D_KeepPlane(ENG3D_Drawn_t *Out);

// Draws a kept polygon with its plane setup back in the globals, where the
// span renderer reads it.
void ENG3D_DrawKept(ENG3D_Drawn_t *In);

// The second half: the texture vectors and the light level, as
// ENG3D_SetPlane sets them. Only needed for a polygon that is drawn.
void ENG3D_SetTexturing(Polygon_t *Polygon, Object_t *Object);
