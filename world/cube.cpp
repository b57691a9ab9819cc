// cube.cpp: the ready-made cube of edge 20.
#include "world/world3d.h"

#include <cstdlib>

#include "world/anchor.h"

// Vertices 0-3 form the face z = -10, 4-7 the face z = 10, in the same order
// around the z axis.
static const _3D CubeVertex[8] = {
    {-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10},
    {-10, -10, 10},  {10, -10, 10},  {10, 10, 10},  {-10, 10, 10},
};

// Corner lists whose (c1 - c0) x (c2 - c1) points away from the centre.
static const int CubeFace[6][4] = {
    {0, 1, 5, 4}, {5, 6, 7, 4}, {6, 2, 3, 7}, {2, 1, 0, 3}, {2, 6, 5, 1}, {4, 7, 3, 0},
};

uint16_t W3D_AddCube(World_t *World, int index, int Texture) {
    Object_t *object = &World->Object[index];
    if (!W3D_InitObject(object, 8, 6)) {
        *object = Object_t{};
        return 0;
    }
    for (int p = 0; p < 6; p++) {
        if (!W3D_InitPolygon(&object->Polygon[p], 4)) {
            // What was given out so far goes back; the slot is left empty.
            for (int q = 0; q < p; q++) std::free(object->Polygon[q].Vertex);
            std::free(object->Vertex);
            std::free(object->Polygon);
            *object = Object_t{};
            return 0;
        }
        object->Polygon[p].Texture = Texture;
    }
    for (int v = 0; v < 8; v++) object->Vertex[v].Local = CubeVertex[v];
    for (int p = 0; p < 6; p++) {
        const int *c = CubeFace[p];
        W3D_SetVert(&object->Polygon[p], 4, c[0], c[1], c[2], c[3]);
    }
    for (int p = 0; p < 6; p++) TEX_Setup(&object->Polygon[p], object);
    object->NeedUpdate = 1;
    object->Scaling = {1, 1, 1};
    object->Angle = {0, 0, 0};
    object->Position = {0, 0, 0};
    return 1;
}
