// transfrm.h: building transformation matrices and applying them to objects.
//
// TR_Translate, TR_Scale and TR_Rotate append one transformation to a matrix
// (matrix = matrix * step), so it is applied after what the matrix held.
#pragma once

#include <cstring>

#include "math/defs3d.h"
#include "math/maths3d.h"
#include "world/world3d.h"

// Scratch matrices of the three builders; they hold nothing between calls.
// A matrix passed to a TR_ function must be neither of them.
extern Matrix_t mat1;
extern Matrix_t mat2;

void TR_Translate(Matrix_t matrix, float tx, float ty, float tz);
void TR_Scale(Matrix_t matrix, float sx, float sy, float sz);
// Appends the rotation about y, then x, then z, by angle steps whose low
// 8 bits index the angle tables.
void TR_Rotate(Matrix_t matrix, int ax, int ay, int az);

// Local -> World for every vertex and every polygon's P, M, N.
void TR_Object(Object_t &Object, const Matrix_t matrix);
// World -> Aligned for every vertex and every polygon's P, M, N.
void TR_AlignObject(Object_t &Object, const Matrix_t matrix);

// TR_AlignObject with the same results, faster: a texture point that is
// bit for bit the corner it was anchored on takes that corner's result.
void TR_AlignObjectFast(Object_t &Object, const Matrix_t matrix);

// The two halves of TR_AlignObjectFast: every vertex, then the texture
// points of the polygons first to first + count - 1, once the vertices are
// aligned (a point on its corner takes the corner's result).
void TR_AlignVerticesFast(Object_t &Object, const Matrix_t matrix);
void TR_AlignTexturePointsFast(Object_t &Object, const Matrix_t matrix, int first, int count);

// One texture point of the fast alignment: a point whose World is bit for
// bit that of the corner it was anchored on (compared as 8 + 4 bytes) takes
// the corner's Aligned, which the same product of the same bits gives; any
// other point its own product. The corner must be aligned already.
inline void TR_AlignTexturePoint(Vertex_t &point, const Vertex_t &corner, const Matrix_t matrix) {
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
