// defs3d.h: space vectors and the 4x4 transformation matrix.
#pragma once

#include <cstdint>

// A point or direction in space (object, world or camera coordinates).
struct _3D {
    float x, y, z;
};

// An integer 3-vector: the texture vectors O, H, V of the plane setup.
struct __3D {
    int32_t x, y, z;
};

// A 4x4 matrix, [row][column]. Points are row vectors on the left
// (p' = p * M), the translation lives in row 3, column 3 is (0, 0, 0, 1) and
// is never read when transforming points. In A * B, A is applied first.
typedef float Matrix_t[4][4];
