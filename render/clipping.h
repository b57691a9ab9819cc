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

// Distance from the eye to the projection plane, in pixels.
extern uint16_t Focal_Distance;

// The intermediate polygon between clipping passes (private to CLIP_Polygon).
extern Polygon2D_t TmpPoly;

// One point as M3D_Project projects it around origin: F x / z + origin.x
// and F y / z + origin.y, truncated toward zero and kept in 16 bits, the
// product formed before the division (the order fixes the rounding); a z
// of exactly 0 would divide by zero and is taken as 1.
inline _2D M3D_ProjectPoint(_3D v, int focaldistance, _2D origin) {
    if (v.z == 0.0f) v.z = 1.0f;
    double px = (double)focaldistance * v.x / v.z + origin.x;
    double py = (double)focaldistance * v.y / v.z + origin.y;
    _2D p;
    p.x = ARITH_Low16(ARITH_Trunc(px));
    p.y = ARITH_Low16(ARITH_Trunc(py));
    return p;
}

// Projects Polygon's vertices onto the screen around Origin into Clipped's
// points; a vertex with z exactly 0 is first set to z = 1 in Polygon.
// Leaves Clipped->Texture alone. Defined in math/project.cpp.
void M3D_Project(CPolygon_t *Polygon, Polygon2D_t *Clipped, int focaldistance);

// Replaces Clipped's points with Polygon clipped to the view rectangle
// TopLeft..DownRight, boundaries included, in the passes left, right, top,
// bottom. An outline that would need more than POLY2D_MAXCOUNT corners is
// refused (no points). Polygon and Clipped must be different records and
// neither may be TmpPoly.
void CLIP_Polygon(Polygon2D_t *Polygon, Polygon2D_t *Clipped);

// One edge from V1 to V2 against one side of the view rectangle: appends
// nothing, the crossing point, V2, or both. Called by CLIP_Polygon only.
void CLIP_Left(Polygon2D_t *Polygon, _2D V1, _2D V2);
void CLIP_Right(Polygon2D_t *Polygon, _2D V1, _2D V2);
void CLIP_Top(Polygon2D_t *Polygon, _2D V1, _2D V2);
void CLIP_Bottom(Polygon2D_t *Polygon, _2D V1, _2D V2);

// The four sides, in the order of CLIP_Polygon's passes.
enum CLIP_Side { CLIP_SIDE_LEFT, CLIP_SIDE_RIGHT, CLIP_SIDE_TOP, CLIP_SIDE_BOTTOM };

// The steps of one edge, shared by CLIP_Polygon's passes and the fast
// clipper (render/fast/clip.cpp) so that both compute the same points.

// Slope dy/dx of the edge; only called when dx is not 0.
inline double CLIP_Slope(_2D V1, _2D V2) {
    return (double)(V2.y - V1.y) / (double)(V2.x - V1.x);
}

// Crossing with the vertical line x = side (the ends' x differ).
inline _2D CLIP_AtX(_2D V1, _2D V2, int16_t side) {
    double m = CLIP_Slope(V1, V2);
    _2D I;
    I.x = side;
    I.y = ARITH_Low16(ARITH_Trunc(m * (side - V1.x) + V1.y));
    return I;
}

// Crossing with the horizontal line y = side (the ends' y differ); a
// vertical edge crosses at its own x, with no division.
inline _2D CLIP_AtY(_2D V1, _2D V2, int16_t side) {
    _2D I;
    I.y = side;
    if (V2.x == V1.x) {
        I.x = V1.x;
    } else {
        double m = CLIP_Slope(V1, V2);
        I.x = ARITH_Low16(ARITH_Trunc((side - V1.y) / m + V1.x));
    }
    return I;
}

// Appends one point. A full polygon is marked by a count beyond the
// capacity, which the passes turn into a refusal.
inline void CLIP_Append(Polygon2D_t *Polygon, _2D Point) {
    if (Polygon->PointsCount >= POLY2D_MAXCOUNT) {
        Polygon->PointsCount = POLY2D_MAXCOUNT + 1;
        return;
    }
    Polygon->Points[Polygon->PointsCount++] = Point;
}
