// gif.h: animated GIFs of the presented frames (giflib).
//
// Every stored frame is exact: the palette indexes of the display memory
// with the DAC's 256 colours (a local colour table where the DAC differs
// from the first frame's). Only the rectangle that changed since the
// previously stored frame is stored; frames are drawn over each other.
//
// Frame delays are whole hundredths of a second, and common viewers and
// browsers play a delay below 2 hundredths as 10. So a frame is stored only
// when at least 2 hundredths have passed since the previously stored one
// (at 70 Hz every second frame, at 50 Hz or less every frame), with each
// delay the difference of the frames' times rounded to hundredths: the
// animation plays at the flight's pace and its frames are frames of the
// flight, byte for byte. The flight's last frame is always stored.
#pragma once

#include "platform/host.h"

#include <gif_lib.h>

#include "world/replace.h"

#include <string>
#include <vector>

struct GifWriter_t {
    std::string Path;
    Replace_t Out;               // the file's temporary, or a device or FIFO in place
    GifFileType *File = nullptr; // from the first frame on, writing through GifFd
    int GifFd = -1;
    int Width = 0, Height = 0;
    uint8_t GlobalDac[768];
    std::vector<uint8_t> Shown; // what a viewer shows after the frames written
    uint8_t ShownDac[768];
    // The last frame kept, written once the next one's time gives its delay.
    bool Pending = false;
    std::vector<uint8_t> PendingFrame;
    uint8_t PendingDac[768];
    double PendingTime = 0;
    // The last frame presented, stored at the end if it was not kept.
    bool LatestKept = true;
    std::vector<uint8_t> LatestFrame;
    uint8_t LatestDac[768];
    double LatestTime = 0;
    int FramesWritten = 0;
    std::string Error; // "PATH: cause" after a failure
};

// Opens the way to the file at `path` (world/replace.h: a temporary beside
// it, or a device or FIFO in place; an input of the run is refused); false
// with Writer->Error otherwise.
bool GIF_Open(GifWriter_t *Writer, const char *path);

// Adds the visible frame of `display`, presented at `time` seconds. Frames of
// another size than the first are left out. False with Writer->Error when
// the file cannot be written.
bool GIF_AddFrame(GifWriter_t *Writer, const HOST_Display &display, double time);

// Stores what is left and puts the file in its place. A GIF without frames,
// or one that cannot be written whole (false with Writer->Error), leaves
// what had the name before as it was.
bool GIF_Close(GifWriter_t *Writer);

// Leaves the file as it was before GIF_Open (a device or FIFO keeps what was
// written into it).
void GIF_Abandon(GifWriter_t *Writer);
