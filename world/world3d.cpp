// world3d.cpp: allocation, per-frame update and release of the world model.
#include "world/world3d.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>

#include "math/arith.h"
#include "math/maths3d.h"
#include "math/transfrm.h"
#include "world/objtransform.h"

// An array of count elements from the standard allocator, cleared when
// asked; a count of 0 or less asks for an empty array. Sets *Failed when a
// non-empty array cannot be had.
static void *W3D_Alloc(int count, size_t size, bool clear, bool *Failed) {
    // The result may be null or a unique pointer, depending on the library, and neither counts as
    // a failure. Callers therefore go by *Failed, not by the pointer; std::free takes both.
    if (count <= 0) return std::malloc(0);
    void *array = clear ? std::calloc((size_t)count, size) : std::malloc((size_t)count * size);
    if (!array) *Failed = true;
    return array;
}

uint16_t W3D_Init(World_t *World, int NumObj) {
    bool failed = false;
    World->Count = NumObj;
    World->Object = (Object_t *)W3D_Alloc(NumObj, sizeof(Object_t), false, &failed);
    if (failed) World->Count = 0;
    // Only Placed is set here. The counts and pointers of a slot stay indeterminate until it is
    // built, and W3D_Free reads them in all Count slots.
    for (int i = 0; World->Object && i < World->Count; i++) World->Object[i].Placed = 0;
    return failed ? 0 : 1;
}

// The vertex array is cleared: a world saved before its first update
// writes World and Aligned as zeros, never as what the allocator held.
uint16_t W3D_InitObject(Object_t *Object, int NumVertices, int NumPolygons) {
    bool failed = false;
    Object->VertexCount = NumVertices;
    Object->Vertex = (Vertex_t *)W3D_Alloc(NumVertices, sizeof(Vertex_t), true, &failed);
    Object->PolygonCount = NumPolygons;
    // These polygons' Vertex pointers are not set yet, so each needs W3D_InitPolygon, or a null
    // pointer, before W3D_FreeObject may run.
    Object->Polygon = (Polygon_t *)W3D_Alloc(NumPolygons, sizeof(Polygon_t), false, &failed);
    Object->Placed = 0;
    if (!failed) return 1;
    // One of the two arrays may have been allocated; freeing a null pointer does nothing, so which
    // one failed need not be known.
    std::free(Object->Vertex);
    std::free(Object->Polygon);
    Object->VertexCount = Object->PolygonCount = 0;
    Object->Vertex = nullptr, Object->Polygon = nullptr;
    return 0;
}

uint16_t W3D_InitPolygon(Polygon_t *Polygon, int NumVertices) {
    bool failed = false;
    Polygon->Count = NumVertices;
    Polygon->Vertex = (int *)W3D_Alloc(NumVertices, sizeof(int), false, &failed);
    if (failed) Polygon->Count = 0;
    return failed ? 0 : 1;
}

void W3D_SetVert(Polygon_t *Polygon, int Num, ...) {
    va_list args;
    va_start(args, Num);
    // Each index must be passed as an int, since va_arg reads it as one.
    for (int i = 0; i < Num; i++) Polygon->Vertex[i] = va_arg(args, int);
    va_end(args);
}

void W3D_ObjectMatrix(const Object_t *Object, Matrix_t Matrix) {
    MAT_Identity(Matrix);
    TR_Scale(Matrix, Object->Scaling.x, Object->Scaling.y, Object->Scaling.z);
    // Fractions of an angle step are dropped: 64.9 turns the object by 64 steps, a quarter turn.
    TR_Rotate(Matrix, ARITH_Trunc(Object->Angle.x), ARITH_Trunc(Object->Angle.y),
              ARITH_Trunc(Object->Angle.z));
    TR_Translate(Matrix, Object->Position.x, Object->Position.y, Object->Position.z);
}

void W3D_UpdateObject(Object_t *Object) {
    Matrix_t matrix;
    W3D_ObjectMatrix(Object, matrix);
    TR_Object(*Object, matrix);
    Object->NeedUpdate = 0;
    // One counter serves all objects, so no two updates share a number, even when a slot is
    // rebuilt. Incrementing first makes the first number 1 and leaves 0 for objects never updated.
    static uint64_t Placements = 0;
    Object->Placed = ++Placements;
}

void W3D_Update(World_t *World) {
    for (int i = 0; i < World->Count; i++)
        if (World->Object[i].NeedUpdate) W3D_UpdateObject(&World->Object[i]);
}

void W3D_FreeObject(Object_t *Object) {
    std::free(Object->Vertex);
    // The corner arrays go before the polygon array that holds their pointers. PolygonCount may
    // cover a half-loaded last polygon, whose Vertex the loader set to null beforehand.
    for (int p = 0; p < Object->PolygonCount; p++) std::free(Object->Polygon[p].Vertex);
    std::free(Object->Polygon);
}

void W3D_Free(World_t *World) {
    for (int i = 0; i < World->Count; i++) W3D_FreeObject(&World->Object[i]);
    std::free(World->Object);
}

uint16_t W3D_Bounds(const Object_t *Object, _3D *Min, _3D *Max) {
    if (Object->VertexCount < 1) return 0;
    *Min = *Max = Object->Vertex[0].World;
    // The box starts as vertex 0, not as zeros, which would pull the origin into it: x values 3, 7
    // and 5 give 3 to 7.
    for (int v = 1; v < Object->VertexCount; v++) {
        const _3D &p = Object->Vertex[v].World;
        Min->x = std::min(Min->x, p.x), Max->x = std::max(Max->x, p.x);
        Min->y = std::min(Min->y, p.y), Max->y = std::max(Max->y, p.y);
        Min->z = std::min(Min->z, p.z), Max->z = std::max(Max->z, p.z);
    }
    return 1;
}
