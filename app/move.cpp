// move.cpp: the camera step, in double precision with the library's sine and
// cosine (not the angle tables), so angles with fractions count as they are.
#include "app/move.h"

#include <cmath>

void MOVE_Forward(View_t *view, float howmuch) {
    const double pi = 3.141592653589793;
    double d = howmuch;
    double a = view->Angle.y * pi / 128;
    double b = view->Angle.x * pi / 128;
    // Stored in the order x, z, y, each from its old value widened to double.
    view->Position.x = (float)(view->Position.x + std::cos(b) * (std::sin(a) * d));
    view->Position.z = (float)(view->Position.z + std::cos(b) * (std::cos(a) * d));
    view->Position.y = (float)(view->Position.y - std::sin(b) * d);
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
