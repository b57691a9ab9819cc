// sdl_backend.cpp: the sdl backend: a window on the emulated display, the
// mouse and the keyboard.
//
// The window shows the visible display memory through the DAC, with the
// 4:3 aspect of the screens these modes were made for, letterboxed, in a
// resizable window. It opens at the first graphics mode and hides at mode
// 3; while no terminal can give a key, a key wait in text mode shows it too,
// with the text screen (the prompt), so the key can come from the window.
// In graphics modes the pointer is captured and its motion becomes mickeys;
// while another window has the focus, the mouse is ignored and its buttons
// count as released. Keys pressed in the window or (when standard input is
// a terminal) in the terminal are queued, and the window's keys are also
// held until released; closing the window counts as a key press. The host
// keeps a few keys of its own, never queued: F12 writes a screenshot,
// Alt+Enter toggles full screen, Ctrl+F10 releases and captures the
// pointer (a click in the window captures it too); and as a PC keyboard's
// BIOS does, it queues nothing for a modifier key (Shift, Ctrl, Alt, the
// system key) pressed alone.
#include "platform/capture/capture.h"
#include "platform/glyphs.h"
#include "platform/host.h"
#include "platform/pace.h"
#include "platform/sdl/sdl_local.h"

#include "math/arith.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
const int StartWidth = 960, StartHeight = 720; // 320x200 at 3x, 4:3
const int UnitsPerMickey = 2;                  // SDL motion units per mickey
const int CloseKey = 27;                       // the key press a closed window gives

struct SdlBackend {
    bool Started = false;
    bool Terminal = false; // keys also come from the terminal
    SDL_Window *Window = nullptr;
    SDL_Renderer *Renderer = nullptr;
    SDL_Texture *Texture = nullptr;
    int TextureWidth = 0, TextureHeight = 0;
    bool Shown = false;
    bool Focused = true;   // false from a focus loss until the focus comes back
    bool Released = false; // the pointer was let go with Ctrl+F10
    bool FullScreen = false;
    bool Graphics = false;
    bool Redraw = false;
    bool Presented = false;   // a new frame was shown since the last key test
    int IdleTests = 0;        // key tests in a row without a new frame
    int RestX = 0, RestY = 0; // motion not yet worth a mickey
    int Swallowed = 0;        // buttons of the click that took the pointer back, until let go
};
SdlBackend Sdl;
} // namespace

// The rectangle of a W x H window that shows the display: the largest 4:3
// one, centred, with black bars beside or above and below it.
static SDL_Rect Letterbox(int w, int h) {
    SDL_Rect r;
    if ((int64_t)w * 3 >= (int64_t)h * 4) {
        r.h = h;
        r.w = (int)((int64_t)h * 4 / 3);
    } else {
        r.w = w;
        r.h = (int)((int64_t)w * 3 / 4);
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

// SDL's button mask as the mouse driver's bits: 0 left, 1 right, 2 middle.
static int DriverButtons(uint32_t mask) {
    return ((mask & SDL_BUTTON_LMASK) ? 1 : 0) | ((mask & SDL_BUTTON_RMASK) ? 2 : 0) |
           ((mask & SDL_BUTTON_MMASK) ? 4 : 0);
}

// Whole mickeys out of `units` of motion plus what was left over before.
static int Mickeys(int units, int &rest) {
    int total = ARITH_Add(rest, units);
    rest = total % UnitsPerMickey;
    return total / UnitsPerMickey;
}

// The buttons held now. SDL's own record misses a release made while
// another window had the focus and would keep that button held; the
// pointer's global state does not.
static int PointerButtons() {
    return DriverButtons(SDL_GetGlobalMouseState(nullptr, nullptr));
}

[[noreturn]] static void FailWindow(const char *what) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: cannot open a window: %s\n", program_invocation_short_name, what);
    HOST_Exit(1);
}

static void OpenWindow() {
    if (Sdl.Window) return;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) FailWindow(SDL_GetError());
    std::string title = std::string(program_invocation_short_name) +
                        " - F12 screenshot, Alt+Enter full screen, Ctrl+F10 release the pointer";
    Sdl.Window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, StartWidth,
                         StartHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!Sdl.Window) FailWindow(SDL_GetError());
    Sdl.Renderer = SDL_CreateRenderer(Sdl.Window, -1, 0);
    if (!Sdl.Renderer) Sdl.Renderer = SDL_CreateRenderer(Sdl.Window, -1, SDL_RENDERER_SOFTWARE);
    if (!Sdl.Renderer) FailWindow(SDL_GetError());
}

