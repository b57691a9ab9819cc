// anchor.h: where a polygon's texture lies on it. The world builders and the
// world-file reader call it; the renderer reads the points it sets.
#pragma once

#include "world/world3d.h"

// Anchors the texture on a polygon: P, M and N get the Local positions of
// its second, first and third corners. The polygon must have three corners.
void TEX_Setup(Polygon_t *Polygon, Object_t *Object);
