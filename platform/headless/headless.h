// headless.h: internals of the headless backend.
#pragma once

#include "platform/headless/script.h"

// Shows the display memory if it changed since the last call: writes the
// FLY_CAPTURE and FLY_PNG frames (headless_display.cpp).
void HEADLESS_ShowDisplay();

// Writes what the display shows now as a PNG file at path (through the
// DAC); ends the program with one line when it cannot be written.
void HEADLESS_WritePng(const char *path);

// Refuses FLY_CAPTURE or FLY_PNG set to an empty value or to something that
// is not a folder, before any frame is drawn (headless_display.cpp).
void HEADLESS_CheckOutputs();

// Ends the program with the display back in text mode and one line
// "<program>: <what>" on standard error; exit status 2.
[[noreturn]] void HEADLESS_Fail(const char *what);
