// mouse_driver.cpp: the emulated mouse driver behind interrupt 33h.
//
// Functions 00h (reset), 03h (position and buttons, and the wheel's notches
// in BH once 11h turned the wheel on), 0Bh (motion counters since the last
// 0Bh call, in mickeys) and 11h (the wheel extension: on, one wheel). The pointer moves over a
// 640x200 virtual screen, eight mickeys per eight pixels, as the classic
// driver's defaults have it.
#include "platform/host.h"

#include "math/arith.h"

#include <algorithm>

namespace {
struct MouseState {
    int X = 320, Y = 100;       // pointer position, driver coordinates
    int Buttons = 0;            // bit 0 left, bit 1 right, bit 2 middle
    int CountX = 0, CountY = 0; // mickeys since the last 0Bh
    bool WheelOn = false;       // 11h was called since the reset
    int Wheel = 0;              // notches since the last 03h
};
MouseState Mouse;

// What the program read, for the flight recorder.
struct MouseReadings {
    int Mx = 0, My = 0, Buttons = 0;
};
MouseReadings Readings;
} // namespace

void HOST_TakeMouseReadings(int *mx, int *my, int *buttons) {
    *mx = Readings.Mx;
    *my = Readings.My;
    *buttons = Readings.Buttons;
    Readings.Mx = Readings.My = 0;
}

// The counters wrap as the driver's 16-bit registers do; the pointer stops
// at the edges of the virtual screen.
void HOST_MouseMotion(int dx, int dy) {
    Mouse.CountX = ARITH_Add(Mouse.CountX, dx);
    Mouse.CountY = ARITH_Add(Mouse.CountY, dy);
    Mouse.X = (int)std::clamp<int64_t>((int64_t)Mouse.X + dx, 0, 639);
    Mouse.Y = (int)std::clamp<int64_t>((int64_t)Mouse.Y + dy, 0, 199);
}

void HOST_MouseButtons(int buttons) {
    Mouse.Buttons = buttons & 7;
}

void HOST_MouseWheel(int notches) {
    Mouse.Wheel = (int)std::clamp<int64_t>((int64_t)Mouse.Wheel + notches, -128, 127);
}

// Replaces the low 16 bits of a register with `value`.
static void SetLow16(uint32_t &reg, int value) {
    reg = (reg & 0xFFFF0000u) | ((uint32_t)value & 0xFFFFu);
}

// The wheel's notches since the last 03h as BH shows them, 0 until 11h.
static int TakeWheel() {
    int wheel = Mouse.WheelOn ? Mouse.Wheel & 0xFF : 0;
    Mouse.Wheel = 0;
    return wheel;
}

void MOUSEDRV_Interrupt(HOST_Regs *regs) {
    BACKEND_Poll();
    switch (regs->eax & 0xFFFF) {
    case 0x00: // reset: driver installed, three buttons
        Mouse = MouseState();
        Readings = MouseReadings();
        SetLow16(regs->eax, 0xFFFF);
        SetLow16(regs->ebx, 3);
        break;
    case 0x03:
        SetLow16(regs->ecx, Mouse.X);
        SetLow16(regs->edx, Mouse.Y);
        SetLow16(regs->ebx, Mouse.Buttons | TakeWheel() << 8);
        Readings.Buttons = (int)(regs->ebx & 0xFFFF);
        break;
    case 0x11: // the wheel extension: on, with one wheel
        Mouse.WheelOn = true;
        Mouse.Wheel = 0;
        SetLow16(regs->eax, 0x574D); // "WM": the extension is there
        SetLow16(regs->ecx, 1);
        break;
    case 0x0B:
        SetLow16(regs->ecx, Mouse.CountX);
        SetLow16(regs->edx, Mouse.CountY);
        Readings.Mx = ARITH_Add(Readings.Mx, (int16_t)(regs->ecx & 0xFFFF));
        Readings.My = ARITH_Add(Readings.My, (int16_t)(regs->edx & 0xFFFF));
        Mouse.CountX = Mouse.CountY = 0;
        break;
    default:
        break;
    }
}
