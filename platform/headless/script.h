// script.h: the flight script reader of the headless backend and the
// benchmark.
//
// A flight script is text, one line "mx my buttons" per frame (three
// integers of the int range: the mouse motion in mickeys and the buttons
// held); blank lines and lines whose first non-blank byte is '#' are
// skipped. A line may be of any length. The reader takes the file byte by
// byte as the flight goes, so an endless source (a FIFO fed by a program)
// flies in constant memory; a NUL byte, a read error or a folder ends the
// reading with an error naming the file and the line. While the source has
// nothing to give, a signal that asks the program to end (HOST_EndSignal)
// ends the script, so that a silent FIFO does not keep the flight going.
#pragma once

#include <string>
#include <vector>

// One frame of a flight script: mouse motion in mickeys and the buttons held.
// A line may go on with fields of the keyboard, each a letter and its
// integers: "t MICROS" the frame's time step (HOST_StepSeconds), "h K..."
// the keys found held, "k K..." the key presses taken (host.h's codes, at
// most HOST_MaxKeyReadings each). A line without them is a line of the
// mouse alone, as every script of the flythrough is.
struct ScriptLine_t {
    int Mx, My, Buttons;
    int StepMicros = -1; // -1: no "t" field
    int HeldCount = 0, Held[16];
    int PressedCount = 0, Pressed[16];
};

// A flight script open for reading, through a buffer of its own.
struct Script_t {
    int Fd = -1;
    std::string Path;
    long Line = 0;            // number of the last line taken from the file
    size_t Pos = 0, End = 0;  // the unread part of Buffer
    unsigned char Buffer[4096];
};

// What SCRIPT_Next found.
enum ScriptResult_t { SCRIPT_FRAME, SCRIPT_END, SCRIPT_ERROR };

// Opens the script at path. False, with `error` ("PATH: cause"), when it
// cannot be opened or is a folder.
bool SCRIPT_Open(const char *path, Script_t &script, std::string &error);

// Reads up to the next frame line: SCRIPT_FRAME with `line` filled,
// SCRIPT_END after the last one, or SCRIPT_ERROR with `error` naming the
// file (and the line) and the fault.
ScriptResult_t SCRIPT_Next(Script_t &script, ScriptLine_t &line, std::string &error);

// Closes the file; the script may be opened again.
void SCRIPT_Close(Script_t &script);

// Reads the whole script at path into `lines` (the benchmark flies it
// several times). False, with `error` as above, on any fault.
bool HEADLESS_ReadScript(const char *path, std::vector<ScriptLine_t> &lines, std::string &error);
