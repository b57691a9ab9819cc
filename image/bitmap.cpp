// bitmap.cpp: creating, cutting and releasing 8-bit pictures.
#include "image/bitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "math/arith.h"
#include "platform/host.h"

// The one error message of the engine: the program cannot go on without the
// picture, so it waits for a key and ends, as a failure.
[[noreturn]] static void BMP_OutOfMemory() {
    std::printf("ARGG... Not enough memory (Gulp...) or file not found\n");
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
