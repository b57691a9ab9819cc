// capture.h: pictures and records of what the emulated display presents,
// shared by the backends (the engine itself writes no image files).
#pragma once

#include "platform/host.h"

#include <string>

// True when the open file `fd` is a regular file: only such a file is
// removed after a failed or empty record, never a device or a pipe that the
// user named (--gif /dev/stdout, say).
bool CAPTURE_Removable(int fd);

// Writes the visible frame of `display` through its DAC as an 8-bit RGB PNG
// to `path` (a device or FIFO in place). False with `error` ("PATH: cause")
// otherwise, and nothing is left at `path` (a device or FIFO stays); a path
// that is one of the run's inputs (REPLACE_NoteInput) is never opened.
bool CAPTURE_WritePngFile(const std::string &path, const HOST_Display &display, std::string &error);

// Writes the present display as PREFIX-NNNN.png in the current folder, the
// first number whose file does not exist yet, and returns its name; "" with
// `error` when there is no graphics frame or the file cannot be written.
std::string CAPTURE_Screenshot(const char *prefix, std::string &error);

// The backends' side of the flight records (HOST_RecordFlight,
// HOST_RecordGif). CAPTURE_ModeChanged: a graphics mode starts the records'
// frames, text mode finishes them. CAPTURE_Frame: one presented frame of a
// graphics mode, `time` seconds after the mode's first (PACE_Frame); one
// presented once an end signal stopped the frame (HOST_StopFrame) is left
// out, as it may be unfinished.
// CAPTURE_Finish: finishes the records at program end, if they still are
// open, and puts each that holds frames in its place (world/replace.h). A
// record that cannot be written ends the program with one line naming it,
// and leaves what had its name as it was.
void CAPTURE_ModeChanged(int mode);
void CAPTURE_Frame(double time);
void CAPTURE_Finish();

// Ends a program whose flight cannot go on: the records left out, the
// display back in text mode, then one line "PROGRAM: What" on standard
// error and HOST_Exit(Status).
[[noreturn]] void CAPTURE_Fail(const char *What, int Status);

// Leaves out the records still open, for a program that ends in an error
// before its flight has ended (it runs at exit too): what had their names
// stays as it was.
void CAPTURE_Abandon();
