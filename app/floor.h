// floor.h: the explorer's floor: the camera stays a set height above the
// ground (or a roof) below it.
#pragma once

#include "world/world3d.h"

// How far above the surface below it the camera stays, in units.
const float FLOOR_Height = 40;

// The world height (y, which grows downward) of the highest surface of
// World under the point (x, z) that lies below `y - FLOOR_Height` (that is,
// no more than FLOOR_Height above y): the faces whose corners' World
// coordinates surround (x, z) seen from above, walls left out. False when
// there is none.
bool FLOOR_Ground(const World_t *World, float x, float y, float z, float *Ground);

// Lifts View so that it is FLOOR_Height above FLOOR_Ground, when there is
// ground under it and it is lower. World's coordinates must be up to date.
void FLOOR_Hold(const World_t *World, View_t *View);