static void ShowWindow() {
    OpenWindow();
    if (Sdl.Shown) return;
    SDL_ShowWindow(Sdl.Window);
    SDL_RaiseWindow(Sdl.Window);
    Sdl.Shown = true;
    Sdl.Redraw = true;
}

static void HideWindow() {
    if (!Sdl.Shown) return;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_HideWindow(Sdl.Window);
    Sdl.Shown = false;
}

// Converts the visible display memory through the DAC into the texture.
static bool FillTexture(const HOST_Display &d) {
    if (!Sdl.Texture || Sdl.TextureWidth != d.Width || Sdl.TextureHeight != d.Height) {
        if (Sdl.Texture) SDL_DestroyTexture(Sdl.Texture);
        Sdl.Texture = SDL_CreateTexture(Sdl.Renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, d.Width, d.Height);
        Sdl.TextureWidth = d.Width;
        Sdl.TextureHeight = d.Height;
        if (!Sdl.Texture) return false;
    }
    uint32_t colours[256];
    for (int i = 0; i < 256; i++) {
        const uint8_t *e = &d.Dac[i * 3];
        colours[i] = 0xFF000000u | (uint32_t)HOST_DacTo8(e[0]) << 16 |
                     (uint32_t)HOST_DacTo8(e[1]) << 8 | HOST_DacTo8(e[2]);
    }
    void *pixels;
    int pitch;
    if (SDL_LockTexture(Sdl.Texture, nullptr, &pixels, &pitch) != 0) return false;
    for (int y = 0; y < d.Height; y++) {
        auto *row = (uint32_t *)((uint8_t *)pixels + (size_t)y * pitch);
        const uint8_t *source = d.Memory + (size_t)y * d.Width;
        for (int x = 0; x < d.Width; x++) row[x] = colours[source[x]];
    }
    SDL_UnlockTexture(Sdl.Texture);
    return true;
}

// The text screen as the display of a graphics mode would show it: the
// characters in the engine's font, light grey on black, each 8 x 16 pixels
// (the glyph's pixels doubled in height), the cursor a line under its cell.
static HOST_Display TextPicture(std::vector<uint8_t> &pixels, uint8_t *dac) {
    HOST_TextScreen t;
    HOST_GetTextScreen(&t);
    const int cellWidth = 8, cellHeight = 16;
    HOST_Display d = {};
    d.Mode = 3;
    d.Width = t.Columns * cellWidth;
    d.Height = t.Rows * cellHeight;
    pixels.assign((size_t)d.Width * d.Height, 0);
    for (int row = 0; row < t.Rows; row++)
        for (int col = 0; col < t.Columns; col++) {
            const uint8_t *glyph = FONT_Glyph((unsigned char)t.Cells[row * t.Columns + col]);
            for (int y = 0; y < 2 * FONT_GlyphHeight; y++)
                for (int x = 0; x < FONT_GlyphWidth; x++)
                    if (glyph[y / 2] & (1 << (FONT_GlyphWidth - 1 - x)))
                        pixels[(size_t)(row * cellHeight + 1 + y) * d.Width + col * cellWidth + 1 +
                               x] = 1;
        }
    uint8_t *cursor =
        &pixels[(size_t)(t.CursorRow * cellHeight + 14) * d.Width + t.CursorColumn * cellWidth];
    std::fill(cursor, cursor + cellWidth - 1, 1);
    std::fill(cursor + d.Width, cursor + d.Width + cellWidth - 1, 1);
    std::memset(dac, 0, 768);
    dac[3] = dac[4] = dac[5] = 42; // the text colour's grey
    d.Memory = pixels.data();
    d.Dac = dac;
    return d;
}

static void Draw() {
    HOST_Display d;
    HOST_GetDisplay(&d);
    std::vector<uint8_t> textPixels;
    uint8_t textDac[768];
    if (!Sdl.Graphics) d = TextPicture(textPixels, textDac);
    SDL_SetRenderDrawColor(Sdl.Renderer, 0, 0, 0, 255);
    SDL_RenderClear(Sdl.Renderer);
    if (d.Width > 0 && d.Height > 0 && FillTexture(d)) {
        int w, h;
        SDL_GetRendererOutputSize(Sdl.Renderer, &w, &h);
        SDL_Rect where = Letterbox(w, h);
        SDL_RenderCopy(Sdl.Renderer, Sdl.Texture, nullptr, &where);
    }
    SDL_RenderPresent(Sdl.Renderer);
    Sdl.Redraw = false;
}

