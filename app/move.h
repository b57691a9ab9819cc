// move.h: moving the camera along its line of sight.
#pragma once

#include "world/world3d.h"

// Moves view by howmuch units along its line of sight (backward when
// negative); the angles are not changed.
void MOVE_Forward(View_t *view, float howmuch);

// Turns view by the mouse motion of one frame, one angle step per mickey:
// mx about y (right turns right), my about x (toward the user tilts up), then
// wraps the angles with MOVE_WrapAngles.
void MOVE_Turn(View_t *view, short mx, short my);

// The flythrough's steering of one frame: MOVE_Turn by the motion, then 20
// units forward while the right button (bit 1) is held and 20 back while
// the left one (bit 0) is; with both held, forward first. Other bits do
// nothing.
void MOVE_Steer(View_t *view, short mx, short my, int buttons);

// One wrap per frame: first each component above 255 loses 256, then each
// below 0 gains 256, in the order x, y, z. A jump of more than a turn can
// leave a component outside 0..255 until a later frame.
void MOVE_WrapAngles(_3D *angle);
