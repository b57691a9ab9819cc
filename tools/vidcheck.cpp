// vidcheck.cpp: shows a known picture through the video device, for the
// end-to-end test of the window, and checks screenshots of it.
//
//   vidcheck                       mode 13h: a grid of 16 x 10 blocks, each
//                                  in its own colour; waits for a key. While
//                                  a mouse button is held, the top-left block
//                                  shows the button bits instead.
//   vidcheck --check SHOT.ppm [B]  exits 0 when the binary PPM screenshot
//                                  shows that picture with buttons B held
//                                  (default 0): 4:3, centred, black bars.
#include "platform/host.h"
#include "video/video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const int Block = 20, Columns = 16, Rows = 10;

// The colour index of block (i, j); 37 is odd, so all 160 blocks differ.
static int BlockColour(int i, int j, int buttons) {
    if (i == 0 && j == 0 && buttons) return 248 + buttons;
    return ((j * Columns + i) * 37 + 11) & 255;
}

// A palette in which every entry differs from every other.
static void MakePalette(uint8_t *palette) {
    for (int n = 0; n < 256; n++) {
        palette[n * 3 + 0] = (uint8_t)(n & 63);
        palette[n * 3 + 1] = (uint8_t)((n >> 6) * 20 + 3);
        palette[n * 3 + 2] = (uint8_t)(63 - (n & 63));
    }
}

static void DrawPicture(int buttons) {
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            SCREENBUFFER[y * 320 + x] = (uint8_t)BlockColour(x / Block, y / Block, buttons);
    VID_Display();
}

static int MouseButtons() {
    HOST_Regs regs = {};
    regs.eax = 3;
    HOST_RealModeInt(0x33, &regs);
    return (int)(regs.ebx & 7);
}

static int Show() {
    if (!VID_Init(0x13)) return 1;
    uint8_t palette[768];
    MakePalette(palette);
    VID_SetPalette(palette);
    int buttons = 0;
    DrawPicture(buttons);
    while (!HOST_KeyWaiting()) {
        int now = MouseButtons();
        if (now != buttons) DrawPicture(buttons = now);
    }
    HOST_ReadKey();
    VID_Terminate();
    return 0;
}

// ---------------------------------------------------------------------------
// Checking a screenshot

struct Picture {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
};

static bool ReadPpm(const char *path, Picture &p) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    int maxval = 0;
    bool ok = std::fscanf(f, "P6 %d %d %d", &p.Width, &p.Height, &maxval) == 3 && maxval == 255 &&
              p.Width > 0 && p.Height > 0 && p.Width < 100000 && p.Height < 100000 &&
              std::fgetc(f) != EOF;
    if (ok) {
        p.Rgb.resize((size_t)p.Width * p.Height * 3);
        ok = std::fread(p.Rgb.data(), 1, p.Rgb.size(), f) == p.Rgb.size();
    }
    std::fclose(f);
    return ok;
}

// Compares the pixel at (x, y) with `rgb`; reports a difference.
static bool Expect(const Picture &p, int x, int y, const uint8_t *rgb, const char *what) {
    const uint8_t *at = &p.Rgb[((size_t)y * p.Width + x) * 3];
    if (std::memcmp(at, rgb, 3) == 0) return true;
    std::fprintf(stderr, "vidcheck: %s at (%d, %d) is %d,%d,%d, expected %d,%d,%d\n", what, x, y,
                 at[0], at[1], at[2], rgb[0], rgb[1], rgb[2]);
    return false;
}

static int Check(const char *path, int buttons) {
    Picture p;
    if (!ReadPpm(path, p)) {
        std::fprintf(stderr, "vidcheck: %s: not a binary PPM image with 8-bit samples\n", path);
        return 2;
    }
    // The picture fills the largest centred 4:3 rectangle.
    int w = p.Width, h = p.Height;
    if (w * 3 >= h * 4)
        w = h * 4 / 3;
    else
        h = w * 3 / 4;
    int left = (p.Width - w) / 2, top = (p.Height - h) / 2;
    uint8_t palette[768];
    MakePalette(palette);
    int bad = 0;
    for (int j = 0; j < Rows; j++)
        for (int i = 0; i < Columns; i++) {
            const uint8_t *entry = &palette[BlockColour(i, j, buttons) * 3];
            uint8_t rgb[3] = {HOST_DacTo8(entry[0]), HOST_DacTo8(entry[1]), HOST_DacTo8(entry[2])};
            int x = left + (int)((i * Block + Block / 2) * (int64_t)w / 320);
            int y = top + (int)((j * Block + Block / 2) * (int64_t)h / 200);
            bad += !Expect(p, x, y, rgb, "block");
        }
    // Bars: black just outside the picture, if there is room for them.
    const uint8_t black[3] = {0, 0, 0};
    if (left >= 3) bad += !Expect(p, left - 3, p.Height / 2, black, "left bar");
    if (left >= 3) bad += !Expect(p, p.Width - left + 2, p.Height / 2, black, "right bar");
    if (top >= 3) bad += !Expect(p, p.Width / 2, top - 3, black, "top bar");
    if (top >= 3) bad += !Expect(p, p.Width / 2, p.Height - top + 2, black, "bottom bar");
    if (bad) return 1;
    std::printf("vidcheck: %s shows the picture in %dx%d at (%d, %d)\n", path, w, h, left, top);
    return 0;
}

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--check") == 0)
        return Check(argv[2], argc >= 4 ? std::atoi(argv[3]) : 0);
    return Show();
}
