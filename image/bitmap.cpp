// bitmap.cpp: creating, cutting and releasing 8-bit pictures.
#include "image/bitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "math/arith.h"
#include "platform/host.h"
#include "video/video.h"

// The one error message of the engine: the program cannot go on without the
// picture, so it waits for a key and ends, as a failure.
[[noreturn]] static void BMP_OutOfMemory() {
    HOST_Print("ARGG... Not enough memory (Gulp...) or file not found\n");
    while (!HOST_KeyWaiting()) {
    }
    HOST_ReadKey();
    HOST_Exit(1);
}

void BMP_Init(bitmap_t *bitmap, int width, int height) {
    bitmap->Width = ARITH_ULow16(width);
    bitmap->Height = ARITH_ULow16(height);
    bitmap->Size = (uint32_t)ARITH_Mul(width, height);
    // An empty picture still gets a block, so that a null pointer always
    // means that the memory could not be had.
    bitmap->Picture = (uint8_t *)std::malloc(bitmap->Size ? bitmap->Size : 1);
    if (!bitmap->Picture) BMP_OutOfMemory();
}

// Number of rows of bitmap that lie wholly inside its picture block.
static uint32_t BMP_Rows(const bitmap_t *bitmap) {
    if (!bitmap->Picture || bitmap->Width == 0) return 0;
    return std::min<uint32_t>(bitmap->Height, bitmap->Size / bitmap->Width);
}

// How many of `want` items fit from `start` on into `limit` items.
static uint32_t BMP_Fit(uint32_t want, uint32_t start, uint32_t limit) {
    return start >= limit ? 0 : std::min(want, limit - start);
}

void BMP_Grab(bitmap_t *dest, const bitmap_t *source, int sx, int sy) {
    uint32_t x0 = ARITH_ULow16(sx), y0 = ARITH_ULow16(sy);
    uint32_t w = BMP_Fit(dest->Width, x0, source->Width);
    uint32_t h = BMP_Fit(BMP_Rows(dest), y0, BMP_Rows(source));
    if (w == 0) return;
    for (uint32_t y = 0; y < h; y++) {
        std::memmove(dest->Picture + y * dest->Width,
                     source->Picture + (y0 + y) * source->Width + x0, w);
    }
}

void BMP_Free(bitmap_t *bitmap) {
    std::free(bitmap->Picture);
    bitmap->Picture = nullptr;
    bitmap->Size = 0;
    bitmap->Height = 0;
    bitmap->Width = 0;
}

// A blit rectangle in the workers' terms: 16-bit unsigned positions, and a
// size cut down to what lies inside both the bitmap and the frame buffer.
struct BMP_Rect {
    uint32_t Dx, Dy, Sx, Sy, W, H;
};

// Number of rows of the screen that lie wholly inside the frame buffer.
static uint32_t BMP_ScreenRows() {
    uint32_t width = MODEINFO.XResolution;
    if (!SCREENBUFFER || width == 0) return 0;
    return std::min<uint32_t>(MODEINFO.YResolution, MEMORYSIZE / width);
}

static BMP_Rect BMP_FitRect(const bitmap_t *bmp, int dx, int dy, int sx, int sy, int w, int h) {
    BMP_Rect r = {ARITH_ULow16(dx), ARITH_ULow16(dy), ARITH_ULow16(sx),
                  ARITH_ULow16(sy), ARITH_ULow16(w),  ARITH_ULow16(h)};
    r.W = BMP_Fit(BMP_Fit(r.W, r.Sx, bmp->Width), r.Dx, MODEINFO.XResolution);
    r.H = BMP_Fit(BMP_Fit(r.H, r.Sy, BMP_Rows(bmp)), r.Dy, BMP_ScreenRows());
    return r;
}

void BMP_Blit_A(const bitmap_t *bmp, int dx, int dy, int sx, int sy, int w, int h, int) {
    BMP_Rect r = BMP_FitRect(bmp, dx, dy, sx, sy, w, h);
    if (r.W == 0 || r.H == 0) return;
    uint8_t *dest = SCREENBUFFER + r.Dy * MODEINFO.XResolution + r.Dx;
    const uint8_t *src = bmp->Picture + r.Sy * bmp->Width + r.Sx;
    for (uint32_t j = 0; j < r.H; j++) {
        std::memcpy(dest, src, r.W);
        dest += MODEINFO.XResolution;
        src += bmp->Width;
    }
}

void BMP_Blit_B(const bitmap_t *bmp, int dx, int dy, int sx, int sy, int w, int h, int Flip) {
    BMP_Rect r = BMP_FitRect(bmp, dx, dy, sx, sy, w, h);
    bool flip = ARITH_ULow16(Flip) != 0;
    for (uint32_t j = 0; j < r.H; j++) {
        uint8_t *dest = SCREENBUFFER + (r.Dy + j) * MODEINFO.XResolution + r.Dx;
        const uint8_t *row = bmp->Picture + (r.Sy + j) * bmp->Width;
        for (uint32_t k = 0; k < r.W; k++) {
            // Mirrored, the columns count from the right edge of the bitmap.
            uint32_t column = flip ? bmp->Width - 1 - (r.Sx + k) : r.Sx + k;
            if (row[column] != 0) dest[k] = row[column];
        }
    }
}

void BMP_Blit(const bitmap_t *bmp, int dx, int dy, int sx, int sy, int w, int h, int Flip,
              int Trans) {
    int32_t x = ARITH_Low16(dx), y = ARITH_Low16(dy);
    int32_t left = ARITH_Low16(sx), top = ARITH_Low16(sy);
    int32_t cols = ARITH_Low16(w), rows = ARITH_Low16(h);
    // Cut what lies left of or above the screen; the remaining screen columns
    // show the same source columns as before, mirrored or not.
    if (x < 0) {
        left -= x;
        cols += x;
        x = 0;
    }
    if (y < 0) {
        top -= y;
        rows += y;
        y = 0;
    }
    if (x + cols >= MODEINFO.XResolution) cols = MODEINFO.XResolution - x;
    if (y + rows >= MODEINFO.YResolution) rows = MODEINFO.YResolution - y;
    if (cols < 0 || rows < 0) return;
    if (ARITH_ULow16(Trans) != 0)
        BMP_Blit_B(bmp, x, y, left, top, cols, rows, Flip);
    else
        BMP_Blit_A(bmp, x, y, left, top, cols, rows, Flip);
}
