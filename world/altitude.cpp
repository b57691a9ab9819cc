// altitude.cpp: the height-map terrain builder.
#include "world/altitude.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "math/arith.h"
#include "world/anchor.h"
#include "world/file.h"

// Reads SIZEX * SIZEY fields in file order (y fastest) into map, laid out as
// map[x * SIZEY + y]. Fails only on a read error; a short file gives zeros.
static bool ALT_ReadHeights(const char *FileName, int *map, int count) {
    FILE *f = std::fopen(FileName, "rb");
    if (!f) return false;
    for (int k = 0; k < count; k++) map[k] = FILE_GetNumber(f);
    bool ok = !std::ferror(f);
    int error = errno;
    std::fclose(f);
    errno = error;
    return ok;
}

// Releases what a build allocated before it failed; polygons is the number
// of index arrays already given out.
static void ALT_Discard(Object_t *Object, int polygons) {
    for (int p = 0; p < polygons; p++) std::free(Object->Polygon[p].Vertex);
    std::free(Object->Vertex);
    std::free(Object->Polygon);
}

// Vertex x + y * SIZEX at (x * SIZEC - h, height, y * SIZEC - h); the same
// h, from SIZEX, along both axes. Coordinates wrap at 32 bits.
template <typename Height>
static void ALT_PlaceVertices(Object_t *Object, const Height *map, int SIZEX, int SIZEY,
                              int SIZEC) {
    int32_t h = ARITH_Div(ARITH_Mul(SIZEX, SIZEC), 2);
    for (int x = 0; x < SIZEX; x++)
        for (int y = 0; y < SIZEY; y++) {
            _3D &local = Object->Vertex[x + y * SIZEX].Local;
            local.x = (float)ARITH_Sub(ARITH_Mul(x, SIZEC), h);
            local.y = (float)map[x * SIZEY + y];
            local.z = (float)ARITH_Sub(ARITH_Mul(y, SIZEC), h);
        }
}

// One four-cornered polygon per cell, corners a, b, b + 1, a + 1: facing
// the side of greater heights. Returns false when memory runs out.
static bool ALT_MakeCells(Object_t *Object, int SIZEX) {
    for (int p = 0; p < Object->PolygonCount; p++) {
        Polygon_t *poly = &Object->Polygon[p];
        W3D_InitPolygon(poly, 4);
        if (!poly->Vertex) {
            ALT_Discard(Object, p);
            return false;
        }
        poly->Texture = 1;
        int a = p % (SIZEX - 1) + p / (SIZEX - 1) * SIZEX;
        int b = a + SIZEX;
        W3D_SetVert(poly, 4, a, b, b + 1, a + 1);
    }
    return true;
}

// Whether the machine's memory could hold a grid of `vertices` points and
// `polygons` cells with its height table: a larger one is refused before
// anything is asked of the allocator, which might otherwise promise memory
// it cannot give.
static bool ALT_Fits(long long vertices, long long polygons) {
    long long bytes = vertices * (long long)(sizeof(Vertex_t) + sizeof(int)) +
                      polygons * (long long)(sizeof(Polygon_t) + 4 * sizeof(int));
    long long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    return pages <= 0 || pageSize <= 0 || bytes / pageSize <= pages;
}

// The object's arrays and cells of a SIZEX x SIZEY grid into Built (a copy
// of the caller's object). Returns false with errno set, nothing left
// allocated, on a size below 1 or when memory runs out.
static bool ALT_Allocate(Object_t *Built, int SIZEX, int SIZEY) {
    if (SIZEX < 1 || SIZEY < 1 || SIZEX > INT_MAX / SIZEY) {
        errno = EINVAL;
        return false;
    }
    int count = SIZEX * SIZEY, polygons = (SIZEX - 1) * (SIZEY - 1);
    if (!ALT_Fits(count, polygons)) {
        errno = ENOMEM;
        return false;
    }
    W3D_InitObject(Built, count, polygons);
    bool ok = Built->Vertex && (Built->Polygon || polygons == 0);
    if (!ok) ALT_Discard(Built, 0);
    if (!ok || !ALT_MakeCells(Built, SIZEX)) {
        errno = ENOMEM;
        return false;
    }
    return true;
}

// The vertices placed from the heights, the texture points set, the
// identity transform, and the object handed over.
template <typename T>
static void ALT_Finish(Object_t *Built, const T *Map, Object_t *Object, int SIZEX, int SIZEY,
                       int SIZEC) {
    ALT_PlaceVertices(Built, Map, SIZEX, SIZEY, SIZEC);
    for (int p = 0; p < Built->PolygonCount; p++) TEX_Setup(&Built->Polygon[p], Built);
    Built->NeedUpdate = 1;
    Built->Scaling = {1, 1, 1};
    Built->Angle = {0, 0, 0};
    Built->Position = {0, 0, 0};
    *Object = *Built;
}

// Every array of the object and the height table is allocated before the
// file is read, and the object is filled only once the heights are in, so a
// failure leaves it as it was; errno then tells why.
uint16_t ALT_LoadASCII(const char *FileName, Object_t *Object, int SIZEX, int SIZEY, int SIZEC) {
    Object_t built = *Object;
    if (!ALT_Allocate(&built, SIZEX, SIZEY)) return 0;
    int *map = (int *)std::malloc((size_t)built.VertexCount * sizeof(int));
    if (!map) errno = ENOMEM;
    if (!map || !ALT_ReadHeights(FileName, map, built.VertexCount)) {
        int error = errno; // the caller's report names the cause
        ALT_Discard(&built, built.PolygonCount);
        std::free(map);
        errno = error;
        return 0;
    }
    ALT_Finish(&built, map, Object, SIZEX, SIZEY, SIZEC);
    std::free(map);
    return 1;
}

uint16_t ALT_BuildHeights(const float *Heights, Object_t *Object, int SIZEX, int SIZEY, int SIZEC) {
    Object_t built = *Object;
    if (!ALT_Allocate(&built, SIZEX, SIZEY)) return 0;
    ALT_Finish(&built, Heights, Object, SIZEX, SIZEY, SIZEC);
    return 1;
}
