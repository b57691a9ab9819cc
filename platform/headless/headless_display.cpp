// headless_display.cpp: frame capture of the headless backend.
//
// Each poll that finds the display memory written since the previous one
// (in a graphics mode) counts one presented frame. With FLY_CAPTURE naming
// a folder, the frame goes there as frame_NNNNN.raw (the visible display
// memory, width x height palette indexes) and the DAC as palette.raw (768
// bytes of 6-bit values) whenever it changed; with FLY_PNG naming a folder,
// the frame goes there as frame_NNNNN.png, through the DAC.
#include "platform/capture/capture.h"
#include "platform/headless/headless.h"
#include "platform/host.h"
#include "platform/pace.h"
#include "world/replace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static int FrameNumber = 0;

[[noreturn]] static void FailFile(const std::string &path, const char *why) {
    HEADLESS_Fail((path + ": " + why).c_str());
}

// Writes the file whole or ends the program with its name and the cause; a
// regular file that could not be written whole is removed (a device or FIFO
// stays). One of the run's inputs is never opened.
static void WriteFile(const std::string &path, const void *bytes, size_t size) {
    std::string taken;
    if (!REPLACE_CheckOutput(path.c_str(), taken)) FailFile(path, taken.c_str());
    FILE *f = std::fopen(path.c_str(), "wbe");
    if (!f) FailFile(path, std::strerror(errno));
    bool removable = CAPTURE_Removable(fileno(f));
    int cause = 0;
    errno = 0;
    if (std::fwrite(bytes, 1, size, f) != size) cause = errno ? errno : EIO;
    if (std::fclose(f) != 0 && !cause) cause = errno;
    if (cause) {
        if (removable) unlink(path.c_str());
        FailFile(path, std::strerror(cause));
    }
}

static std::string FramePath(const char *folder, const char *extension) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%05d.%s", FrameNumber, extension);
    return std::string(folder) + name;
}

// FLY_CAPTURE or FLY_PNG, when set, must name a folder.
static void CheckFolder(const char *variable) {
    const char *folder = std::getenv(variable);
    if (!folder) return;
    std::string name = variable;
    if (!*folder) HEADLESS_Fail((name + " is set but empty; it names the folder for the frames").c_str());
    struct stat info;
    if (stat(folder, &info) != 0) FailFile(name + ": " + folder, std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) FailFile(name + ": " + folder, std::strerror(ENOTDIR));
}

void HEADLESS_CheckOutputs() {
    CheckFolder("FLY_CAPTURE");
    CheckFolder("FLY_PNG");
}

void HEADLESS_WritePng(const char *path) {
    HOST_Display d;
    HOST_GetDisplay(&d);
    std::string error;
    if (!CAPTURE_WritePngFile(path, d, error)) HEADLESS_Fail(error.c_str());
}

void HEADLESS_ShowDisplay() {
    const char *capture = std::getenv("FLY_CAPTURE");
    const char *png = std::getenv("FLY_PNG");
    HOST_Display d;
    HOST_GetDisplay(&d);
    if (HOST_TakeDacChanged() && capture)
        WriteFile(std::string(capture) + "/palette.raw", d.Dac, 768);
    if (!HOST_TakeDisplayChanged() || d.Width == 0) return;
    if (HOST_StopFrame) return; // perhaps left unfinished as the flight was ended
    CAPTURE_Frame(PACE_Frame()); // at once unless the program asked for a rate
    if (capture) WriteFile(FramePath(capture, "raw"), d.Memory, (size_t)d.Width * d.Height);
    std::string error;
    if (png && !CAPTURE_WritePngFile(FramePath(png, "png"), d, error)) HEADLESS_Fail(error.c_str());
    FrameNumber++;
}
