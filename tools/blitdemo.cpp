// blitdemo.cpp: shows the bitmap blits and the drawing primitives.
//
//   blitdemo [MODE] [IMAGE.pcx]
//
// MODE is a video mode number (0x13, the default, or a VBE mode such as
// 0x101); IMAGE is a 256-colour PCX file whose top-left 64x48 pixels become
// the demo bitmap, with its palette. Without an image the demo draws its own
// bitmap and palette. The screen shows the bitmap opaque, transparent and
// mirrored, cut at the four screen edges, and lines and rectangles in and
// around a drawing window; a key ends the program.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/bitmap.h"
#include "image/pcx.h"
#include "math/defs2d.h"
#include "platform/host.h"
#include "video/video.h"

// Colour ramps of the demo palette, 64 entries each from dark to bright.
enum { GREY = 0, RED = 64, GREEN = 128, BLUE = 192 };

[[noreturn]] static void Fail(const char *what, const char *detail) {
    std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what, detail);
    std::exit(1);
}

// Four ramps: grey, red, green and a blue that turns to white.
static void DemoPalette(uint8_t *pal) {
    for (int i = 0; i < 64; i++) {
        uint8_t *grey = pal + 3 * (GREY + i), *red = pal + 3 * (RED + i);
        uint8_t *green = pal + 3 * (GREEN + i), *blue = pal + 3 * (BLUE + i);
        grey[0] = grey[1] = grey[2] = i;
        red[0] = i, red[1] = i / 4, red[2] = 0;
        green[0] = 0, green[1] = i, green[2] = i / 4;
        blue[0] = i / 2, blue[1] = i / 2, blue[2] = 63;
        if (i > 32) blue[0] = blue[1] = i;
    }
}

// A 64x48 picture that shows which way it is drawn: a red arrow pointing
// right with a green tail, a blue frame open on the right, colour 0 around
// them (transparent in the transparent blits).
static void DemoBitmap(bitmap_t *bmp) {
    BMP_Init(bmp, 64, 48);
    for (int y = 0; y < 48; y++) {
        for (int x = 0; x < 64; x++) {
            uint8_t c = 0;
            int dy = y < 24 ? 23 - y : y - 24;
            if (x >= 36 && x <= 60 && dy <= 60 - x) c = RED + 20 + x / 2; // head
            if (x >= 8 && x < 36 && dy < 6) c = GREEN + 20 + x;           // tail
            if ((y < 3 || y >= 45 || x < 3) && x < 56) c = BLUE + 10 + y; // frame
            bmp->Picture[y * 64 + x] = c;
        }
    }
}

// The picture of the image file, or its top-left part, in a 64x48 bitmap.
static void ImageBitmap(const char *path, bitmap_t *bmp, uint8_t *pal) {
    FILE *f = std::fopen(path, "rb");
    if (!f) Fail(path, std::strerror(errno));
    std::fclose(f);
    bitmap_t image;
    if (!PCX_LoadBMP(path, &image)) Fail(path, "not a complete 256-colour PCX image");
    if (!PCX_LoadPAL(path, pal)) Fail(path, "no palette at the end of the file");
    BMP_Init(bmp, 64, 48);
    std::memset(bmp->Picture, 0, bmp->Size);
    BMP_Grab(bmp, &image, 0, 0);
    BMP_Free(&image);
}

// A background of grey stripes, so that transparent pixels show it.
static void Background() {
    for (uint32_t y = 0; y < MODEINFO.YResolution; y++)
        for (uint32_t x = 0; x < MODEINFO.XResolution; x++)
            SCREENBUFFER[y * MODEINFO.XResolution + x] = ((x + y) / 8) % 2 ? GREY + 8 : GREY + 14;
}

// The top row: opaque, transparent, mirrored, a mirrored part. Around it,
// the bitmap cut by each of the four screen edges.
static void Blits(const bitmap_t *bmp) {
    int right = MODEINFO.XResolution, bottom = MODEINFO.YResolution;
    BMP_Blit(bmp, 8, 24, 0, 0, 64, 48, 0, 0);
    BMP_Blit(bmp, 80, 24, 0, 0, 64, 48, 0, 1);
    BMP_Blit(bmp, 152, 24, 0, 0, 64, 48, 1, 1);
    BMP_Blit(bmp, 224, 24, 16, 8, 40, 32, 1, 1);
    BMP_Blit(bmp, 120, -36, 0, 0, 64, 48, 0, 1);
    BMP_Blit(bmp, -24, 90, 0, 0, 64, 48, 0, 1);
    BMP_Blit(bmp, right - 40, 90, 0, 0, 64, 48, 1, 1);
    BMP_Blit(bmp, 20, bottom - 20, 0, 0, 64, 48, 0, 0);
}

// A window with a frame drawn just outside it; rectangles inside it and
// across its edges and lines across it, which the window clips; then lines
// from its middle that it does not clip, and a row of single pixels.
static void Primitives() {
    const int lx = 90, ly = 90, rx = 200, ry = 160;
    VID_SetView(0, 0, MODEINFO.XResolution, MODEINFO.YResolution);
    VID_Rectangle(lx - 1, ly - 1, rx + 1, ry + 1, GREY + 63);
    VID_SetView(lx, ly, rx, ry);
    VID_Rectangle(lx + 10, ly + 8, lx + 45, ly + 30, GREEN + 63);
    VID_Rectangle(rx - 30, ly + 12, rx + 30, ry - 25, RED + 63);
    VID_Rectangle(lx - 20, ry - 15, lx + 40, ry + 20, BLUE + 40);
    for (int i = 0; i < 5; i++) VID_HLine(0, 1000, ly + 40 + 4 * i, RED + 30 + 8 * i);
    VID_VLine(-100, 1000, lx + 70, GREEN + 40);
    for (int i = 0; i <= 8; i++) {
        _2D from = {(int16_t)(lx + 55), (int16_t)(ly + 35)};
        _2D to = {(int16_t)(lx + 55 + 80 * (i - 4) / 4), (int16_t)(ly + 35 + (i % 2 ? 50 : -50))};
        VID_Line(from, to, BLUE + 63 - 4 * i);
    }
    for (int i = 0; i < 8; i++) VID_PutPixel(lx + 3 + 2 * i, ly + 3, RED + 63);
    VID_SetView(0, 0, MODEINFO.XResolution, MODEINFO.YResolution);
}

int main(int argc, char **argv) {
    int mode = 0x13;
    const char *image = nullptr;
    for (int i = 1; i < argc; i++) {
        char *end;
        errno = 0;
        long number = std::strtol(argv[i], &end, 0);
        if (*argv[i] && *end == '\0' && errno == 0) {
            if (number < 0 || number > 0x7FFF) Fail(argv[i], "not a video mode number");
            mode = (int)number;
        } else {
            image = argv[i];
        }
    }
    uint8_t pal[768];
    bitmap_t bmp;
    if (image)
        ImageBitmap(image, &bmp, pal);
    else {
        DemoPalette(pal);
        DemoBitmap(&bmp);
    }
    if (!VID_Init(mode)) {
        char what[32];
        std::snprintf(what, sizeof what, "mode 0x%X", mode);
        BMP_Free(&bmp);
        Fail(what, "refused by the video device");
    }
    VID_SetPalette(pal);
    Background();
    Blits(&bmp);
    Primitives();
    VID_Display();
    while (!HOST_KeyWaiting()) {
    }
    HOST_ReadKey();
    VID_Terminate();
    BMP_Free(&bmp);
    return 0;
}
