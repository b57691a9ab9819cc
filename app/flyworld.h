// flyworld.h: a world file as the flythrough's world: loading it with the
// checks the renderer needs, and a camera start that shows it.
#pragma once

#include <cstdint>
#include <string>

#include "world/world3d.h"

// Loads the world file FileName into World (not initialised) and checks that
// every polygon's texture is one of the TexturesNumber tiles that the engine
// start cuts (so it can run before the start, and the display mode).
// Returns 1, or 0 with Error set to one line naming the file and the fault
// (the loader's reason, or the object and polygon whose texture has no
// tile); World then holds nothing.
uint16_t FLYWORLD_Load(const char *FileName, World_t *World, std::string &Error);

// The camera start for a world: looking along +z, tilted down by 1/16 turn,
// on the line of sight through the centre of the box around all vertices,
// 2.5 times the box's half-diagonal away from it, so that the whole box is
// in view; nearer where that would leave the coordinates of
// W3D_MAX_COORDINATE, which the start always keeps to. Brings the world's coordinates up to date first (W3D_Update,
// which needs the angle tables: call after the engine start). A world
// without vertices gives the origin, level.
void FLYWORLD_StartView(World_t *World, View_t *View);
