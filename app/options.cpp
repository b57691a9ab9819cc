// options.cpp: the flythrough's command line.
//
// Every option is one row of the table in OptionRows: its name, the values
// it takes, the kind of value (which says how many arguments follow and how
// they are checked) and the field of Options_t it fills.
#include "app/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "flyarnd/version.h"

const char *const OPT_Version = FLYARND_VERSION;

namespace {
enum ValueKind {
    HelpFlag,    // no value: asks for the usage text
    Folder,      // an existing folder (const char *)
    FileName,    // a file to read or write (const char *)
    ModeName,    // a display mode by its name (int)
    ViewValues,  // X Y Z AX AY AZ (View_t)
    FrameRate,   // frames a second, 0 for unpaced (int)
    Flag,        // no value: sets a bool
    Amount,      // a number above 0 (float)
    VersionFlag, // no value: asks for the version line
    ThreadCount, // a whole number from 1 to MaxThreads (int)
};

// Field carries no type, so Kind must agree with the member it points to: a FrameRate row over a
// const char * member would have an int written into it.
struct OptionRow {
    const char *Name;
    const char *Values; // as the usage shows them; "" for none
    ValueKind Kind;
    void *Field; // the member of Options_t it fills
    const char *Help;
};

// Read in both directions: StoreValue goes from name to number, OPT_ReplayArguments from number
// back to name.
struct ModeRow {
    const char *Name;
    int Number;
};
const ModeRow Modes[] = {
    {"13h", 0x13}, {"101h", 0x101}, {"103h", 0x103}, {"105h", 0x105}, {"107h", 0x107}};
// Written out by hand, as is the --mode row's value text, so a mode added to Modes has to be added
// in both places too.
const char *const ModeList = "13h, 101h, 103h, 105h or 107h";

const int MaxRate = 1000;
const int MaxThreads = 64;
const double MaxAmount = 1e6;
const double MaxCoordinate = W3D_MAX_COORDINATE; // the range a world keeps to

std::vector<OptionRow> OptionRows(Options_t *o) {
    return {
        {"--data", "DIR", Folder, &o->DataDir,
         "the folder with porsh.pcx, porsh.tab and castle.txt (default: the current one)"},
        {"--mode", "13h|101h|103h|105h|107h", ModeName, &o->Mode,
         "display mode: 320x200 (the default), 640x480, 800x600, 1024x768, 1280x1024; "
         "VBE modes show the whole screen, the focal distance grows with the width"},
        {"--view", "X Y Z AX AY AZ", ViewValues, &o->View,
         "the camera's start position and angles (256 steps a turn; default 0 -600 0 0 0 0)"},
        {"--fps", "N", FrameRate, &o->Fps,
         "frames a second (default: the display's 70 Hz in 13h, 60 Hz in VBE modes, in the "
         "window; unpaced headless); 0 draws as fast as it can"},
        {"--world", "FILE", FileName, &o->World,
         "flies the world file FILE (made by tools/worldtool) instead of the height map; "
         "without --view the camera starts where the whole world is in view"},
        {"--record", "FILE", FileName, &o->Record,
         "writes the flight as flown, one line \"mx my buttons\" a frame: the FLY_SCRIPT of "
         "flyarnd-headless, which replays it to the same frames"},
        {"--gif", "FILE", FileName, &o->Gif,
         "writes the flight as an animated GIF, at its pace (every frame 2/100 s or more "
         "after the one before)"},
        {"--explore", "", Flag, &o->Explore,
         "the explorer: W/S or Up/Down fly, A/D or Left/Right sideways, R/F or PageUp/PageDown "
         "up and down, Shift faster, +/- or the wheel the speed, the mouse looks; F1 help, Tab "
         "the status line, P pauses, Home the start view, Esc or q ends; a sky, and a floor "
         "above the ground"},
        {"--speed", "U", Amount, &o->Speed, "the explorer's speed in units a second (default 600)"},
        {"--sensitivity", "S", Amount, &o->Sensitivity,
         "the explorer's turn in angle steps (256 a turn) a mickey (default 0.25)"},
        {"--invert-y", "", Flag, &o->InvertY,
         "in the explorer, the mouse toward you tilts the view up (as without --explore)"},
        {"--no-floor", "", Flag, &o->NoFloor, "the explorer flies through the ground"},
        {"--threads", "N", ThreadCount, &o->Threads,
         "threads that draw each frame, in bands of rows after one shared set-up (default 1; "
         "the frames are the same)"},
        {"--version", "", VersionFlag, nullptr, "shows the program's version"},
        {"--help", "", HelpFlag, nullptr, "shows this text"},
    };
}

int ValueCount(ValueKind kind) {
    if (kind == HelpFlag || kind == Flag || kind == VersionFlag) return 0;
    return kind == ViewValues ? 6 : 1;
}

std::string Quoted(const char *text) {
    return std::string("\"") + text + "\"";
}

// Whether `text` is wholly a decimal: an optional sign, digits with an
// optional point, an optional exponent. strtod alone would also take
// leading blanks, hexadecimal, "inf" and "nan".
bool IsDecimal(const char *text) {
    const char *c = text;
    if (*c == '+' || *c == '-') c++;
    int digits = 0;
    while (std::isdigit((unsigned char)*c)) c++, digits++;
    if (*c == '.') c++;
    while (std::isdigit((unsigned char)*c)) c++, digits++;
    if (digits == 0) return false;
    if (*c == 'e' || *c == 'E') {
        c++;
        if (*c == '+' || *c == '-') c++;
        if (!std::isdigit((unsigned char)*c)) return false;
        while (std::isdigit((unsigned char)*c)) c++;
    }
    return *c == '\0';
}

// A finite decimal number, the whole of `text`. One too small for a double
// (1e-310) is as near 0 as strtod can give, as 1e-50 is as a float.
bool ParseNumber(const char *text, double &value) {
    if (!IsDecimal(text)) return false;
    value = std::strtod(text, nullptr);
    return std::isfinite(value);
}

bool ParseView(char **values, View_t &view, std::string &why) {
    double v[6];
    for (int i = 0; i < 6; i++) {
        bool angle = i >= 3;
        // The range holds for the float that is stored, which the replay
        // line gives back: 255.99999999 is stored as 256.
        if (!ParseNumber(values[i], v[i]) ||
            (angle ? (float)v[i] < 0 || (float)v[i] >= 256 : std::fabs(v[i]) > MaxCoordinate)) {
            char range[64];
            std::snprintf(range, sizeof range, " is not a coordinate from %.0f to %.0f",
                          -MaxCoordinate, MaxCoordinate);
            why =
                Quoted(values[i]) + (angle ? " is not an angle from 0 to 256 (exclusive)" : range);
            return false;
        }
    }
    view.Position = {(float)v[0], (float)v[1], (float)v[2]};
    view.Angle = {(float)v[3], (float)v[4], (float)v[5]};
    return true;
}

// A file or folder value that starts with "-" is most likely an option
// that took the place of a forgotten value (--gif --help).
bool PlainPath(const char *value, std::string &why) {
    if (*value != '-') return true;
    why = Quoted(value) + " looks like an option, not a file name (write ./" + value +
          " for a file of that name)";
    return false;
}

// Checks `values` for `row` and stores them; false with `why` otherwise.
bool StoreValue(const OptionRow &row, char **values, std::string &why) {
    const char *value = ValueCount(row.Kind) > 0 ? values[0] : nullptr;
    switch (row.Kind) {
    case HelpFlag:
    case VersionFlag:
        return true;
    case Flag:
        *(bool *)row.Field = true;
        return true;
    case Amount: {
        double amount;
        if (!ParseNumber(value, amount) || (float)amount <= 0 || amount > MaxAmount) {
            why = Quoted(value) + " is not a number above 0 and up to 1000000";
            return false;
        }
        *(float *)row.Field = (float)amount;
        return true;
    }
    case Folder: {
        if (!PlainPath(value, why)) return false;
        struct stat info;
        if (stat(value, &info) != 0) {
            why = Quoted(value) + ": " + std::strerror(errno);
            return false;
        }
        if (!S_ISDIR(info.st_mode)) {
            why = Quoted(value) + " is not a folder";
            return false;
        }
        *(const char **)row.Field = value;
        return true;
    }
    case FileName:
        if (*value == '\0') {
            why = "needs a file name";
            return false;
        }
        if (!PlainPath(value, why)) return false;
        *(const char **)row.Field = value;
        return true;
    case ModeName:
        for (const ModeRow &m : Modes)
            if (strcasecmp(value, m.Name) == 0) {
                *(int *)row.Field = m.Number;
                return true;
            }
        why = Quoted(value) + " is not a display mode (" + ModeList + ")";
        return false;
    case ViewValues:
        return ParseView(values, *(View_t *)row.Field, why);
    case ThreadCount: {
        double count;
        if (!ParseNumber(value, count) || count != std::floor(count) || count < 1 ||
            count > MaxThreads) {
            why = Quoted(value) + " is not a whole number from 1 to " + std::to_string(MaxThreads);
            return false;
        }
        *(int *)row.Field = (int)count;
        return true;
    }
    case FrameRate: {
        double rate;
        if (!ParseNumber(value, rate) || rate != std::floor(rate) || rate < 0 || rate > MaxRate) {
            why = Quoted(value) + " is not a whole number from 0 to " + std::to_string(MaxRate);
            return false;
        }
        *(int *)row.Field = (int)rate;
        return true;
    }
    }
    return false;
}

std::string Usage(const char *program) {
    Options_t scratch;
    std::string text =
        std::string("usage: ") + program + " [OPTION...]\n" +
        "The flythrough: the mouse turns the camera, the right button flies "
        "forward, the left one back, any key ends the flight (with --explore, Esc or q "
        "does).\n\n";
    for (const OptionRow &row : OptionRows(&scratch)) {
        std::string head = std::string("  ") + row.Name + (*row.Values ? " " : "") + row.Values;
        text += head + "\n      " + row.Help + "\n";
    }
    text += "\nAn option given more than once takes its last value.\n";
    text += "\nKeys of the window, never passed to the flight: F12 a screenshot "
            "(flyarnd-NNNN.png in the current folder), Alt+Enter full screen, Ctrl+F10 "
            "releases or captures the pointer.\n";
    return text;
}

// The explorer's settings that a replay needs, as options.
std::string ExplorerArguments(const Options_t *o) {
    char text[128];
    std::snprintf(text, sizeof text, " --explore --speed %.9g --sensitivity %.9g", o->Speed,
                  o->Sensitivity);
    return std::string(text) + (o->InvertY ? " --invert-y" : "") +
           (o->NoFloor ? " --no-floor" : "");
}

const char *BaseName(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}
} // namespace