// The mouse steers the flight: a graphics mode, the focus, the pointer held.
static bool Steering() {
    return Sdl.Graphics && Sdl.Focused && !Sdl.Released;
}

static void Screenshot() {
    std::string error;
    std::string name = CAPTURE_Screenshot(program_invocation_short_name, error);
    if (name.empty())
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
    else
        std::fprintf(stderr, "%s: screenshot %s\n", program_invocation_short_name, name.c_str());
}

static void ToggleFullScreen() {
    Sdl.FullScreen = !Sdl.FullScreen;
    SDL_SetWindowFullscreen(Sdl.Window, Sdl.FullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    Sdl.Redraw = true;
}

static void TogglePointer() {
    Sdl.Released = !Sdl.Released;
    if (Sdl.Graphics) SDL_SetRelativeMouseMode(Sdl.Released ? SDL_FALSE : SDL_TRUE);
    Sdl.RestX = Sdl.RestY = 0;
}

// Takes the host's own keys; true when `key` was one of them (or a modifier
// alone) and so is not the program's.
static bool HostKey(const SDL_Keysym &key) {
    switch (key.sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
        return true;
    case SDLK_F12:
        Screenshot();
        return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (!(key.mod & KMOD_ALT)) return false;
        ToggleFullScreen();
        return true;
    case SDLK_F10:
        if (!(key.mod & KMOD_CTRL)) return false;
        TogglePointer();
        return true;
    default:
        return false;
    }
}

// The BIOS key code of an SDL key (host.h): characters and control codes as
// they are, other keys 256 plus their PC scan code; 0 for one the PC
// keyboard has no code for, which is still queued by its SDL number.
static int BiosKey(SDL_Keycode sym) {
    if (sym > 0 && sym < 128) return sym;
    switch (sym) {
    case SDLK_F1:
        return HOST_KEY_F1;
    case SDLK_F2:
        return HOST_KEY_F2;
    case SDLK_HOME:
        return HOST_KEY_HOME;
    case SDLK_UP:
        return HOST_KEY_UP;
    case SDLK_PAGEUP:
        return HOST_KEY_PAGEUP;
    case SDLK_LEFT:
        return HOST_KEY_LEFT;
    case SDLK_RIGHT:
        return HOST_KEY_RIGHT;
    case SDLK_DOWN:
        return HOST_KEY_DOWN;
    case SDLK_PAGEDOWN:
        return HOST_KEY_PAGEDOWN;
    case SDLK_PAUSE:
        return HOST_KEY_PAUSE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return HOST_KEY_SHIFT;
    case SDLK_KP_PLUS:
        return '+';
    case SDLK_KP_MINUS:
        return '-';
    default:
        return 0;
    }
}

// The key's code in the queue: its BIOS code, else SDL's low 16 bits.
static int QueuedKey(SDL_Keycode sym) {
    int code = BiosKey(sym);
    return code ? code : (int)(sym & 0xFFFF);
}

// A key that SDL reports as '=' with Shift (on most layouts the '+' key).
static int ShiftedKey(const SDL_Keysym &key) {
    if (key.sym == SDLK_EQUALS && (key.mod & KMOD_SHIFT)) return '+';
    return QueuedKey(key.sym);
}

static void TakeEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: // the window was closed
            HOST_PushKey(CloseKey);
            break;
        case SDL_KEYDOWN:
            if (!e.key.repeat) HOST_SetKeyHeld(QueuedKey(e.key.keysym.sym), true);
            if (!e.key.repeat && !HostKey(e.key.keysym)) HOST_PushKey(ShiftedKey(e.key.keysym));
            break;
        case SDL_KEYUP:
            HOST_SetKeyHeld(QueuedKey(e.key.keysym.sym), false);
            break;
        case SDL_MOUSEBUTTONDOWN: // a click takes the pointer back after Ctrl+F10
            if (Sdl.Graphics && Sdl.Released && Sdl.Focused) {
                TogglePointer();
                Sdl.Swallowed = PointerButtons(); // the click itself steers nothing
            }
            break;
        case SDL_MOUSEWHEEL: // away from the user is up: negative notches
            if (Steering())
                HOST_MouseWheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y
                                                                            : -e.wheel.y);
            break;
        case SDL_MOUSEMOTION: // captured motion comes even while another window has the focus
            if (Steering())
                HOST_MouseMotion(Mickeys(e.motion.xrel, Sdl.RestX),
                                 Mickeys(e.motion.yrel, Sdl.RestY));
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                Sdl.Focused = false;
                HOST_ReleaseKeys(); // their releases go to the other window
                HOST_LoseFocus();
            }
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Sdl.Focused = true;
            Sdl.Redraw = true;
            break;
        default:
            break;
        }
    }
    Sdl.Swallowed &= PointerButtons();
    if (Sdl.Graphics) HOST_MouseButtons(Steering() ? PointerButtons() & ~Sdl.Swallowed : 0);
}

