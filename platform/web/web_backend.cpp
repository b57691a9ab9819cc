// web_backend.cpp: the web backend: the emulated display in a canvas of a
// browser page, its mouse and keyboard, for the flythrough in a tab.
//
// The page (page.js beside this file) lays out the screen: the text console
// in mode 3, a canvas in the graphics modes, each the largest 4:3 rectangle
// that fits the window. Each poll takes the input the page queued since the
// last one; when the display memory or the DAC changed, the visible frame
// goes through the DAC into the canvas before the program next rests.
//
// main's loops block as they do on the other hosts. Every key test that
// finds the queue empty yields to the browser (Emscripten's ASYNCIFY
// unwinds and later rewinds the stack) and resumes at the next animation
// frame, so the frame loop runs at the display's refresh and the start-up
// key wait rests between frames. A frame rate the program asks for
// (HOST_SetFrameRate) paces the frames to its deadlines instead (platform/
// pace.h); unpaced, the loop gives the browser a turn once a refresh of
// the display (70 or 60 times a second) and goes on as soon as it has had
// it.
//
// A benchmark may give the page a flight (FlyPage.flight, page.js): in a
// graphics mode every key test that finds the queue empty then plays its
// next line to the mouse, as the headless backend plays FLY_SCRIPT, and a
// key press follows the last one; the page is told where the time of the
// flight went (the palette conversion, the browser's turns).
#include "platform/host.h"
#include "platform/pace.h"

#include <emscripten.h>

#include <cstdint>
#include <vector>

namespace {
// The kinds of input event that page.js queues, each with up to two values.
// WebKey is a press (queued and held), WebKeyUp its release, WebHold a
// key held that the queue does not take (a modifier alone), WebFocus the
// loss of the pointer or the page's focus.
enum WebEvent { WebNoEvent, WebKey, WebMotion, WebButtons, WebKeyUp, WebHold, WebFocus, WebWheel };

const int UnitsPerMickey = 2; // pointer motion units per mickey, as in the window

struct WebBackend {
    bool Graphics = false;
    bool Pending = false;        // the display changed since it was last put into the canvas
    double Rested = 0;           // when the browser's last turn ended (emscripten_get_now)
    double TurnMs = 1000 / 70.0; // unpaced, the browser's turns this far apart: a refresh
    int RestX = 0, RestY = 0;    // motion not yet worth a mickey
    std::vector<uint32_t> Pixels;
    bool Flying = false;  // playing the page's flight
    int Played = 0;       // lines of it played
    double ConvertMs = 0; // of the flight: in the palette conversion
    double RestMs = 0;    // and in the browser's turns
};
WebBackend Web;
} // namespace

// clang-format off
EM_JS(void, WebShowMode, (int graphics, int width, int height), {
    FlyPage.showMode(graphics, width, height);
});

// The canvas shows the RGBA bytes where they lie, in the program's memory.
EM_JS(void, WebPresent, (const uint32_t *pixels, int width, int height), {
    FlyPage.present(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width,
                    height);
});

// The page's next queued input event into event[0..2]; 0 when none waits.
EM_JS(int, WebTakeEvent, (int *event), {
    return FlyPage.takeEvent(HEAP32.subarray(event >> 2, (event >> 2) + 3));
});

// The page's flight: 1 with its next line "mx my buttons" in line[0..2], 0
// after its last line or when the page has none.
EM_JS(int, WebTakeFlightLine, (int *line), {
    return FlyPage.takeFlightLine(HEAP32.subarray(line >> 2, (line >> 2) + 3));
});

EM_JS(int, WebHasFlight, (), {
    return FlyPage.flight ? 1 : 0;
});

EM_JS(void, WebFlightEnded, (double convertMs, double restMs), {
    FlyPage.flightEnded(convertMs, restMs);
});

// Gives the browser its turn: until the next animation frame when
// `milliseconds` is negative, else for at least that long.
EM_ASYNC_JS(void, WebRest, (double milliseconds), {
    await FlyPage.rest(milliseconds);
});
// clang-format on

// Whole mickeys out of `units` of motion plus what was left over before.
static int Mickeys(int units, int &rest) {
    int64_t total = (int64_t)rest + units;
    rest = (int)(total % UnitsPerMickey);
    return (int)(total / UnitsPerMickey);
}

