// eng3d.cpp: the engine core: start, the per-frame pipeline, stop.
#include "render/eng3d.h"

_2D TopLeft = {0, 0};
_2D DownRight = {0, 0};
_2D Origin = {0, 0};
Vertex_t LightSource;

uint16_t ENG3D_Start(const char *, const char *) {
    return 1;
}

uint16_t ENG3D_Ready() {
    return 0;
}

const char *ENG3D_Error() {
    return "";
}

void ENG3D_DisplayView(World_t *, View_t *) {}

uint16_t ENG3D_End() {
    return 1;
}
