// objtransform.h: carrying an object's points through a matrix built with
// math/transfrm.h.
#pragma once

#include "math/defs3d.h"
#include "world/world3d.h"

// Local -> World for every vertex and every polygon's P, M, N.
void TR_Object(Object_t &Object, const Matrix_t matrix);
// World -> Aligned for every vertex and every polygon's P, M, N.
void TR_AlignObject(Object_t &Object, const Matrix_t matrix);
