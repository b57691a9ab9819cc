// eng3d.cpp: the engine core (placeholder until the renderer lands).
#include "render/eng3d.h"

uint16_t ENG3D_Start(const char *, const char *) { return 1; }

void ENG3D_DisplayView(World_t *, View_t *) {}

uint16_t ENG3D_End() { return 1; }
