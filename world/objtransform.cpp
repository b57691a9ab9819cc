// objtransform.cpp: carrying an object's points through a matrix.
#include "world/objtransform.h"

#include "math/maths3d.h"

// Carries points in two stages, Local to World and then World to Aligned, so TR_Object must run
// before TR_AlignObject.
void TR_Object(Object_t &Object, const Matrix_t matrix) {
    for (int v = 0; v < Object.VertexCount; v++)
        VEC_MultMatrix(Object.Vertex[v].Local, matrix, Object.Vertex[v].World);
    // P, M and N hold copies of corner positions, not vertex indexes, so they need the same matrix
    // or the texture would slip off the moved polygon.
    for (int p = 0; p < Object.PolygonCount; p++) {
        Polygon_t &poly = Object.Polygon[p];
        VEC_MultMatrix(poly.P.Local, matrix, poly.P.World);
        VEC_MultMatrix(poly.M.Local, matrix, poly.M.World);
        VEC_MultMatrix(poly.N.Local, matrix, poly.N.World);
    }
}

// Starts from World, so a changed Local shows up here only after another TR_Object.
void TR_AlignObject(Object_t &Object, const Matrix_t matrix) {
    for (int v = 0; v < Object.VertexCount; v++)
        VEC_MultMatrix(Object.Vertex[v].World, matrix, Object.Vertex[v].Aligned);
    for (int p = 0; p < Object.PolygonCount; p++) {
        Polygon_t &poly = Object.Polygon[p];
        VEC_MultMatrix(poly.P.World, matrix, poly.P.Aligned);
        VEC_MultMatrix(poly.M.World, matrix, poly.M.Aligned);
        VEC_MultMatrix(poly.N.World, matrix, poly.N.Aligned);
    }
}
