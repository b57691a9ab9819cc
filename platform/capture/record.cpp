// record.cpp: the flight as flown (a flight script) and as seen (a GIF).
#include "platform/capture/capture.h"
#include "platform/capture/gif.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
struct Records {
    FILE *Flight = nullptr;
    Replace_t FlightOut; // the script's temporary, or a device or FIFO in place
    std::string FlightPath;
    int FlightFrames = 0;
    int FlightCause = 0; // errno of the first line that could not be written
    bool Gif = false;
    GifWriter_t GifWriter;
    std::string Error;
};
Records Rec;

// Notes why a line of the flight script did not reach the file.
void FlightPrinted(int printed) {
    if (printed < 0 && !Rec.FlightCause) Rec.FlightCause = errno ? errno : EIO;
}

// Finishes the flight script and puts it in its place; false with Rec.Error
// when it was not written whole. A script without frames, or one not
// written whole, leaves what had its name as it was.
bool CloseFlight() {
    if (!Rec.Flight) return true;
    if (std::ferror(Rec.Flight) && !Rec.FlightCause) Rec.FlightCause = EIO; // cause not seen
    errno = 0;
    if (std::fclose(Rec.Flight) != 0) FlightPrinted(-1);
    Rec.Flight = nullptr;
    std::string why = Rec.FlightCause ? std::strerror(Rec.FlightCause) : "";
    if (!Rec.FlightCause && Rec.FlightFrames > 0 && !REPLACE_Commit(&Rec.FlightOut))
        why = Rec.FlightOut.Error;
    REPLACE_Abandon(&Rec.FlightOut); // nothing when committed
    if (why.empty()) return true;
    Rec.Error = Rec.FlightPath + ": " + why;
    return false;
}

bool CloseGif() {
    if (!Rec.Gif) return true;
    Rec.Gif = false;
    if (GIF_Close(&Rec.GifWriter)) return true;
    Rec.Error = Rec.GifWriter.Error;
    return false;
}

[[noreturn]] void Fail() {
    std::string what = Rec.Error;
    CAPTURE_Fail(what.c_str(), 1);
}
void AbandonAtExit() {
    static bool registered = false;
    if (!registered) std::atexit(CAPTURE_Abandon);
    registered = true;
}
} // namespace

// The flight script left out: what had its name stays as it was.
static void AbandonFlight() {
    if (Rec.Flight) {
        // What stdio still holds goes nowhere (a stalled reader cannot hold
        // the program); the temporary goes with the rest.
        int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere >= 0) dup2(nowhere, fileno(Rec.Flight));
        if (nowhere >= 0) close(nowhere);
        std::fclose(Rec.Flight);
        Rec.Flight = nullptr;
    }
    REPLACE_Abandon(&Rec.FlightOut);
}

// The records left out, the display back in text mode, then the line.
void CAPTURE_Fail(const char *What, int Status) {
    CAPTURE_Abandon(); // the flight did not end: nothing of it is kept
    HOST_Display display;
    HOST_GetDisplay(&display);
    if (display.Mode != 3) { // the video BIOS's text mode, as the program's own end sets it
        HOST_Regs regs = {};
        regs.eax = 3;
        HOST_RealModeInt(0x10, &regs);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, What);
    HOST_Exit(Status);
}

// At exit, a record still open belongs to a program that ended before its
// flight did: what had its name stays as it was, nothing half-written.
void CAPTURE_Abandon() {
    AbandonFlight();
    if (Rec.Gif) GIF_Abandon(&Rec.GifWriter);
    Rec.Gif = false;
}

bool HOST_RecordFlight(const char *FileName) {
    AbandonFlight();
    Rec.FlightPath = FileName;
    Rec.FlightFrames = 0;
    Rec.FlightCause = 0;
    AbandonAtExit();
    int fd = -1;
    if (REPLACE_Open(FileName, &Rec.FlightOut)) {
        fd = dup(Rec.FlightOut.Fd); // stdio closes its own; the file's stays for the commit
        Rec.Flight = fd < 0 ? nullptr : fdopen(fd, "w");
        if (!Rec.Flight) Rec.FlightOut.Error = std::strerror(errno);
    }
    if (Rec.Flight) return true;
    if (fd >= 0) close(fd);
    REPLACE_Abandon(&Rec.FlightOut);
    Rec.Error = Rec.FlightPath + ": " + Rec.FlightOut.Error;
    return false;
}

bool HOST_RecordGif(const char *FileName) {
    CloseGif();
    AbandonAtExit();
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
    FlightPrinted(std::fprintf(Rec.Flight, "# %s\n", line.c_str()));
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
    if (HOST_StopFrame) return; // perhaps left unfinished as the flight was ended
    if (Rec.Flight) {
        int mx, my, buttons;
        HOST_TakeMouseReadings(&mx, &my, &buttons);
        HOST_KeyReadings keys;
        HOST_TakeKeyReadings(&keys);
        FlightPrinted(std::fprintf(Rec.Flight, "%d %d %d", mx, my, buttons));
        WriteKeyFields(Rec.Flight, keys);
        FlightPrinted(std::fputc('\n', Rec.Flight));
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
