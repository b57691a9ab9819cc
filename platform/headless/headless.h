// headless.h: internals of the headless backend.
#pragma once

// Shows the display memory if it changed since the last call: writes the
// FLY_CAPTURE and FLY_PNG frames (headless_display.cpp).
void HEADLESS_ShowDisplay();

// Ends the program with one line "<program>: <what>" on standard error.
[[noreturn]] void HEADLESS_Fail(const char *what);
