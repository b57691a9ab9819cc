// zclip3d.cpp: Sutherland-Hodgman clipping against the plane z = ZMin.
#include "render/zclip3d.h"

uint16_t ZMin = 20;

// Appends one point. A full polygon is marked by a Count beyond the
// capacity, which CLIP_Z turns into a refusal.
static void ZClipAppend(CPolygon_t *Polygon, _3D Point) {
    if (Polygon->Count >= CPOLY_MAXCOUNT) {
        Polygon->Count = CPOLY_MAXCOUNT + 1;
        return;
    }
    Polygon->Vertex[Polygon->Count++] = Point;
}

void CLIP_Front(CPolygon_t *Polygon, _3D V1, _3D V2) {
    double zmin = ZMin;
    bool in1 = V1.z >= zmin;
    bool in2 = V2.z >= zmin;
    if (in1 && in2) {
        ZClipAppend(Polygon, V2);
    } else if (in1) {
        ZClipAppend(Polygon, CLIP_ZCrossing(V1, V2));
    } else if (in2) {
        ZClipAppend(Polygon, CLIP_ZCrossing(V1, V2));
        ZClipAppend(Polygon, V2);
    }
}

void CLIP_Z(Polygon_t *Polygon, Object_t *Object, CPolygon_t *ZClipped) {
    const Vertex_t *vertex = Object->Vertex;
    ZClipped->Count = 0;
    for (int i = 0; i < Polygon->Count; i++) {
        int j = (i + 1 == Polygon->Count) ? 0 : i + 1;
        CLIP_Front(ZClipped, vertex[Polygon->Vertex[i]].Aligned,
                   vertex[Polygon->Vertex[j]].Aligned);
    }
    if (ZClipped->Count > CPOLY_MAXCOUNT) ZClipped->Count = 0;
}