OPT_Result OPT_Parse(int argc, char **argv, Options_t *Options, std::string *Message) {
    Options_t parsed = *Options;
    std::vector<OptionRow> rows = OptionRows(&parsed);
    bool help = false, version = false;
    for (int i = 1; i < argc; i++) {
        const OptionRow *row = nullptr;
        for (const OptionRow &r : rows)
            if (std::strcmp(argv[i], r.Name) == 0) row = &r;
        if (!row) {
            *Message = Quoted(argv[i]) + ": no such option; see --help";
            return OPT_Refused;
        }
        int count = ValueCount(row->Kind);
        if (argc - 1 - i < count) {
            *Message = std::string(row->Name) + ": needs " + row->Values + "; see --help";
            return OPT_Refused;
        }
        std::string why;
        if (!StoreValue(*row, argv + i + 1, why)) {
            *Message = std::string(row->Name) + ": " + why + "; see --help";
            return OPT_Refused;
        }
        help = help || row->Kind == HelpFlag;
        version = version || row->Kind == VersionFlag;
        parsed.ViewGiven = parsed.ViewGiven || row->Kind == ViewValues;
        i += count;
    }
    if (version && !help) {
        *Message = std::string(argc > 0 ? BaseName(argv[0]) : "flyarnd") + " " + OPT_Version + "\n";
        return OPT_Help;
    }
    if (help) {
        *Message = Usage(argc > 0 ? BaseName(argv[0]) : "flyarnd");
        return OPT_Help;
    }
    *Options = parsed;
    return OPT_Run;
}

