// defs2d.h: the screen point.
#pragma once

#include <cstdint>

// A point on the screen in pixels: x to the right, y downward.
struct _2D {
    int16_t x, y;
};
