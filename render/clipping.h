// clipping.h: projection onto the screen and clipping to the view rectangle.
#pragma once

#include <cstdint>

#include "math/arith.h"
#include "math/defs2d.h"
#include "render/zclip3d.h"

// Corners a screen polygon can hold.
#define POLY2D_MAXCOUNT 20

// A polygon on the screen, in pixels, with the texture to draw it with.
struct Polygon2D_t {
    _2D Points[POLY2D_MAXCOUNT];
    int32_t PointsCount; // valid entries in Points
    int32_t Texture;     // texture number; set by the caller, not by clipping
};

// A projected point before view clipping, in 32 bits: a point far beyond
// the screen (a corner near the eye and far to the side) keeps its side
// instead of wrapping around 16 bits into the view.
struct Wide2D_t {
    int32_t x, y;
};

// A projected polygon before view clipping; only what the clipping leaves
// inside the view rectangle goes into a Polygon2D_t.
struct WidePolygon2D_t {
    Wide2D_t Points[POLY2D_MAXCOUNT];
    int32_t PointsCount; // valid entries in Points
};

// Distance from the eye to the projection plane, in pixels.
extern uint16_t Focal_Distance;

// The intermediate polygon between clipping passes (private to the clipping).
extern WidePolygon2D_t TmpPoly;

inline Wide2D_t CLIP_Widen(_2D p) {
    return {p.x, p.y};
}

// Polygon's points in 32 bits into Wide (none for a count beyond the
// capacity, which no record holds).
inline void CLIP_WidenPolygon(const Polygon2D_t *Polygon, WidePolygon2D_t *Wide) {
    Wide->PointsCount = Polygon->PointsCount > POLY2D_MAXCOUNT ? 0 : Polygon->PointsCount;
    for (int i = 0; i < Wide->PointsCount; i++) Wide->Points[i] = CLIP_Widen(Polygon->Points[i]);
}

// The low 16 bits of each coordinate; exact for a point inside the view.
inline _2D CLIP_Narrow(Wide2D_t p) {
    _2D q;
    q.x = ARITH_Low16(p.x);
    q.y = ARITH_Low16(p.y);
    return q;
}

// One point as M3D_Project projects it around origin: F x / z + origin.x
// and F y / z + origin.y, truncated toward zero (INT32_MIN beyond 32 bits),
// the product formed before the division (the order fixes the rounding); a
// z of exactly 0 would divide by zero and is taken as 1.
inline Wide2D_t M3D_ProjectWidePoint(_3D v, int focaldistance, _2D origin) {
    if (v.z == 0.0f) v.z = 1.0f;
    double px = (double)focaldistance * v.x / v.z + origin.x;
    double py = (double)focaldistance * v.y / v.z + origin.y;
    return {ARITH_Trunc(px), ARITH_Trunc(py)};
}

// The same point kept in 16 bits.
inline _2D M3D_ProjectPoint(_3D v, int focaldistance, _2D origin) {
    return CLIP_Narrow(M3D_ProjectWidePoint(v, focaldistance, origin));
}

// Projects Polygon's vertices onto the screen around Origin into Clipped's
// points; a vertex with z exactly 0 is first set to z = 1 in Polygon.
// M3D_Project keeps each coordinate's low 16 bits and leaves
// Clipped->Texture alone; M3D_ProjectWide keeps 32 bits, for
// CLIP_PolygonWide. Defined in math/project.cpp.
void M3D_Project(CPolygon_t *Polygon, Polygon2D_t *Clipped, int focaldistance);
void M3D_ProjectWide(CPolygon_t *Polygon, WidePolygon2D_t *Clipped, int focaldistance);

// Replaces Clipped's points with Polygon clipped to the view rectangle
// TopLeft..DownRight, boundaries included, in the passes left, right, top,
// bottom, computed in 32 bits. An outline that would need more than
// POLY2D_MAXCOUNT corners is refused (no points). Polygon and Clipped must
// be different records. Every point of the result lies inside the view
// rectangle, so its 16 bits hold it.
void CLIP_PolygonWide(const WidePolygon2D_t *Polygon, Polygon2D_t *Clipped);

// CLIP_PolygonWide of a polygon already in 16 bits.
void CLIP_Polygon(Polygon2D_t *Polygon, Polygon2D_t *Clipped);

// One edge from V1 to V2 against one side of the view rectangle: appends
// nothing, the crossing point, V2, or both. Called by the clipping only.
void CLIP_Left(WidePolygon2D_t *Polygon, Wide2D_t V1, Wide2D_t V2);
void CLIP_Right(WidePolygon2D_t *Polygon, Wide2D_t V1, Wide2D_t V2);
void CLIP_Top(WidePolygon2D_t *Polygon, Wide2D_t V1, Wide2D_t V2);
void CLIP_Bottom(WidePolygon2D_t *Polygon, Wide2D_t V1, Wide2D_t V2);

// The four sides, in the order of CLIP_Polygon's passes.
enum CLIP_Side { CLIP_SIDE_LEFT, CLIP_SIDE_RIGHT, CLIP_SIDE_TOP, CLIP_SIDE_BOTTOM };

// The steps of one edge, shared by CLIP_Polygon's passes and the fast
// clipper (render/fast/clip.cpp) so that both compute the same points.

// Slope dy/dx of the edge; only called when dx is not 0. The differences
// of 32-bit ends are exact in double.
inline double CLIP_Slope(Wide2D_t V1, Wide2D_t V2) {
    return ((double)V2.y - V1.y) / ((double)V2.x - V1.x);
}

// Crossing with the vertical line x = side (the ends' x differ); its y
// lies between the ends' y.
inline Wide2D_t CLIP_AtX(Wide2D_t V1, Wide2D_t V2, int16_t side) {
    double m = CLIP_Slope(V1, V2);
    return {side, ARITH_Trunc(m * ((double)side - V1.x) + V1.y)};
}

// Crossing with the horizontal line y = side (the ends' y differ); a
// vertical edge crosses at its own x, with no division.
inline Wide2D_t CLIP_AtY(Wide2D_t V1, Wide2D_t V2, int16_t side) {
    if (V2.x == V1.x) return {V1.x, side};
    double m = CLIP_Slope(V1, V2);
    return {ARITH_Trunc(((double)side - V1.y) / m + V1.x), side};
}

// Appends one point. A full polygon is marked by a count beyond the
// capacity, which the passes turn into a refusal.
inline void CLIP_Append(WidePolygon2D_t *Polygon, Wide2D_t Point) {
    if (Polygon->PointsCount >= POLY2D_MAXCOUNT) {
        Polygon->PointsCount = POLY2D_MAXCOUNT + 1;
        return;
    }
    Polygon->Points[Polygon->PointsCount++] = Point;
}
