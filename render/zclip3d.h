// zclip3d.h: clipping of a camera-space polygon against the near plane.
#pragma once

#include <cstdint>

#include "math/defs3d.h"
#include "world/world3d.h"

// Corners a clipped polygon can hold.
#define CPOLY_MAXCOUNT 20

// A polygon after near-plane clipping: plain camera-space points.
struct CPolygon_t {
    int32_t Count; // valid entries in Vertex
    _3D Vertex[CPOLY_MAXCOUNT];
};

// Depth of the near clipping plane; points with z >= ZMin are in front.
extern uint16_t ZMin;

// Replaces ZClipped with Polygon (its vertices' Aligned coordinates) clipped
// to z >= ZMin. An outline that would need more than CPOLY_MAXCOUNT corners
// is refused: ZClipped then holds no vertex, as for a polygon wholly behind.
void CLIP_Z(Polygon_t *Polygon, Object_t *Object, CPolygon_t *ZClipped);

// The point where the edge V1-V2 meets the near plane; the ends lie on
// different sides, so their z differ. Shared with the fast clipper
// (render/fast/clip.cpp), so that both compute the same points.
inline _3D CLIP_ZCrossing(_3D V1, _3D V2) {
    double zmin = ZMin;
    double m = (zmin - V1.z) / ((double)V2.z - V1.z);
    _3D I;
    I.x = (float)(V1.x + ((double)V2.x - V1.x) * m);
    I.y = (float)(V1.y + ((double)V2.y - V1.y) * m);
    I.z = (float)zmin;
    return I;
}

// One edge from V1 to V2: appends nothing, the crossing point, V2, or both.
// Called by CLIP_Z only.
void CLIP_Front(CPolygon_t *Polygon, _3D V1, _3D V2);
