// altitude.h: the height-map terrain builder.
#pragma once

#include <cstdint>

#include "world/world3d.h"

// Builds a SIZEX x SIZEY grid of heights read from the text file FileName
// (SIZEX runs of SIZEY numbers), SIZEC units apart, into the unset Object:
// SIZEX * SIZEY vertices, one four-cornered polygon of texture 1 per cell,
// NeedUpdate set, identity transform. Returns 1, or 0 when the file cannot be
// opened or read, a size is below 1 or memory runs out; the object is then
// left as it was and errno tells the cause.
uint16_t ALT_LoadASCII(const char *FileName, Object_t *Object, int SIZEX, int SIZEY, int SIZEC);

// The same terrain from heights given in memory: Heights[x * SIZEY + y] is
// the height of grid point (x, y), as the text file's k-th number is that of
// point (k / SIZEY, k % SIZEY). Returns 1, or 0 when a size is below 1 or
// memory runs out (errno tells which); the object is then left as it was.
uint16_t ALT_BuildHeights(const float *Heights, Object_t *Object, int SIZEX, int SIZEY, int SIZEC);
