// eng3d.h: the engine core: start, the per-frame pipeline, stop.
#pragma once

#include <cstdint>

#include "world/world3d.h"

// Brings the engine up: angle tables, mouse, mode 13h, view rectangle,
// texture set, palette, light direction. Always returns 1.
uint16_t ENG3D_Start(const char *TextureFile, const char *LightFile);

// Renders World as seen from View into SCREENBUFFER.
void ENG3D_DisplayView(World_t *World, View_t *View);

// Releases the textures and the depth buffer and returns to text mode.
// Always returns 1.
uint16_t ENG3D_End();
