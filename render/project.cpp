// project.cpp: perspective projection of a near-clipped polygon.
#include "math/arith.h"
#include "render/clipping.h"
#include "render/view.h"

// Each point by M3D_ProjectWidePoint; a z of exactly 0 becomes 1 in Polygon.
void M3D_ProjectWide(CPolygon_t *Polygon, WidePolygon2D_t *Clipped, int focaldistance) {
    for (int i = 0; i < Polygon->Count; i++) {
        _3D &v = Polygon->Vertex[i];
        if (v.z == 0.0f) v.z = 1.0f;
        Clipped->Points[i] = M3D_ProjectWidePoint(v, focaldistance, Origin);
    }
    Clipped->PointsCount = Polygon->Count;
}

void M3D_Project(CPolygon_t *Polygon, Polygon2D_t *Clipped, int focaldistance) {
    WidePolygon2D_t wide;
    M3D_ProjectWide(Polygon, &wide, focaldistance);
    for (int i = 0; i < wide.PointsCount; i++) Clipped->Points[i] = CLIP_Narrow(wide.Points[i]);
    Clipped->PointsCount = wide.PointsCount;
}
