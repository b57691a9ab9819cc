// altitude.h: the height-map terrain builder.
#pragma once

#include <cstdint>

#include "world/world3d.h"

// Builds a SIZEX x SIZEY grid of heights read from FileName, SIZEC units
// apart, into Object. Returns 1, or 0 when the file cannot be read (the
// object is then left as it was).
uint16_t ALT_LoadASCII(const char *FileName, Object_t *Object, int SIZEX, int SIZEY, int SIZEC);
