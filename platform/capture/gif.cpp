// gif.cpp: animated GIFs of the presented frames.
#include "platform/capture/gif.h"

#include "platform/capture/capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {
const double MinDelay = 0.02 - 1e-9; // seconds; the slack absorbs rounding of k / rate
const int LastDelay = 2;             // hundredths: the last frame before the loop starts again

// The changed rectangle: the bounds of the pixels that differ.
struct Rect {
    int Left, Top, Width, Height;
};

bool Fail(GifWriter_t *w, const char *why) {
    w->Error = w->Path + ": " + why;
    return false;
}

bool FailGif(GifWriter_t *w, int code) {
    // A failed write has left its cause in errno (cleared before each call
    // into giflib); giflib names the others.
    bool written = code == E_GIF_ERR_WRITE_FAILED || code == E_GIF_ERR_DISK_IS_FULL;
    return Fail(w, written && errno ? std::strerror(errno) : GifErrorString(code));
}

int Hundredths(double seconds) {
    return (int)std::lround(seconds * 100);
}

ColorMapObject *ColourMap(const uint8_t *dac) {
    GifColorType colours[256];
    for (int i = 0; i < 256; i++)
        colours[i] = {HOST_DacTo8(dac[i * 3]), HOST_DacTo8(dac[i * 3 + 1]),
                      HOST_DacTo8(dac[i * 3 + 2])};
    return GifMakeMapObject(256, colours);
}

