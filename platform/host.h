// host.h: the emulated PC that the engine is written against.
//
// The engine talks to its host the way a protected-mode DOS program talks to
// the machine: real-mode interrupts (video BIOS and VBE on 10h, the mouse
// driver on 33h) issued through the DOS extender, reads of conventional
// memory, a physical-address mapping for the linear frame buffer, word
// copies into display memory, the VGA DAC ports, and the console's keyboard,
// text output and clock. platform/ emulates all of it on Linux; a backend
// chosen at link time (platform/sdl or platform/headless) shows the emulated
// display and feeds the emulated keyboard and mouse.
#pragma once

#include <cstdint>
#include <csignal>
#include <cstddef>

// ---------------------------------------------------------------------------
// Real-mode interrupts (the DOS extender's "simulate real-mode interrupt")

// The register image passed to and returned from a real-mode interrupt.
struct HOST_Regs {
    uint32_t eax, ebx, ecx, edx, esi, edi;
    uint16_t es, ds;
};

// Issues real-mode interrupt `intno` with `regs`; the results are in `regs`
// afterwards. 10h is the video BIOS with its VBE functions (4Fxxh), 33h the
// mouse driver. Other interrupts return with the registers unchanged.
void HOST_RealModeInt(int intno, HOST_Regs *regs);

// Segment of the extender's conventional-memory transfer buffer (at least
// 512 bytes), which real-mode services such as VBE 4F00h/4F01h fill.
uint16_t HOST_TransferSegment();

// Copies `size` bytes of conventional memory starting at linear address
// `linear` (below 1 MB) into `dest`. Bytes outside conventional memory read
// as 0.
void HOST_ReadConventional(uint32_t linear, void *dest, size_t size);

// DPMI 0800h: maps `size` bytes of physical memory at `physical` into the
// program's linear address space. Returns the linear address, or 0xFFFFFFFF
// when the range cannot be mapped.
uint32_t HOST_MapPhysical(uint32_t physical, uint32_t size);

// Copies `words` 4-byte words from `source` to linear address `linear`: the
// VGA window at A0000h or an address obtained from HOST_MapPhysical. Words
// that fall outside display memory are dropped. Several threads may copy
// to parts of display memory of their own at once.
void HOST_WriteWords(uint32_t linear, const void *source, uint32_t words);

// VGA port output (3C8h DAC write index, 3C9h DAC data); other ports are
// ignored.
void HOST_OutPort(uint16_t port, uint8_t value);

// ---------------------------------------------------------------------------
// Keyboard, console, clock and program end

// Answers at once whether a key press is waiting; the key stays queued.
bool HOST_KeyWaiting();

// Removes one waiting key press and returns its code; waits for one if the
// queue is empty. Nothing is echoed.
int HOST_ReadKey();

// Puts a key press into the queue (the backends call this).
void HOST_PushKey(int key);

// Key codes, as a PC keyboard's BIOS gives them: a character key is its
// (lower-case) character or control code, Esc 27, Tab 9, Enter 13; a key
// without a character is 256 plus its scan code.
const int HOST_KEY_F1 = 0x13B, HOST_KEY_F2 = 0x13C, HOST_KEY_HOME = 0x147, HOST_KEY_UP = 0x148,
          HOST_KEY_PAGEUP = 0x149, HOST_KEY_LEFT = 0x14B, HOST_KEY_RIGHT = 0x14D,
          HOST_KEY_DOWN = 0x150, HOST_KEY_PAGEDOWN = 0x151, HOST_KEY_PAUSE = 0x145,
          HOST_KEY_SHIFT = 0x12A;
// The code HOST_TakeFocusLost stands for in the recorded flight, and the
// key press the web page queues when it has the pointer again.
const int HOST_KEY_FOCUSLOST = 0x1FF, HOST_KEY_RESUME = 0x1FE;

// Removes one waiting key press into *key and returns true, or returns false
// at once when none waits; unlike the key-waiting test it never asks the
// backend for more (so the headless backend plays no script line).
bool HOST_NextKey(int *key);

// Whether `key` is held down now. The backends report presses and releases
// with HOST_SetKeyHeld and let go of every key with HOST_ReleaseKeys (when
// their window loses the focus, say).
bool HOST_KeyHeld(int key);
void HOST_SetKeyHeld(int key, bool held);
void HOST_ReleaseKeys();

// HOST_LoseFocus: the backend's window lost the keyboard's focus.
// HOST_TakeFocusLost: true once after each loss.
void HOST_LoseFocus();
bool HOST_TakeFocusLost();

// Seconds since the previous call (0 at the first), in whole microseconds:
// the time step of a program that moves by time instead of per frame. The
// headless backend gives the recorded step of the frame it plays
// (HOST_SetNextStep), so that a replay moves exactly as the flight did.
double HOST_StepSeconds();
void HOST_SetNextStep(int Microseconds);

