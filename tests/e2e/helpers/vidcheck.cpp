// vidcheck.cpp: shows a known picture through the video device, for the
// end-to-end test of the window, and checks screenshots of it.
//
//   vidcheck                    mode 13h: a grid of 16 x 10 blocks, each in
//                               its own colour; waits for a key. While a
//                               mouse button is held, the top-left block
//                               shows the button bits instead; once the
//                               mouse has moved, the next block shows the
//                               signs of the motion summed since the start.
//   vidcheck --check SHOT.ppm [B [SX SY]]
//                               exits 0 when the binary PPM screenshot shows
//                               that picture with buttons B held and motion
//                               of signs SX, SY (-1, 0, 1; default 0): 4:3,
//                               centred, black bars.
#include "tests/e2e/helpers/ppm.h"
#include "platform/host.h"
#include "video/video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const int Block = 20, Columns = 16, Rows = 10;

// What the mouse markers show.
struct Marks {
    int Buttons;
    int SignX, SignY; // of the summed motion
};

// The colour index of block (i, j); 37 is odd, so all 160 blocks differ.
static int BlockColour(int i, int j, const Marks &m) {
    if (i == 0 && j == 0 && m.Buttons) return 248 + m.Buttons;
    if (i == 1 && j == 0 && (m.SignX || m.SignY)) return 240 + (m.SignX + 1) + 3 * (m.SignY + 1);
    return ((j * Columns + i) * 37 + 11) & 255;
}

static int Sign(long v) {
    return (v > 0) - (v < 0);
}

// A palette in which every entry differs from every other.
static void MakePalette(uint8_t *palette) {
    for (int n = 0; n < 256; n++) {
        palette[n * 3 + 0] = (uint8_t)(n & 63);
        palette[n * 3 + 1] = (uint8_t)((n >> 6) * 20 + 3);
        palette[n * 3 + 2] = (uint8_t)(63 - (n & 63));
    }
}

static void DrawPicture(const Marks &m) {
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            SCREENBUFFER[y * 320 + x] = (uint8_t)BlockColour(x / Block, y / Block, m);
    VID_Display();
}

// Interrupt 33h function `ax`; the result registers in `regs`.
static HOST_Regs MouseCall(uint32_t ax) {
    HOST_Regs regs = {};
    regs.eax = ax;
    HOST_RealModeInt(0x33, &regs);
    return regs;
}

static int Show() {
    if (!VID_Init(0x13)) return 1;
    uint8_t palette[768];
    MakePalette(palette);
    VID_SetPalette(palette);
    MouseCall(0);
    Marks shown = {0, 0, 0};
    long sumX = 0, sumY = 0;
    DrawPicture(shown);
    while (!HOST_KeyWaiting()) {
        HOST_Regs motion = MouseCall(0x0B);
        sumX += (int16_t)motion.ecx;
        sumY += (int16_t)motion.edx;
        Marks now = {(int)(MouseCall(3).ebx & 7), Sign(sumX), Sign(sumY)};
        if (now.Buttons != shown.Buttons || now.SignX != shown.SignX || now.SignY != shown.SignY)
            DrawPicture(shown = now);
    }
    HOST_ReadKey();
    VID_Terminate();
    return 0;
}

// ---------------------------------------------------------------------------
// Checking a screenshot

// Compares the pixel at (x, y) with `rgb`; reports a difference.
static bool Expect(const Picture &p, int x, int y, const uint8_t *rgb, const char *what) {
    const uint8_t *at = &p.Rgb[((size_t)y * p.Width + x) * 3];
    if (std::memcmp(at, rgb, 3) == 0) return true;
    std::fprintf(stderr, "vidcheck: %s at (%d, %d) is %d,%d,%d, expected %d,%d,%d\n", what, x, y,
                 at[0], at[1], at[2], rgb[0], rgb[1], rgb[2]);
    return false;
}

static int Check(const char *path, const Marks &marks) {
    Picture p;
    if (!PPM_Read(path, p)) {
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
            const uint8_t *entry = &palette[BlockColour(i, j, marks) * 3];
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
    if (argc >= 3 && std::strcmp(argv[1], "--check") == 0) {
        Marks m = {argc >= 4 ? std::atoi(argv[3]) : 0, argc >= 6 ? std::atoi(argv[4]) : 0,
                   argc >= 6 ? std::atoi(argv[5]) : 0};
        return Check(argv[2], m);
    }
    return Show();
}
