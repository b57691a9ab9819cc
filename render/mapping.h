// mapping.h: texture mapping: texture anchoring, the texture set, the light
// table, the depth buffer and the texture span renderer.
#pragma once

#include "world/world3d.h"

// Anchors the texture on a polygon: P, M and N get the Local positions of
// its second, first and third corners. The polygon must have three corners.
void TEX_Setup(Polygon_t *Polygon, Object_t *Object);
