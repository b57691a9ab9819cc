// sky.h: the explorer's background: a sky that pales toward the horizon and
// a haze below it that darkens toward the ground, each row the nearest
// colour of the palette, so that a view with nothing of the world in it
// still shows where up is.
#pragma once

#include <cstdint>

#include "world/world3d.h"

// The palette index nearest to the colour (r, g, b), 0 to 63 each, in
// `palette` (768 bytes, as TEXTURESPAL).
uint8_t SKY_Nearest(const uint8_t *palette, int r, int g, int b);

// Chooses the sky's colours from the texture set's palette (TEXTURESPAL);
// call after the engine start.
void SKY_Start();

// Fills the frame buffer as VID_ClearScreen does, but row by row with the
// colour of the height that row looks at from View (its tilt, the focal
// distance, the screen centre).
void SKY_Draw(const View_t *View);
