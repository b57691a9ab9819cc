// pcx_write.cpp: the texture image as an 8-bit run-length-encoded PCX file.
#include "tools/datagen/datagen.h"

static void GEN_Put16(std::vector<uint8_t> &Out, size_t Offset, int Value) {
    Out[Offset] = (uint8_t)(Value & 0xFF);
    Out[Offset + 1] = (uint8_t)((Value >> 8) & 0xFF);
}

// The 128-byte header: manufacturer 10, version 5, run-length encoding,
// 8 bits per pixel in one plane, the window from (0, 0), an even number of
// bytes per line, a colour palette.
static void GEN_PcxHeader(std::vector<uint8_t> &Out) {
    Out.assign(128, 0);
    Out[0] = 10;
    Out[1] = 5;
    Out[2] = 1;
    Out[3] = 8;
    GEN_Put16(Out, 8, GEN_IMAGE_WIDTH - 1);
    GEN_Put16(Out, 10, GEN_IMAGE_HEIGHT - 1);
    GEN_Put16(Out, 12, 72); // dots per inch
    GEN_Put16(Out, 14, 72);
    Out[65] = 1;
    GEN_Put16(Out, 66, GEN_IMAGE_WIDTH); // 320: already even, no fill byte
    GEN_Put16(Out, 68, 1);
}

// One scan line: runs of up to 63 equal bytes as a marker C1h-FFh and the
// value. A single byte below C0h is stored as it is; C0h and above always
// go through a marker, so no marker-like literal appears (C0h itself
// included, which some readers take as a pixel and others as a marker).
static void GEN_PcxLine(std::vector<uint8_t> &Out, const uint8_t *Line) {
    int x = 0;
    while (x < GEN_IMAGE_WIDTH) {
        int run = 1;
        while (x + run < GEN_IMAGE_WIDTH && run < 63 && Line[x + run] == Line[x]) run++;
        if (run > 1 || Line[x] >= 0xC0) Out.push_back((uint8_t)(0xC0 | run));
        Out.push_back(Line[x]);
        x += run;
    }
}

// A 6-bit component spread over 8 bits so that a shift right by 2 gives it back.
static uint8_t GEN_EightBits(uint8_t c) {
    return (uint8_t)((c << 2) | (c >> 4));
}

std::vector<uint8_t> GEN_EncodePcx8(const GenImage_t *Image, const uint8_t Rgb8[768]) {
    std::vector<uint8_t> out;
    GEN_PcxHeader(out);
    for (int y = 0; y < GEN_IMAGE_HEIGHT; y++)
        GEN_PcxLine(out, Image->Pixels + y * GEN_IMAGE_WIDTH);
    out.push_back(0x0C);
    out.insert(out.end(), Rgb8, Rgb8 + 768);
    return out;
}

std::vector<uint8_t> GEN_EncodePcx(const GenImage_t *Image, const GenPalette_t *Palette) {
    uint8_t rgb8[768];
    for (int i = 0; i < 768; i++) rgb8[i] = GEN_EightBits(Palette->Rgb[i]);
    return GEN_EncodePcx8(Image, rgb8);
}