static void TakeInput() {
    int event[3];
    while (int kind = WebTakeEvent(event)) {
        switch (kind) {
        case WebKey: // its code
            HOST_SetKeyHeld(event[0], true);
            HOST_PushKey(event[0]);
            break;
        case WebHold:
            HOST_SetKeyHeld(event[0], true);
            break;
        case WebKeyUp:
            HOST_SetKeyHeld(event[0], false);
            break;
        case WebWheel: // notches, negative away from the user
            if (Web.Graphics) HOST_MouseWheel(event[0]);
            break;
        case WebFocus:
            HOST_ReleaseKeys();
            HOST_LoseFocus();
            break;
        case WebMotion: // dx, dy in the pointer's units
            if (Web.Graphics)
                HOST_MouseMotion(Mickeys(event[0], Web.RestX), Mickeys(event[1], Web.RestY));
            break;
        case WebButtons: // bit 0 left, bit 1 right, bit 2 middle
            HOST_MouseButtons(Web.Graphics ? event[0] : 0);
            break;
        default:
            break;
        }
    }
}

// The visible display memory through the DAC, as the canvas's RGBA bytes.
static void Present() {
    HOST_Display d;
    HOST_GetDisplay(&d);
    if (d.Width <= 0 || d.Height <= 0) return;
    double start = emscripten_get_now();
    uint32_t colours[256];
    for (int i = 0; i < 256; i++) {
        const uint8_t *e = &d.Dac[i * 3];
        colours[i] = 0xFF000000u | (uint32_t)HOST_DacTo8(e[2]) << 16 |
                     (uint32_t)HOST_DacTo8(e[1]) << 8 | HOST_DacTo8(e[0]);
    }
    size_t count = (size_t)d.Width * d.Height;
    Web.Pixels.resize(count);
    for (size_t i = 0; i < count; i++) Web.Pixels[i] = colours[d.Memory[i]];
    Web.ConvertMs += emscripten_get_now() - start;
    WebPresent(Web.Pixels.data(), d.Width, d.Height);
}

// The flight's next line to the mouse; after the last, the key that ends it.
static void PlayFlight() {
    int line[3];
    if (Web.Played++ == 0) Web.ConvertMs = Web.RestMs = 0; // timed from its first line
    if (WebTakeFlightLine(line)) {
        HOST_MouseMotion(line[0], line[1]);
        HOST_MouseButtons(line[2]);
        return;
    }
    Web.Flying = false;
    HOST_PushKey(27);
    WebFlightEnded(Web.ConvertMs, Web.RestMs);
}

void BACKEND_Poll() {
    TakeInput();
    bool frame = HOST_TakeDisplayChanged();
    bool palette = HOST_TakeDacChanged();
    if (Web.Graphics && (frame || palette)) Web.Pending = true;
}

// A wait loop, or the display's own pace: until the next animation frame.
static void Rest() {
    double milliseconds = -1;
    if (Web.Pending && HOST_FrameRate() != HOST_DisplayRate) {
        milliseconds = PACE_Delay() * 1000;
        // Unpaced, the browser's turn comes once a refresh of the display,
        // to paint and to take the input, not after every frame: each turn
        // costs a few frames.
        if (milliseconds <= 0 && emscripten_get_now() - Web.Rested < Web.TurnMs) return;
    }
    // The browser paints only while the program rests: the frame goes into
    // the canvas now, and frames that no rest follows are never converted.
    if (Web.Pending) Present();
    Web.Pending = false;
    double start = emscripten_get_now();
    WebRest(milliseconds);
    Web.Rested = emscripten_get_now();
    Web.RestMs += Web.Rested - start;
    TakeInput();
}

void BACKEND_KeyQueueEmpty() {
    Rest();
    if (Web.Flying) PlayFlight();
}

void BACKEND_ModeChanged(int mode) {
    Web.Graphics = mode != 3;
    Web.RestX = Web.RestY = 0;
    Web.Flying = Web.Graphics && WebHasFlight();
    Web.TurnMs = 1000.0 / HOST_RefreshRate(mode);
    HOST_Display d;
    HOST_GetDisplay(&d);
    WebShowMode(Web.Graphics, d.Width, d.Height);
    PACE_Start({HOST_FrameRate() == HOST_DisplayRate ? 0 : HOST_FrameRate(), 0});
    if (!Web.Graphics) HOST_MouseButtons(0);
}

void BACKEND_Shutdown() {}

void BACKEND_NoteInputs() {}
