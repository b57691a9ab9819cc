// explore.cpp: the explorer's keys, steering and frame loop.
#include "app/explore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/floor.h"
#include "app/mouse.h"
#include "app/move.h"
#include "app/overlay.h"
#include "app/sky.h"
#include "math/arith.h"
#include "math/maths3d.h"
#include "platform/host.h"
#include "render/eng3d.h"
#include "video/video.h"

namespace {
const double MaxPitch = 60;      // angle steps up or down from level (a turn is 256)
const double MaxStep = 0.25;     // seconds: a longer frame (a stall) moves no further
const double FastFactor = 4;     // Shift
const double SpeedFactor = 1.25; // one press of + or -
const double MinSpeed = 10, MaxSpeed = 100000;

// Angle.x as a signed tilt: up positive, from -128 to 128.
double Tilt(float angle) {
    return angle > 128 ? angle - 256.0 : angle;
}

// +1, -1 or 0: the first pair of keys or the second held.
int Axis(int plus, int plusToo, int minus, int minusToo) {
    int p = HOST_KeyHeld(plus) || HOST_KeyHeld(plusToo);
    int m = HOST_KeyHeld(minus) || HOST_KeyHeld(minusToo);
    return p - m;
}

void Turn(const Explorer_t *e, View_t *view, short mx, short my) {
    double yaw = std::fmod(view->Angle.y + mx * (double)e->Sensitivity, 256.0);
    if (yaw < 0) yaw += 256;
    // Away from the user (my < 0) tilts up, unless inverted as the
    // flythrough's own steering is.
    double tilt = Tilt(view->Angle.x) + (e->InvertY ? 1 : -1) * my * (double)e->Sensitivity;
    tilt = std::clamp(tilt, -MaxPitch, MaxPitch);
    view->Angle.y = (float)(yaw >= 256 ? 0 : yaw);
    view->Angle.x = (float)(tilt < 0 ? tilt + 256 : tilt);
}
} // namespace

bool EXPLORE_Key(Explorer_t *Explorer, View_t *View, int Key) {
    switch (Key) {
    case 27:
    case 'q':
        Explorer->Ended = true;
        return true;
    case 'p':
    case HOST_KEY_PAUSE:
        Explorer->Paused = !Explorer->Paused;
        return true;
    case HOST_KEY_FOCUSLOST:
        Explorer->Paused = true;
        return true;
    case HOST_KEY_RESUME:
        Explorer->Paused = false;
        return true;
    case HOST_KEY_HOME:
        *View = Explorer->Start;
        return true;
    case HOST_KEY_F1:
        Explorer->Help = !Explorer->Help;
        return true;
    case 9:
    case HOST_KEY_F2:
        Explorer->Status = !Explorer->Status;
        return true;
    case '+':
    case '=':
        Explorer->Speed = (float)std::min(Explorer->Speed * SpeedFactor, MaxSpeed);
        return true;
    case '-':
        Explorer->Speed = (float)std::max(Explorer->Speed / SpeedFactor, MinSpeed);
        return true;
    default:
        return false;
    }
}

void EXPLORE_Wheel(Explorer_t *Explorer, int Notches) {
    for (; Notches < 0; Notches++) EXPLORE_Key(Explorer, nullptr, '+');
    for (; Notches > 0; Notches--) EXPLORE_Key(Explorer, nullptr, '-');
}

void EXPLORE_Steer(Explorer_t *Explorer, View_t *View, short mx, short my, int Buttons,
                   double Seconds) {
    if (Explorer->Paused) return;
    Explorer->Flown += Seconds;
    Turn(Explorer, View, mx, my);
    double fast = HOST_KeyHeld(HOST_KEY_SHIFT) ? FastFactor : 1;
    double d = Explorer->Speed * fast * std::min(Seconds, MaxStep);
    int forward = Axis('w', HOST_KEY_UP, 's', HOST_KEY_DOWN);
    forward += ((Buttons & 2) != 0) - ((Buttons & 1) != 0); // the flythrough's buttons
    int side = Axis('d', HOST_KEY_RIGHT, 'a', HOST_KEY_LEFT);
    int rise = Axis('r', HOST_KEY_PAGEUP, 'f', HOST_KEY_PAGEDOWN);
    if (forward) MOVE_Forward(View, (float)(std::clamp(forward, -1, 1) * d));
    if (side) { // level, at right angles to the line of sight
        // The angle tables' values, as the flythrough's step takes them, so
        // that every platform slides the same way.
        double cosA = M3D_CosOfSteps(View->Angle.y), sinA = M3D_SinOfSteps(View->Angle.y);
        View->Position.x = (float)(View->Position.x + cosA * side * d);
        View->Position.z = (float)(View->Position.z - sinA * side * d);
    }
    if (rise) View->Position.y = (float)(View->Position.y - rise * d); // up is -y
}

// The keys of one frame, after the frame's poll; true when the flight ends.
static bool TakeKeys(Explorer_t *e, View_t *view) {
    if (HOST_TakeFocusLost()) EXPLORE_Key(e, view, HOST_KEY_FOCUSLOST);
    int key;
    while (!e->Ended && HOST_NextKey(&key)) EXPLORE_Key(e, view, key);
    return e->Ended;
}

int32_t EXPLORE_Fly(Explorer_t *Explorer, World_t *World, View_t *View) {
    short mx = 0, my = 0, buttons = 0;
    int32_t frames = 0;
    SKY_Start();
    MOUSE_EnableWheel();
    HOST_StepSeconds(); // the first frame's step counts from here
    for (;;) {
        HOST_KeyWaiting(); // the frame's poll: the headless backend plays a line here
        if (TakeKeys(Explorer, View)) break;
        double seconds = HOST_StepSeconds();
        if (seconds > 0)
            Explorer->Rate =
                Explorer->Rate > 0 ? 0.9 * Explorer->Rate + 0.1 / seconds : 1 / seconds;
        MOUSE_Get(&mx, &my, &buttons);
        MOUSE_Relative(&mx, &my);
        EXPLORE_Wheel(Explorer, (int8_t)(buttons >> 8));
        EXPLORE_Steer(Explorer, View, mx, my, buttons, seconds);
        W3D_Update(World);
        if (Explorer->Floor) FLOOR_Hold(World, View);
        SKY_Draw(View);
        ENG3D_DisplayView(World, View);
        OVERLAY_Draw(Explorer, View);
        VID_Display();
        frames = ARITH_Add(frames, 1);
    }
    return frames;
}

// The fewest decimals of `value` that read back to the same float (%.9g,
// which always does, for values too small for that).
static void ShortFloat(float value, char *text, int size) {
    for (int decimals = 0; decimals <= 9; decimals++) {
        std::snprintf(text, (size_t)size, "%.*f", decimals, (double)value);
        if (std::strtof(text, nullptr) == value) return;
    }
    std::snprintf(text, (size_t)size, "%.9g", (double)value);
}

void EXPLORE_ViewText(const View_t *View, char *Text, int Size) {
    const float v[6] = {View->Position.x, View->Position.y, View->Position.z,
                        View->Angle.x,    View->Angle.y,    View->Angle.z};
    int used = std::snprintf(Text, (size_t)Size, "--view");
    for (float value : v) {
        char number[32];
        ShortFloat(value, number, sizeof number);
        if (used < Size) used += std::snprintf(Text + used, (size_t)(Size - used), " %s", number);
    }
}
