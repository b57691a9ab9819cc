// move.cpp: the camera step, in double precision with the sine and cosine
// of the angle (not the float angle tables), so angles with fractions count
// as they are; at whole steps glibc's values on every platform.
#include "app/move.h"

#include "math/maths3d.h"

void MOVE_Forward(View_t *view, float howmuch) {
    double d = howmuch;
    double sinA = M3D_SinOfSteps(view->Angle.y), cosA = M3D_CosOfSteps(view->Angle.y);
    double sinB = M3D_SinOfSteps(view->Angle.x), cosB = M3D_CosOfSteps(view->Angle.x);
    // Stored in the order x, z, y, each from its old value widened to double.
    view->Position.x = (float)(view->Position.x + cosB * (sinA * d));
    view->Position.z = (float)(view->Position.z + cosB * (cosA * d));
    view->Position.y = (float)(view->Position.y - sinB * d);
}

void MOVE_Turn(View_t *view, short mx, short my) {
    view->Angle.y = (float)((double)view->Angle.y + mx);
    view->Angle.x = (float)((double)view->Angle.x + my);
    MOVE_WrapAngles(&view->Angle);
}

void MOVE_Steer(View_t *view, short mx, short my, int buttons) {
    const float Step = 20;
    MOVE_Turn(view, mx, my);
    if (buttons & 2) MOVE_Forward(view, Step);
    if (buttons & 1) MOVE_Forward(view, -Step);
}

void MOVE_WrapAngles(_3D *angle) {
    float *component[3] = {&angle->x, &angle->y, &angle->z};
    for (float *c : component)
        if (*c > 255) *c = (float)((double)*c - 256);
    for (float *c : component)
        if (*c < 0) *c = (float)((double)*c + 256);
}
