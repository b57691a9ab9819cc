// shotcheck.cpp: measures the 320x200 picture in a screenshot of the
// flythrough's window, for the end-to-end tests of the real window.
//
//   shotcheck SHOT.ppm                        prints "drawn D sky S"
//   shotcheck SHOT.ppm OTHER.ppm              ... " differ N"
//   shotcheck SHOT.ppm FRAME.raw PALETTE.raw  ... " differ N"
//
// The picture fills the largest centred 4:3 rectangle of the binary PPM
// screenshot; each of its pixels is read at its centre. D counts the pixels
// that are not black, S those of them in the top 60 rows (the sky of the
// start view), N the pixels that differ from the picture in another
// screenshot, or from a headless frame (320x200 palette indexes) shown
// through its DAC (768 6-bit values).
#include "tests/e2e/helpers/ppm.h"
#include "platform/host.h"

#include <cstdio>
#include <cstring>
#include <vector>

static const int Width = 320, Height = 200, SkyRows = 60;

// Reads exactly `size` bytes.
static bool ReadRaw(const char *path, std::vector<uint8_t> &bytes, size_t size) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    bytes.resize(size + 1);
    bool ok = std::fread(bytes.data(), 1, size + 1, f) == size;
    std::fclose(f);
    bytes.resize(size);
    return ok;
}

// The picture's pixels as RGB, sampled out of the letterboxed screenshot.
static std::vector<uint8_t> Sample(const Picture &p) {
    int w = p.Width, h = p.Height;
    if ((long)w * 3 >= (long)h * 4)
        w = (int)((long)h * 4 / 3);
    else
        h = (int)((long)w * 3 / 4);
    int left = (p.Width - w) / 2, top = (p.Height - h) / 2;
    std::vector<uint8_t> rgb((size_t)Width * Height * 3);
    for (int y = 0; y < Height; y++)
        for (int x = 0; x < Width; x++) {
            long sx = left + (2L * x + 1) * w / (2 * Width);
            long sy = top + (2L * y + 1) * h / (2 * Height);
            std::memcpy(&rgb[((size_t)y * Width + x) * 3], &p.Rgb[((size_t)sy * p.Width + sx) * 3],
                        3);
        }
    return rgb;
}

// A headless frame through its DAC, as RGB.
static std::vector<uint8_t> FrameRgb(const std::vector<uint8_t> &frame,
                                     const std::vector<uint8_t> &dac) {
    std::vector<uint8_t> rgb(frame.size() * 3);
    for (size_t i = 0; i < frame.size(); i++)
        for (int c = 0; c < 3; c++) rgb[i * 3 + c] = HOST_DacTo8(dac[frame[i] * 3 + c]);
    return rgb;
}

static int Fail(const char *path, const char *what) {
    std::fprintf(stderr, "shotcheck: %s: %s\n", path, what);
    return 2;
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "shotcheck: usage: shotcheck SHOT.ppm [OTHER.ppm | FRAME.raw PALETTE.raw]\n");
        return 2;
    }
    Picture shot;
    if (!PPM_Read(argv[1], shot)) return Fail(argv[1], "not a binary PPM image with 8-bit samples");
    std::vector<uint8_t> rgb = Sample(shot), reference;
    if (argc == 3) {
        Picture other;
        if (!PPM_Read(argv[2], other))
            return Fail(argv[2], "not a binary PPM image with 8-bit samples");
        reference = Sample(other);
    } else if (argc == 4) {
        std::vector<uint8_t> frame, dac;
        if (!ReadRaw(argv[2], frame, (size_t)Width * Height))
            return Fail(argv[2], "not a 320x200 frame");
        if (!ReadRaw(argv[3], dac, 768)) return Fail(argv[3], "not a DAC of 768 bytes");
        reference = FrameRgb(frame, dac);
    }
    long drawn = 0, sky = 0, differ = 0;
    for (int i = 0; i < Width * Height; i++) {
        const uint8_t *at = &rgb[(size_t)i * 3];
        bool black = at[0] == 0 && at[1] == 0 && at[2] == 0;
        drawn += !black;
        sky += !black && i < SkyRows * Width;
        differ += !reference.empty() && std::memcmp(at, &reference[(size_t)i * 3], 3) != 0;
    }
    std::printf("drawn %ld sky %ld", drawn, sky);
    if (!reference.empty()) std::printf(" differ %ld", differ);
    std::printf("\n");
    return 0;
}
