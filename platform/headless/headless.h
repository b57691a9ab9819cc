// headless.h: internals of the headless backend.
#pragma once

#include <string>
#include <vector>

// One frame of a flight script: mouse motion in mickeys and the buttons held.
struct ScriptLine_t {
    int Mx, My, Buttons;
};

// Reads the flight script at path: one line "mx my buttons" per frame, blank
// lines and lines starting with '#' skipped. False, with `error` naming the
// file (and the line) and the fault, when it cannot be read or a line is not
// three integers of the int range.
bool HEADLESS_ReadScript(const char *path, std::vector<ScriptLine_t> &lines, std::string &error);

// Shows the display memory if it changed since the last call: writes the
// FLY_CAPTURE and FLY_PNG frames (headless_display.cpp).
void HEADLESS_ShowDisplay();

// Writes what the display shows now as a PNG file at path (through the
// DAC); ends the program with one line when it cannot be written.
void HEADLESS_WritePng(const char *path);

// Ends the program with one line "<program>: <what>" on standard error.
[[noreturn]] void HEADLESS_Fail(const char *what);
