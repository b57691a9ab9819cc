// world3d.cpp: allocation, per-frame update and release of the world model.
#include "world/world3d.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>

#include "math/arith.h"
#include "math/maths3d.h"
#include "math/transfrm.h"

// An array of count elements from the standard allocator, not cleared; a
// count of 0 or less asks for an empty array.
static void *W3D_Alloc(int count, size_t size) {
    // Widening count before the multiplication keeps the byte size from overflowing int. For an
    // empty array malloc may return null, so a null result means failure only when count is above
    // 0.
    return std::malloc(count > 0 ? (size_t)count * size : 0);
}

void W3D_Init(World_t *World, int NumObj) {
    World->Count = NumObj;
    World->Object = (Object_t *)W3D_Alloc(NumObj, sizeof(Object_t));
    // Only Placed is set here, so a builder or the loader must fill each slot before W3D_Update or
    // W3D_Free reads it.
    for (int i = 0; World->Object && i < NumObj; i++) World->Object[i].Placed = 0;
}

void W3D_InitObject(Object_t *Object, int NumVertices, int NumPolygons) {
    Object->VertexCount = NumVertices;
    Object->Vertex = (Vertex_t *)W3D_Alloc(NumVertices, sizeof(Vertex_t));
    Object->PolygonCount = NumPolygons;
    Object->Polygon = (Polygon_t *)W3D_Alloc(NumPolygons, sizeof(Polygon_t));
    Object->Placed = 0;
}

void W3D_InitPolygon(Polygon_t *Polygon, int NumVertices) {
    Polygon->Count = NumVertices;
    Polygon->Vertex = (int *)W3D_Alloc(NumVertices, sizeof(int));
}

void W3D_SetVert(Polygon_t *Polygon, int Num, ...) {
    va_list args;
    va_start(args, Num);
    // Each corner is fetched as an int, so callers must pass exactly Num arguments of that type.
    for (int i = 0; i < Num; i++) Polygon->Vertex[i] = va_arg(args, int);
    va_end(args);
}

void W3D_UpdateObject(Object_t *Object) {
    Matrix_t matrix;
    MAT_Identity(matrix);
    TR_Scale(matrix, Object->Scaling.x, Object->Scaling.y, Object->Scaling.z);
    // Angles lose their fraction here: 64.9 turns by 64 of 256 steps, a quarter turn.
    TR_Rotate(matrix, ARITH_Trunc(Object->Angle.x), ARITH_Trunc(Object->Angle.y),
              ARITH_Trunc(Object->Angle.z));
    TR_Translate(matrix, Object->Position.x, Object->Position.y, Object->Position.z);
    TR_Object(*Object, matrix);
    Object->NeedUpdate = 0;
    // One counter serves all objects, so no two updates share a number; incrementing before the
    // assignment keeps 0 for objects not yet updated.
    static uint64_t Placements = 0;
    Object->Placed = ++Placements;
}

void W3D_Update(World_t *World) {
    for (int i = 0; i < World->Count; i++)
        if (World->Object[i].NeedUpdate) W3D_UpdateObject(&World->Object[i]);
}

void W3D_Free(World_t *World) {
    for (int i = 0; i < World->Count; i++) {
        Object_t *object = &World->Object[i];
        std::free(object->Vertex);
        // The corner arrays go before the polygon array that holds their pointers. Each Vertex
        // must be allocated or null, which is why the loader nulls it before counting the polygon.
        for (int p = 0; p < object->PolygonCount; p++) std::free(object->Polygon[p].Vertex);
        std::free(object->Polygon);
    }
    std::free(World->Object);
}

uint16_t W3D_Bounds(const Object_t *Object, _3D *Min, _3D *Max) {
    // Vertex 0 seeds both corners, so the loop starts at 1 and a single vertex gives a box of zero
    // size.
    if (Object->VertexCount < 1) return 0;
    *Min = *Max = Object->Vertex[0].World;
    for (int v = 1; v < Object->VertexCount; v++) {
        const _3D &p = Object->Vertex[v].World;
        Min->x = std::min(Min->x, p.x), Max->x = std::max(Max->x, p.x);
        Min->y = std::min(Min->y, p.y), Max->y = std::max(Max->y, p.y);
        Min->z = std::min(Min->z, p.z), Max->z = std::max(Max->z, p.z);
    }
    return 1;
}
