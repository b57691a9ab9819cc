// record.cpp: the flight as flown (a flight script) and as seen (a GIF).
#include "platform/capture/capture.h"
#include "platform/capture/gif.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
struct Records {
    FILE *Flight = nullptr;
    std::string FlightPath;
    bool FlightRemovable = false;
    int FlightFrames = 0;
    bool Gif = false;
    GifWriter_t GifWriter;
    std::string Error;
};
Records Rec;

// Finishes the flight script; false with Rec.Error when it was not written
// whole. A script without frames, or one not written whole, is removed.
bool CloseFlight() {
    if (!Rec.Flight) return true;
    bool ok = !std::ferror(Rec.Flight);
    int cause = ok ? 0 : EIO;
    if (std::fclose(Rec.Flight) != 0 && ok) {
        ok = false;
        cause = errno;
    }
    Rec.Flight = nullptr;
    if (!ok) Rec.Error = Rec.FlightPath + ": " + std::strerror(cause);
    if ((!ok || Rec.FlightFrames == 0) && Rec.FlightRemovable) unlink(Rec.FlightPath.c_str());
    return ok;
}

bool CloseGif() {
    if (!Rec.Gif) return true;
    Rec.Gif = false;
    if (GIF_Close(&Rec.GifWriter)) return true;
    Rec.Error = Rec.GifWriter.Error;
    return false;
}

// Both records are finished (or removed); the first failure is reported.
[[noreturn]] void Fail() {
    std::string what = Rec.Error;
    CloseFlight();
    CloseGif();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    HOST_Exit(1);
}
void RemoveAtExit() {
    static bool registered = false;
    if (!registered) std::atexit(CAPTURE_Abandon);
    registered = true;
}
} // namespace

// At exit, a record still open belongs to a program that ended before its
// flight did: it is removed, not left half-written.
void CAPTURE_Abandon() {
    bool flight = Rec.Flight && Rec.FlightRemovable;
    bool gif = Rec.Gif && Rec.GifWriter.Removable;
    CloseFlight();
    CloseGif();
    if (flight) unlink(Rec.FlightPath.c_str());
    if (gif) unlink(Rec.GifWriter.Path.c_str());
}

bool HOST_RecordFlight(const char *FileName) {
    CloseFlight();
    Rec.FlightPath = FileName;
    Rec.FlightFrames = 0;
    RemoveAtExit();
    Rec.Flight = std::fopen(FileName, "wbe");
    if (!Rec.Flight) {
        Rec.Error = Rec.FlightPath + ": " + std::strerror(errno);
        return false;
    }
    Rec.FlightRemovable = CAPTURE_Removable(fileno(Rec.Flight));
    return true;
}

bool HOST_RecordGif(const char *FileName) {
    CloseGif();
    RemoveAtExit();
    Rec.Gif = GIF_Open(&Rec.GifWriter, FileName);
    if (!Rec.Gif) Rec.Error = Rec.GifWriter.Error;
    return Rec.Gif;
}

const char *HOST_RecordError() {
    return Rec.Error.c_str();
}

void HOST_RecordComment(const char *Text) {
    if (!Rec.Flight) return;
    // One comment line whatever the text holds (a file name, say): a line
    // break in it would start a line that the script reader takes as a frame.
    std::string line = Text;
    for (char &c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(Rec.Flight, "# %s\n", line.c_str());
}

void CAPTURE_ModeChanged(int mode) {
    if (mode == 3) {
        CAPTURE_Finish();
        return;
    }
    int mx, my, buttons;
    HOST_TakeMouseReadings(&mx, &my, &buttons); // what came before the mode is no frame's
    HOST_KeyReadings keys;
    HOST_TakeKeyReadings(&keys);
}

// The keyboard fields of a frame's line (script.h): only what the program
// read, so that a program reading the mouse alone writes "mx my buttons".
static void WriteKeyFields(FILE *f, const HOST_KeyReadings &keys) {
    if (keys.StepMicros >= 0) std::fprintf(f, " t %d", keys.StepMicros);
    if (keys.HeldCount) std::fputs(" h", f);
    for (int i = 0; i < keys.HeldCount; i++) std::fprintf(f, " %d", keys.Held[i]);
    if (keys.PressedCount) std::fputs(" k", f);
    for (int i = 0; i < keys.PressedCount; i++) std::fprintf(f, " %d", keys.Pressed[i]);
}

void CAPTURE_Frame(double time) {
    if (Rec.Flight) {
        int mx, my, buttons;
        HOST_TakeMouseReadings(&mx, &my, &buttons);
        HOST_KeyReadings keys;
        HOST_TakeKeyReadings(&keys);
        std::fprintf(Rec.Flight, "%d %d %d", mx, my, buttons);
        WriteKeyFields(Rec.Flight, keys);
        std::fputc('\n', Rec.Flight);
        Rec.FlightFrames++;
    }
    if (Rec.Gif) {
        HOST_Display d;
        HOST_GetDisplay(&d);
        if (!GIF_AddFrame(&Rec.GifWriter, d, time)) {
            Rec.Error = Rec.GifWriter.Error;
            Fail();
        }
    }
}

void CAPTURE_Finish() {
    bool ok = CloseFlight();
    ok = CloseGif() && ok;
    if (!ok) Fail();
}
