// options.h: the flythrough's command line, one parser for every backend.
//
// OPT_Parse reads argv into an Options_t and never ends the process: main
// prints the usage or the refusal and chooses the exit status, and the web
// page shows the same text on the page. Without arguments the record holds
// the program's own fixed values, so main runs exactly as without a parser.
#pragma once

#include <string>

#include "world/world3d.h"

// What the command line asked for.
struct Options_t {
    const char *DataDir = nullptr; // folder of the data files; nullptr: the current folder
    int Mode = 0x13;               // display mode: 13h or a VBE mode number
    View_t View = {{0, -600, 0}, {0, 0, 0}}; // the camera's start
    bool ViewGiven = false;                  // --view was given
    const char *World = nullptr;  // --world FILE: fly this world file, not the height map
    int Fps = -1;                 // -1: the backend's own pace; 0: unpaced; N: N a second
    const char *Record = nullptr; // --record FILE: the flight as a replayable script
    const char *Gif = nullptr;    // --gif FILE: the flight as an animated GIF
    // The explorer (app/explore.h) and its settings; without --explore the
    // settings play no part.
    bool Explore = false;
    float Speed = 600;        // --speed U: units a second
    float Sensitivity = 0.25; // --sensitivity S: angle steps (1/256 turn) a mickey
    bool InvertY = false;     // --invert-y: the mouse toward you tilts up
    bool NoFloor = false;     // --no-floor: fly through the ground
    int Threads = 1;          // --threads N: threads that draw each frame (the same frames)
};

// The program's version, as --version prints it.
extern const char *const OPT_Version;

// OPT_Parse's answer.
enum OPT_Result { OPT_Run, OPT_Help, OPT_Refused };

// Parses argv[1..argc-1] into *Options (which keeps its defaults for every
// option not given). OPT_Run: go on. OPT_Help: *Message is the usage text
// (ends with a newline), to print on standard output with status 0.
// OPT_Refused: *Message is one line without the program's name or a
// newline ("--fps: "x" is not ...; see --help"), for standard error with
// status 2. Nothing but the arguments is examined, except that --data must
// name an existing folder.
OPT_Result OPT_Parse(int argc, char **argv, Options_t *Options, std::string *Message);

// The path of data file Name: inside Options->DataDir when one was given.
std::string OPT_DataFile(const Options_t *Options, const char *Name);

// The options that replay this flight's frames in the headless build:
// "--mode 13h --view 0 -600 0 0 0 0" (with --data and --world when given),
// each file name a word of the shell (OPT_ShellWord).
std::string OPT_ReplayArguments(const Options_t *Options);

// Text as one word of the shell: as it is when the shell would read it so,
// else in single quotes, or in $'...' when it holds control characters (so
// the word stays on one line).
std::string OPT_ShellWord(const std::string &Text);

// The headless build beside the program that Argv0 started, named so that
// the shell finds it from the current folder: Argv0's folder as given
// ("./flyarnd" gives "./flyarnd-headless"), or the absolute folder of the
// running program when Argv0 has none (it was found on the PATH).
std::string OPT_HeadlessProgram(const char *Argv0);

// The command line that replays the flight recorded into Options->Record,
// pasted into a shell in the folder where the program started:
// FLY_SCRIPT=FILE PROGRAM OPTIONS (PROGRAM from OPT_HeadlessProgram).
std::string OPT_ReplayCommand(const Options_t *Options, const char *Argv0);