// Starts the file with the first frame's size and palette, looping forever.
bool StartFile(GifWriter_t *w) {
    int code = 0;
    int fd = dup(w->Out.Fd); // giflib closes its own; the file's stays for the commit
    errno = 0;
    w->File = fd < 0 ? nullptr : EGifOpenFileHandle(fd, &code);
    if (!w->File) {
        if (fd >= 0) close(fd);
        return fd < 0 ? Fail(w, std::strerror(errno)) : FailGif(w, code);
    }
    w->GifFd = fd;
    EGifSetGifVersion(w->File, true);
    ColorMapObject *map = ColourMap(w->GlobalDac);
    bool ok = map && EGifPutScreenDesc(w->File, w->Width, w->Height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    static const GifByteType Netscape[] = "NETSCAPE2.0", Loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(w->File, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(w->File, 11, Netscape) == GIF_OK &&
         EGifPutExtensionBlock(w->File, 3, Loop) == GIF_OK &&
         EGifPutExtensionTrailer(w->File) == GIF_OK;
    return ok || FailGif(w, w->File->Error);
}

Rect Changed(const GifWriter_t *w, const std::vector<uint8_t> &frame, bool newPalette) {
    if (w->FramesWritten == 0 || newPalette) return {0, 0, w->Width, w->Height};
    int left = w->Width, right = -1, top = w->Height, bottom = -1;
    for (int y = 0; y < w->Height; y++) {
        const uint8_t *a = &frame[(size_t)y * w->Width], *b = &w->Shown[(size_t)y * w->Width];
        if (std::memcmp(a, b, w->Width) == 0) continue;
        top = std::min(top, y);
        bottom = y;
        int x0 = 0, x1 = w->Width - 1;
        while (a[x0] == b[x0]) x0++;
        while (a[x1] == b[x1]) x1--;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    // An unchanged frame is still one image (a single pixel), so that the
    // file holds one image for every frame kept.
    if (bottom < 0) return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

// Writes one image: the graphics control block with its delay, then the
// changed rectangle, with a local colour table where the DAC differs from
// the file's.
bool WriteFrame(GifWriter_t *w, const std::vector<uint8_t> &frame, const uint8_t *dac, int delay) {
    if (!w->File && !StartFile(w)) return false;
    bool newPalette = w->FramesWritten > 0 && std::memcmp(dac, w->ShownDac, 768) != 0;
    Rect r = Changed(w, frame, newPalette);
    GraphicsControlBlock control = {DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    size_t size = EGifGCBToExtension(&control, extension);
    bool local = std::memcmp(dac, w->GlobalDac, 768) != 0;
    errno = 0;
    ColorMapObject *map = local ? ColourMap(dac) : nullptr;
    bool ok = (!local || map) &&
              EGifPutExtension(w->File, GRAPHICS_EXT_FUNC_CODE, (int)size, extension) == GIF_OK &&
              EGifPutImageDesc(w->File, r.Left, r.Top, r.Width, r.Height, false, map) == GIF_OK;
    GifFreeMapObject(map);
    errno = 0;
    std::vector<GifPixelType> row((size_t)r.Width);
    for (int y = r.Top; ok && y < r.Top + r.Height; y++) {
        std::memcpy(row.data(), &frame[(size_t)y * w->Width + r.Left], (size_t)r.Width);
        ok = EGifPutLine(w->File, row.data(), r.Width) == GIF_OK;
    }
    if (!ok) return FailGif(w, w->File->Error);
    w->Shown = frame;
    std::memcpy(w->ShownDac, dac, 768);
    w->FramesWritten++;
    return true;
}

// Writes the pending frame, shown until `nextTime`.
bool FlushPending(GifWriter_t *w, double nextTime) {
    if (!w->Pending) return true;
    w->Pending = false;
    int delay = std::max(2, Hundredths(nextTime) - Hundredths(w->PendingTime));
    return WriteFrame(w, w->PendingFrame, w->PendingDac, delay);
}
} // namespace

bool GIF_Open(GifWriter_t *w, const char *path) {
    *w = GifWriter_t();
    w->Path = path;
    return REPLACE_Open(path, &w->Out) || Fail(w, w->Out.Error.c_str());
}

bool GIF_AddFrame(GifWriter_t *w, const HOST_Display &d, double time) {
    if (w->Width == 0) {
        w->Width = d.Width;
        w->Height = d.Height;
        std::memcpy(w->GlobalDac, d.Dac, 768);
    }
    if (d.Width != w->Width || d.Height != w->Height) return true;
    std::vector<uint8_t> frame(d.Memory, d.Memory + (size_t)d.Width * d.Height);
    bool keep = !w->Pending || time - w->PendingTime >= MinDelay; // the first, or 2/100 s on
    if (keep) {
        if (!FlushPending(w, time)) return false;
        w->Pending = true;
        w->PendingFrame = frame;
        std::memcpy(w->PendingDac, d.Dac, 768);
        w->PendingTime = time;
    }
    w->LatestKept = keep;
    w->LatestFrame = std::move(frame);
    std::memcpy(w->LatestDac, d.Dac, 768);
    w->LatestTime = time;
    return true;
}

bool GIF_Close(GifWriter_t *w) {
    bool ok = true;
    if (!w->LatestKept) { // the flight's last frame, shown after the pending one
        ok = FlushPending(w, std::max(w->LatestTime, w->PendingTime + MinDelay));
        ok = ok && WriteFrame(w, w->LatestFrame, w->LatestDac, LastDelay);
    } else if (w->Pending) {
        ok = FlushPending(w, w->PendingTime + LastDelay / 100.0);
    }
    int code = 0;
    errno = 0;
    if (w->File && EGifCloseFile(w->File, &code) != GIF_OK && ok) ok = FailGif(w, code);
    w->File = nullptr;
    if (ok && w->FramesWritten > 0 && !REPLACE_Commit(&w->Out))
        ok = Fail(w, w->Out.Error.c_str());
    REPLACE_Abandon(&w->Out); // nothing when committed
    return ok;
}

void GIF_Abandon(GifWriter_t *w) {
    if (w->File) {
        // What giflib still holds goes nowhere: a stalled reader cannot
        // hold the program, and the file gets no end.
        int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere >= 0) dup2(nowhere, w->GifFd);
        if (nowhere >= 0) close(nowhere);
        int code;
        EGifCloseFile(w->File, &code);
    }
    w->File = nullptr;
    REPLACE_Abandon(&w->Out);
}
