// pace.h: the presentation clock that both backends share.
//
// A backend starts it at each graphics mode and asks it once per presented
// frame. Frame k is due k/Rate seconds after the mode's first frame; the
// clock sleeps until then (to an absolute deadline, so that the pace does not
// drift and no core is burnt waiting). A frame that comes later than its
// deadline is presented at once, and one that is more than a whole period
// late starts the count afresh, so that frames do not rush to catch up.
#pragma once

// How the backend paces a mode and times its frames.
struct PACE_Setting {
    int Rate;     // frames a second to sleep to; 0: no sleeping
    int Timeline; // frames a second of the frames' times (PACE_Frame);
                  // 0: the times at which the frames were presented
};

// The window's setting in `mode` for the program's HOST_FrameRate: the
// display's refresh unless the program asked for another rate (0: none).
PACE_Setting PACE_WindowSetting(int mode);

// The headless setting: no sleeping unless the program asked for a rate;
// frames timed at that rate, or at the display's refresh, as the window
// would present them, so that a recorded animation plays at the flight's
// pace whatever the speed of the machine that replayed it.
PACE_Setting PACE_HeadlessSetting(int mode);

// Starts the count: the next PACE_Frame is frame 0.
void PACE_Start(PACE_Setting setting);

// Waits until the next frame is due and returns its time in seconds since
// frame 0 (when it is due, or when it came if it was late; with a Timeline
// rate, its number divided by that rate).
double PACE_Frame();

// Counts the next frame as PACE_Frame does and returns the seconds until it
// is due (0 when it is late), for a backend that must not sleep: the web
// page yields to the browser for that long instead.
double PACE_Delay();
