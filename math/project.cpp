// project.cpp: perspective projection of a near-clipped polygon.
#include "math/arith.h"
#include "render/clipping.h"
#include "render/view.h"

// Screen x = F * x / z + Origin.x, y likewise, truncated toward zero and kept
// in 16 bits. The product is formed before the division (the order fixes
// the rounding); a z of exactly 0 would divide by zero and becomes 1.
void M3D_Project(CPolygon_t *Polygon, Polygon2D_t *Clipped, int focaldistance) {
    for (int i = 0; i < Polygon->Count; i++) {
        _3D &v = Polygon->Vertex[i];
        if (v.z == 0.0f) v.z = 1.0f;
        double px = (double)focaldistance * v.x / v.z + Origin.x;
        double py = (double)focaldistance * v.y / v.z + Origin.y;
        Clipped->Points[i].x = ARITH_Low16(ARITH_Trunc(px));
        Clipped->Points[i].y = ARITH_Low16(ARITH_Trunc(py));
    }
    Clipped->PointsCount = Polygon->Count;
}
