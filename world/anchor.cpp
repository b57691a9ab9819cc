// anchor.cpp: where a polygon's texture lies on it.
#include "world/anchor.h"

// Texel (0, 0) at the second corner, column 64 at the first, row 64 at the
// third: a parallelogram polygon shows exactly one tile.
void TEX_Setup(Polygon_t *Polygon, Object_t *Object) {
    const Vertex_t *vertex = Object->Vertex;
    Polygon->P.Local = vertex[Polygon->Vertex[1]].Local;
    Polygon->M.Local = vertex[Polygon->Vertex[0]].Local;
    Polygon->N.Local = vertex[Polygon->Vertex[2]].Local;
}
