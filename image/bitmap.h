// bitmap.h: 8-bit pictures in memory, and blits of them into the frame buffer.
#pragma once

#include <cstdint>

// An 8-bit picture: Size bytes of colour indexes, row after row from the top,
// Width bytes per row; pixel (x, y) is Picture[y * Width + x]. The picture is
// owned by the bitmap: BMP_Init allocates it, BMP_Free releases it.
struct bitmap_t {
    uint8_t *Picture;
    uint16_t Width;
    uint16_t Height;
    uint32_t Size;
};

// Sets up bitmap for a width x height picture (content undefined). When the
// memory cannot be had it prints the out-of-memory line, waits for a key and
// ends the program with a non-zero status.
void BMP_Init(bitmap_t *bitmap, int width, int height);

// Copies the dest->Width x dest->Height rectangle of source whose top-left
// corner is (sx, sy) into dest. Only the part that lies inside both pictures
// is copied; the rest of dest is left as it was.
void BMP_Grab(bitmap_t *dest, const bitmap_t *source, int sx, int sy);

// Releases the picture and sets Size, Height and Width to 0.
void BMP_Free(bitmap_t *bitmap);

// Draws the w x h rectangle of bmp at (sx, sy) with its top-left corner at
// screen position (dx, dy), clipped to the screen. Trans nonzero: colour 0 is
// transparent, and Flip nonzero mirrors the picture left to right, source
// columns counted from the bitmap's right edge. Trans 0: opaque, Flip ignored.
void BMP_Blit(const bitmap_t *bmp, int dx, int dy, int sx, int sy, int w, int h, int Flip,
              int Trans);

// The opaque worker of BMP_Blit: copies the rectangle row by row, colour 0
// included. Flip is accepted and ignored. It does not clip to the screen for
// the caller; whatever falls outside the bitmap or the frame buffer is left out.
void BMP_Blit_A(const bitmap_t *bmp, int dx, int dy, int sx, int sy, int w, int h, int Flip);

// The transparent worker of BMP_Blit: writes only the non-zero pixels, and
// mirrored when Flip is nonzero. Whatever falls outside the bitmap or the
// frame buffer is left out.
void BMP_Blit_B(const bitmap_t *bmp, int dx, int dy, int sx, int sy, int w, int h, int Flip);