std::string OPT_DataFile(const Options_t *Options, const char *Name) {
    if (!Options->DataDir) return Name;
    std::string path = Options->DataDir;
    // "maps" and "maps/" both give "maps/castle.txt". An empty folder gets no slash, which would
    // turn the name into a path from the root.
    if (!path.empty() && path.back() != '/') path += '/';
    return path + Name;
}

std::string OPT_ReplayArguments(const Options_t *Options) {
    std::string mode = "13h";
    for (const ModeRow &m : Modes)
        if (m.Number == Options->Mode) mode = m.Name;
    const View_t &v = Options->View;
    char view[256];
    // %.9g gives every float back exactly.
    std::snprintf(view, sizeof view, "%.9g %.9g %.9g %.9g %.9g %.9g", v.Position.x, v.Position.y,
                  v.Position.z, v.Angle.x, v.Angle.y, v.Angle.z);
    std::string text = "--mode " + mode + " --view " + view;
    if (Options->DataDir) text += " --data " + OPT_ShellWord(Options->DataDir);
    if (Options->World) text += " --world " + OPT_ShellWord(Options->World);
    if (Options->Explore) text += ExplorerArguments(Options);
    return text;
}

// Whether the shell reads character c as itself anywhere in a word.
static bool ShellPlain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("_-./,:@%+^", c));
}

std::string OPT_ShellWord(const std::string &Text) {
    bool quote = Text.empty(), control = false;
    for (unsigned char c : Text) {
        quote = quote || !ShellPlain(c);
        control = control || c < 0x20 || c == 0x7F;
    }
    if (!quote) return Text;
    std::string word = control ? "$'" : "'";
    for (unsigned char c : Text) {
        if (!control) {
            word += c == '\'' ? std::string("'\\''") : std::string(1, (char)c);
        } else if (c == '\'' || c == '\\') {
            word += std::string("\\") + (char)c;
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            word += escape;
        } else {
            word += (char)c;
        }
    }
    return word + "'";
}

std::string OPT_HeadlessProgram(const char *Argv0) {
    const char *const name = "flyarnd-headless";
    const char *slash = std::strrchr(Argv0, '/');
    if (slash) return std::string(Argv0, slash + 1 - Argv0) + name;
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return name;
    std::string path(self, (size_t)length);
    return path.substr(0, path.rfind('/') + 1) + name;
}

std::string OPT_ReplayCommand(const Options_t *Options, const char *Argv0) {
    return "FLY_SCRIPT=" + OPT_ShellWord(Options->Record ? Options->Record : "") + " " +
           OPT_ShellWord(OPT_HeadlessProgram(Argv0)) + " " + OPT_ReplayArguments(Options);
}
