// altitude.cpp: the height-map terrain builder (placeholder: an empty object).
#include "world/altitude.h"

uint16_t ALT_LoadASCII(const char *, Object_t *Object, int, int, int) {
    Object->VertexCount = 0;
    Object->PolygonCount = 0;
    Object->Vertex = nullptr;
    Object->Polygon = nullptr;
    Object->NeedUpdate = 1;
    return 1;
}
