// view.h: what every stage of a frame sees of the view: the view rectangle,
// its centre, the light direction and the camera matrix.
#pragma once

#include "math/defs2d.h"
#include "math/defs3d.h"
#include "world/world3d.h"

// View rectangle, boundaries included. A DownRight component still 0 at
// engine start becomes the mode's resolution.
extern _2D TopLeft, DownRight;
// Screen point of the line of sight: the centre of the view rectangle.
extern _2D Origin;
// World holds the unit light direction, compared with camera-space normals.
extern Vertex_t LightSource;

// The camera matrix of View: moved by the negated position, then turned by
// the negated angles truncated toward zero.
void ENG3D_CameraMatrix(View_t *View, Matrix_t matrix);
