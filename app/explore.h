// explore.h: the explorer, a way of flying beside the flythrough's own:
// keyboard and mouse steering in units a second (the same distance a second
// at any frame rate), a sky, a floor above the ground, a help overlay, a
// status line, pause and a way back to the start view. Every frame it reads
// the keys, the mouse and the frame's time step from the host, so that a
// recorded flight replays to the same frames.
#pragma once

#include <cstdint>

#include "world/world3d.h"

// The explorer's settings and state.
struct Explorer_t {
    float Speed = 600;        // units a second
    float Sensitivity = 0.25; // angle steps a mickey
    bool InvertY = false;     // mouse toward the user tilts up
    bool Floor = true;        // the camera stays FLOOR_Height above the ground
    View_t Start = {};        // where Home goes back to
    bool Paused = false;
    bool Help = false;   // F1: the keys
    bool Status = false; // Tab or F2: rate, position, angles, speed
    bool Ended = false;  // Esc or q
    double Rate = 0;     // frames a second, smoothed over the last steps
    double Flown = 0;    // seconds of flight so far, pauses left out
};

// The explorer's key presses. Returns true for a key that it takes.
bool EXPLORE_Key(Explorer_t *Explorer, View_t *View, int Key);

// The wheel's notches of one frame: each away from the user (negative) as
// a press of '+', each toward the user as one of '-'.
void EXPLORE_Wheel(Explorer_t *Explorer, int Notches);

// One frame's steering of View by the keys held, the mouse motion (mx, my
// in mickeys) and buttons (right forward, left back), over Seconds.
void EXPLORE_Steer(Explorer_t *Explorer, View_t *View, short mx, short my, int Buttons,
                   double Seconds);

// Flies World from View until Esc or q (or the window's close, a signal, the
// end of a headless script): frame after frame the sky, the world and the
// overlays, presented. Returns the number of frames drawn.
int32_t EXPLORE_Fly(Explorer_t *Explorer, World_t *World, View_t *View);

// The status line's view: "--view X Y Z AX AY AZ", each number the
// shortest that reads back to the same float.
void EXPLORE_ViewText(const View_t *View, char *Text, int Size);
