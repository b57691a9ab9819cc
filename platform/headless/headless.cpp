// headless.cpp: the headless backend's input, for tests, benchmarks and CI.
//
// There is no window and no keyboard. The start-up key wait is answered by
// one key press. The mouse is played from the flight script named by
// FLY_SCRIPT: one line "mx my buttons" per frame of the frame loop (blank
// lines and lines starting with '#' are skipped), read as the flight goes.
// Each time the key queue is polled while it is empty, the next line's
// motion and buttons reach the mouse driver and the answer is "no key";
// after the last line a key press is queued, so a script of N lines draws
// exactly N frames. A line's keyboard fields (script.h) hold keys, queue
// key presses and give the frame's time step. The first line is read at
// start, so that a script that cannot be read is refused before the display
// mode changes. With FLY_MODES naming a file, every video mode set is
// appended to it as one line of its hexadecimal number (13 for the graphics
// mode, 3 for text), so that a test can see which mode the program left the
// display in.
#include "platform/capture/capture.h"
#include "platform/headless/headless.h"
#include "platform/host.h"
#include "platform/pace.h"
#include "world/replace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
struct HeadlessInput {
    bool Started = false;
    Script_t Script;
    bool HaveNext = false; // Next holds a line not yet played
    ScriptLine_t Next;
};
HeadlessInput Input;
} // namespace

void HEADLESS_Fail(const char *what) {
    CAPTURE_Fail(what, 2);
}

// Reads the script's next frame line into Input.Next, when the frame loop
// asks for it (the first one at start); at its end the script is closed. A
// fault ends the program.
static void ReadNext() {
    std::string error;
    switch (SCRIPT_Next(Input.Script, Input.Next, error)) {
    case SCRIPT_FRAME:
        Input.HaveNext = true;
        return;
    case SCRIPT_END:
        Input.HaveNext = false;
        SCRIPT_Close(Input.Script);
        return;
    case SCRIPT_ERROR:
        HEADLESS_Fail(error.c_str());
    }
}

static void StartInput() {
    Input.Started = true;
    HEADLESS_CheckOutputs();
    if (const char *path = std::getenv("FLY_SCRIPT")) {
        std::string error;
        if (!SCRIPT_Open(path, Input.Script, error)) HEADLESS_Fail(error.c_str());
        ReadNext();
    }
    HOST_PushKey(' '); // answers the start-up key wait
}

void BACKEND_Poll() {
    if (!Input.Started) StartInput();
    HEADLESS_ShowDisplay();
}

// The keyboard of a line: exactly its held keys, its presses queued (focus
// loss as it was seen), its time step for the program's next reading.
static void PlayKeys(const ScriptLine_t &line) {
    HOST_ReleaseKeys();
    for (int i = 0; i < line.HeldCount; i++) HOST_SetKeyHeld(line.Held[i], true);
    for (int i = 0; i < line.PressedCount; i++) {
        if (line.Pressed[i] == HOST_KEY_FOCUSLOST)
            HOST_LoseFocus();
        else
            HOST_PushKey(line.Pressed[i]);
    }
    HOST_SetNextStep(line.StepMicros);
}

// Without a recorded step, a frame takes the time it has on the frames'
// timeline: 1/N s at --fps N, else the display's refresh.
static int TimelineStep() {
    HOST_Display d;
    HOST_GetDisplay(&d);
    PACE_Setting pace = PACE_HeadlessSetting(d.Mode);
    return (int)(1000000 / pace.Timeline);
}

void BACKEND_KeyQueueEmpty() {
    if (!Input.HaveNext && Input.Script.Fd >= 0) ReadNext();
    if (!Input.HaveNext) {
        HOST_ReleaseKeys();
        HOST_PushKey(27); // Esc: the flight's end
        return;
    }
    HOST_MouseMotion(Input.Next.Mx, Input.Next.My);
    HOST_MouseButtons(Input.Next.Buttons);
    HOST_MouseWheel((int8_t)(Input.Next.Buttons >> 8)); // read only once the wheel is on
    PlayKeys(Input.Next);
    if (Input.Next.StepMicros < 0) HOST_SetNextStep(TimelineStep());
    Input.HaveNext = false;
}

// Logged before the records hear of it: a record that fails as the flight
// ends still leaves the display's text mode in the log.
static void LogMode(int mode) {
    const char *path = std::getenv("FLY_MODES");
    if (!path) return;
    FILE *f = std::fopen(path, "ab");
    if (!f) {
        std::string what = std::string(path) + ": " + std::strerror(errno);
        HEADLESS_Fail(what.c_str());
    }
    std::fprintf(f, "%X\n", (unsigned)mode);
    std::fclose(f);
}

void BACKEND_ModeChanged(int mode) {
    PACE_Start(PACE_HeadlessSetting(mode));
    LogMode(mode);
    CAPTURE_ModeChanged(mode);
}

void BACKEND_Shutdown() {
    CAPTURE_Finish();
}

void BACKEND_NoteInputs() {
    REPLACE_NoteInput(std::getenv("FLY_SCRIPT"));
}
