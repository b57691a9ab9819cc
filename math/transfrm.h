// transfrm.h: building transformation matrices (world/objtransform.h applies
// them to objects).
//
// TR_Translate, TR_Scale and TR_Rotate append one transformation to a matrix
// (matrix = matrix * step), so it is applied after what the matrix held.
#pragma once

#include "math/defs3d.h"
#include "math/maths3d.h"

// Scratch matrices of the three builders; they hold nothing between calls.
// A matrix passed to a TR_ function must be neither of them.
extern Matrix_t mat1;
extern Matrix_t mat2;

// Appends a move by (tx, ty, tz).
void TR_Translate(Matrix_t matrix, float tx, float ty, float tz);
// Appends a scaling of x, y and z by sx, sy and sz.
void TR_Scale(Matrix_t matrix, float sx, float sy, float sz);
// Appends the rotation about y, then x, then z, by angle steps whose low
// 8 bits index the angle tables.
void TR_Rotate(Matrix_t matrix, int ax, int ay, int az);