// The text screen's last lines in the window for as long as the program
// asked (HOST_HoldTextAtEnd), or until a key or the window's closing; the
// keys of the flight still queued do not count.
static void HoldTextScreen() {
    int hold = HOST_TextHoldAtEnd();
    if (hold <= 0 || !Sdl.Window || Sdl.Terminal || Sdl.Graphics || HOST_EndSignal()) return;
    while (HOST_KeyWaiting()) HOST_ReadKey();
    ShowWindow();
    Draw();
    Uint32 end = SDL_GetTicks() + (Uint32)hold;
    while (!SDL_TICKS_PASSED(SDL_GetTicks(), end) && !HOST_KeyWaiting()) SDL_Delay(10);
}

// Runs at normal program end (and from HOST_Exit): terminal and window back.
static void ShutdownAtExit() {
    BACKEND_Shutdown();
}

static void Start() {
    Sdl.Started = true;
    Sdl.Terminal = SDLTERM_Start();
    std::atexit(ShutdownAtExit);
    SDLDISP_Open(Sdl.Terminal);
}

void BACKEND_Poll() {
    if (!Sdl.Started) Start();
    SDLTERM_ReadKeys();
    if (!Sdl.Window) return;
    TakeEvents();
    if (!Sdl.Shown) return;
    bool frame = HOST_TakeDisplayChanged();
    bool palette = HOST_TakeDacChanged();
    bool text = HOST_TakeTextChanged() && !Sdl.Graphics;
    if (frame && Sdl.Graphics) CAPTURE_Frame(PACE_Frame()); // waits for the frame's retrace
    if (frame || palette || text || Sdl.Redraw) Draw();
    if (frame) Sdl.Presented = true;
}

void BACKEND_KeyQueueEmpty() {
    if (!Sdl.Started) Start();
    // Somebody waits for a key in text mode and the terminal cannot give it.
    if (!Sdl.Graphics && !Sdl.Terminal) ShowWindow();
    // Key tests in a row with no new frame between them are a wait loop:
    // rest a little instead of spinning.
    if (Sdl.Presented) {
        Sdl.Presented = false;
        Sdl.IdleTests = 0;
    } else if (++Sdl.IdleTests > 2) {
        SDL_Delay(2);
    }
}

void BACKEND_ModeChanged(int mode) {
    if (!Sdl.Started) Start();
    CAPTURE_ModeChanged(mode);
    Sdl.Graphics = mode != 3;
    if (!Sdl.Graphics) {
        // Without a terminal the window is where the text shows (the
        // program's last lines among them); with one, the terminal is.
        if (Sdl.Terminal || HOST_TextHoldAtEnd() == 0) HideWindow();
        Sdl.Redraw = true;
        return;
    }
    ShowWindow();
    PACE_Start(PACE_WindowSetting(mode));
    // May be refused; the mouse then moves freely.
    if (!Sdl.Released) SDL_SetRelativeMouseMode(SDL_TRUE);
    Sdl.RestX = Sdl.RestY = 0;
    Sdl.Redraw = true;
}

void BACKEND_Shutdown() {
    HoldTextScreen();
    CAPTURE_Finish();
    SDLTERM_Restore();
    if (!Sdl.Window) return;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    if (Sdl.Texture) SDL_DestroyTexture(Sdl.Texture);
    SDL_DestroyRenderer(Sdl.Renderer);
    SDL_DestroyWindow(Sdl.Window);
    Sdl = SdlBackend();
    Sdl.Started = true; // the exit handler is in place already
    SDL_Quit();
}

void BACKEND_NoteInputs() {} // the window reads no file