// What the program read of the keyboard since the previous call: each key
// found held (once), each key press taken and focus loss seen
// (HOST_KEY_FOCUSLOST), and the step in microseconds (-1 when none was
// read). The flight recorder writes them beside the mouse's readings.
const int HOST_MaxKeyReadings = 16;
struct HOST_KeyReadings {
    int StepMicros = -1;
    int HeldCount = 0, Held[HOST_MaxKeyReadings];
    int PressedCount = 0, Pressed[HOST_MaxKeyReadings];
};
void HOST_TakeKeyReadings(HOST_KeyReadings *readings);

// The console's text output: formats as printf does and writes the text to
// standard output, and onto the emulated text screen (HOST_GetTextScreen)
// as the BIOS teletype output does: at the cursor, '\n' to the start of the
// next row, wrapping at the last column, scrolling at the last row.
void HOST_Print(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The text screen of mode 3: Rows x Columns characters, row after row, and
// the cursor. A mode set clears it (unless it keeps display memory), as it
// clears display memory.
struct HOST_TextScreen {
    int Columns, Rows;
    const char *Cells; // Rows * Columns characters, ' ' where nothing was written
    int CursorColumn, CursorRow;
};
void HOST_GetTextScreen(HOST_TextScreen *screen);

// True when the text screen changed since the previous call.
bool HOST_TakeTextChanged();

// Clock: ticks since the first reading, 91 per second (the first reading
// returns 0).
uint32_t HOST_Ticks();

// Ends the program at once with `status`, after giving the terminal and the
// window back. Nothing the program allocated is released.
[[noreturn]] void HOST_Exit(int status);

// The process around the program; main calls it first. Has the backend note
// its inputs (BACKEND_NoteInputs). Opens /dev/null on
// any of descriptors 0, 1 and 2 that is closed, so that no file or
// connection opened later takes the place of a standard stream; turns
// SIGTERM, SIGINT and SIGHUP (unless ignored when the program started) into
// a key press, so that a signal ends the flight as a key would, the program
// then ending by that signal (status 128 + its number) once main returns
// (the frame being drawn ends at once, HOST_StopFrame, and a call that
// blocks on a file, a FIFO or a pipe returns EINTR, within 50 ms);
// and at exit refuses to pass a lost line of standard output (a full
// device, a closed pipe, a closed descriptor) for success: one line on
// standard error and status 1. A second call does nothing.
void HOST_StartProcess();

// The signal that asked the program to end, or 0.
int HOST_EndSignal();

// Set with it, or by HOST_FrameGoesOn: the frame being drawn ends at once,
// as far as it got, so that a frame of an enormous world does not hold the
// program. Frames presented from then on may be unfinished: the records
// leave them out.
extern volatile sig_atomic_t HOST_StopFrame;

// Asked by the engine between objects and blocks of polygons
// (ENG3D_DisplayView): false once HOST_StopFrame is set. When 100 ms have
// passed since the last key test, it polls the backend as a key test would
// (the window's keys and its closing), and with HOST_KeysEndFrame(true) a
// key then waiting sets HOST_StopFrame. A frame shorter than that polls
// nothing and is never stopped but by a signal.
bool HOST_FrameGoesOn();

// Asks a window that shows the text screen (a program started without a
// terminal) to keep showing it at the program's end, with its last lines,
// until a key, the window's closing, an end signal or `Milliseconds`, so
// that a person sees how the flight ended; 0, the default, closes it at
// once. Backends that show no text screen in a window ignore it.
void HOST_HoldTextAtEnd(int Milliseconds);
// What HOST_HoldTextAtEnd asked, for the backend.
int HOST_TextHoldAtEnd();

// Whether a key that comes during a long frame ends it: the flythrough,
// which any key ends, sets this; off by default.
void HOST_KeysEndFrame(bool On);

// ---------------------------------------------------------------------------
// Presentation pace, as the program asks the host for it

// HOST_SetFrameRate(HOST_DisplayRate), the default, leaves the pace to the
// backend: the window presents each frame at the emulated display's next
// vertical retrace (HOST_RefreshRate), the headless backend as soon as it
// comes. 0 presents every frame as soon as it comes, N > 0 at N frames a
// second: frame k of a graphics mode k/N seconds after its first frame,
// unless it is late. HOST_FrameRate gives the setting back.
const int HOST_DisplayRate = -1;
void HOST_SetFrameRate(int FramesPerSecond);
int HOST_FrameRate();

// The emulated display's refresh rate in `mode`: 70 Hz in mode 13h (and
// other BIOS modes), 60 Hz in the VBE modes.
int HOST_RefreshRate(int mode);

// ---------------------------------------------------------------------------
// Records of the flight, which the backend keeps as it presents frames

// HOST_RecordFlight creates FileName for the flight as flown: from the first
// frame of the next graphics mode on, each presented frame adds one line
// "mx my buttons" (HOST_TakeMouseReadings), the flight script that the
// headless backend replays to the same frames. HOST_RecordGif creates
// FileName for the presented frames as an animated GIF. Both return false
// when the file cannot be created, with HOST_RecordError naming it and the
// cause. The records are finished when the display goes back to text mode;
// one that holds no frame then is removed.
bool HOST_RecordFlight(const char *FileName);
bool HOST_RecordGif(const char *FileName);
const char *HOST_RecordError();

// Adds "# Text" to the recorded flight (ignored by the script reader),
// before the frames' lines.
void HOST_RecordComment(const char *Text);

// ---------------------------------------------------------------------------
// Mouse driver state, fed by the backends and read through interrupt 33h

// Adds motion in mickeys to the driver's counters (positive: right, toward
// the user) and moves the pointer with it.
void HOST_MouseMotion(int dx, int dy);

// Sets the buttons held: bit 0 left, bit 1 right, bit 2 middle.
void HOST_MouseButtons(int buttons);

// Adds wheel motion in notches (negative: away from the user), which the
// driver reports once the program asked for it (function 11h, the wheel
// extension): function 03h then gives the notches since its last call in
// BH, as a signed byte, and the flight recorder keeps them in the buttons'
// bits 8 to 15.
void HOST_MouseWheel(int notches);

// What the program read from the driver since the previous call: the motion
// that function 0Bh returned (each reading as the 16-bit signed value the
// program gets), summed, and the buttons that 03h returned last (0 before
// any). The flight recorder writes them as one line a frame.
void HOST_TakeMouseReadings(int *mx, int *my, int *buttons);

// ---------------------------------------------------------------------------
// The emulated display, as the backends show it and the tests read it back

// What the adapter shows at present.
struct HOST_Display {
    int Mode;              // 3 (text), 13h, or the VBE mode number without its flag bits
    bool Linear;           // the VBE mode was set with the linear-frame-buffer request
    int Width, Height;     // visible frame in pixels; 0 x 0 in text mode
    const uint8_t *Memory; // display memory; the visible frame is its first Width x Height
                           // bytes, row after row
    uint32_t MemorySize;   // bytes of display memory
    const uint8_t *Dac;    // the DAC: 256 entries of red, green, blue, 6 bits each
};

// A 6-bit DAC value as an 8-bit colour component (63 gives 255).
inline uint8_t HOST_DacTo8(uint8_t value) {
    return (uint8_t)((value << 2) | (value >> 4));
}

// Fills `display` with the adapter's present state. The pointers stay valid
// for the whole run.
void HOST_GetDisplay(HOST_Display *display);

// HOST_TakeDisplayChanged: true when display memory was written since its
// previous call; HOST_TakeDacChanged: the same for the DAC. A mode switch
// (which clears display memory and loads the default DAC) does not set the
// first: backends hear of it through BACKEND_ModeChanged, and one that
// writes a frame per change writes exactly one per presentation.
bool HOST_TakeDisplayChanged();
bool HOST_TakeDacChanged();

// ---------------------------------------------------------------------------
// Test hooks: another adapter, and what it was asked to do

// The adapter that HOST_TestResetAdapter installs.
struct HOST_TestAdapter {
    uint16_t Version = 0x0200;      // VBE version reported by 4F00h (0102h: no linear buffer)
    uint16_t Granularity = 64;      // WinGranularity of every VBE mode, in KB
    uint16_t Width = 0, Height = 0; // when both are non-zero: the resolution of every VBE mode
    bool MapFails = false;          // DPMI 0800h refuses every mapping
};

// Puts the adapter back to power-on state (text mode 3, display memory and
// DAC cleared, logs empty) with `config`.
void HOST_TestResetAdapter(const HOST_TestAdapter &config);

// One call of HOST_WriteWords that reached the adapter.
struct HOST_TestWrite {
    uint32_t Linear; // destination address
    uint32_t Words;  // 4-byte words copied
    uint16_t Window; // window A position (4F05h units) at the time
};

// Copies up to `max` entries of the write log (oldest first) into `log`
// and returns the number of writes since the last reset.
int HOST_TestWriteLog(HOST_TestWrite *log, int max);

// Fills all display memory with `value` without marking it changed.
void HOST_TestFillDisplay(uint8_t value);

// Empties the key queue.
void HOST_TestClearKeys();

// ---------------------------------------------------------------------------
// Implemented by each backend (platform/sdl, platform/headless)

// Called by the keyboard and mouse services before they answer: the backend
// takes its pending input, and shows the display memory if it changed since
// the last call.
void BACKEND_Poll();

// Called by the key-waiting test when no key is queued after the poll. The
// headless backend plays the next line of its flight script here (or queues
// the key that ends the frame loop); the sdl backend shows its window when
// no terminal can give the key, and rests a little when polled in a loop.
void BACKEND_KeyQueueEmpty();

// Called by the emulated adapter after a video mode change (mode 3 is text).
void BACKEND_ModeChanged(int mode);

// Called by HOST_Exit: gives the terminal and the window back.
void BACKEND_Shutdown();

// Called by HOST_StartProcess: the backend notes the files that it reads on
// its own (the headless flight script) as the run's inputs, so that no
// output of the run is opened onto them (world/replace.h).
void BACKEND_NoteInputs();
