// view.cpp: the view rectangle, its centre, the light direction and the
// camera matrix.
#include "render/view.h"

#include "math/arith.h"
#include "math/maths3d.h"
#include "math/transfrm.h"

_2D TopLeft = {0, 0};
_2D DownRight = {0, 0};
_2D Origin = {0, 0};
Vertex_t LightSource;

void ENG3D_CameraMatrix(View_t *View, Matrix_t matrix) {
    MAT_Identity(matrix);
    TR_Translate(matrix, -View->Position.x, -View->Position.y, -View->Position.z);
    TR_Rotate(matrix, ARITH_Trunc(-View->Angle.x), ARITH_Trunc(-View->Angle.y),
              ARITH_Trunc(-View->Angle.z));
}
