// sdl_local.h: internals shared by the files of the sdl backend.
#pragma once

// Puts standard input, when it is a terminal, into key-at-a-time mode
// without echo (output processing stays as it was, so '\n' still starts a
// new line). Returns false when standard input is not a terminal.
bool SDLTERM_Start();

// Queues one key press for each burst of bytes the terminal delivered since
// the last call, so that a key sending an escape sequence counts once.
void SDLTERM_ReadKeys();

// Gives the terminal its settings back; harmless when it was never changed.
void SDLTERM_Restore();

// Starts SDL's video on a display that answers, before anything waits for a
// key: ends the program with one line "PROGRAM: no display: WHY" when there
// is none, when it does not answer within a few seconds, or when its driver
// takes no keys and `terminal` is false (sdl_display.cpp).
void SDLDISP_Open(bool terminal);
