// frametext: reads back what the explorer wrote into a frame with the
// engine's font, for the tests. A PNG of a frame (FLY_PNG, F12) in, text out.
//   frametext FILE.png X Y COLUMNS ROWS   the text of the cells from (X, Y),
//                                         one line a row ('?' for a cell that
//                                         is no glyph), in the brightest colour
//                                         of that area
//   frametext --colours FILE.png          the number of colours in the frame
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "video/font.h"

namespace {
struct Rgb {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels; // 0xRRGGBB
};

bool ReadPng(const char *path, Rgb &picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
    picture.Width = (int)image.width;
    picture.Height = (int)image.height;
    picture.Pixels.resize((size_t)picture.Width * picture.Height);
    for (size_t i = 0; i < picture.Pixels.size(); i++)
        picture.Pixels[i] = (uint32_t)bytes[i * 3] << 16 | bytes[i * 3 + 1] << 8 | bytes[i * 3 + 2];
    return true;
}

uint32_t At(const Rgb &p, int x, int y) {
    if (x < 0 || y < 0 || x >= p.Width || y >= p.Height) return 0;
    return p.Pixels[(size_t)y * p.Width + x];
}

int Brightness(uint32_t c) {
    return (int)((c >> 16) + ((c >> 8) & 255) + (c & 255));
}

// The character whose glyph is the cell at (x, y) in colour `ink`.
char Cell(const Rgb &p, int x, int y, uint32_t ink) {
    uint8_t rows[FONT_GlyphHeight];
    for (int r = 0; r < FONT_GlyphHeight; r++) {
        rows[r] = 0;
        for (int c = 0; c < FONT_GlyphWidth; c++)
            if (At(p, x + c, y + r) == ink) rows[r] |= (uint8_t)(1 << (FONT_GlyphWidth - 1 - c));
    }
    for (int ch = 32; ch <= 126; ch++)
        if (!std::memcmp(FONT_Glyph(ch), rows, sizeof rows)) return (char)ch;
    return '?';
}
} // namespace

int main(int argc, char **argv) {
    Rgb picture;
    if (argc == 3 && !std::strcmp(argv[1], "--colours")) {
        if (!ReadPng(argv[2], picture))
            return std::fprintf(stderr, "frametext: %s: no PNG\n", argv[2]), 2;
        std::printf("%zu\n",
                    std::set<uint32_t>(picture.Pixels.begin(), picture.Pixels.end()).size());
        return 0;
    }
    if (argc != 6) return std::fputs("usage: frametext FILE.png X Y COLUMNS ROWS\n", stderr), 2;
    if (!ReadPng(argv[1], picture))
        return std::fprintf(stderr, "frametext: %s: no PNG\n", argv[1]), 2;
    int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]);
    int columns = std::atoi(argv[4]), lines = std::atoi(argv[5]);
    uint32_t ink = 0;
    for (int y = y0; y < y0 + lines * FONT_CellHeight; y++)
        for (int x = x0; x < x0 + columns * FONT_CellWidth; x++)
            if (Brightness(At(picture, x, y)) > Brightness(ink)) ink = At(picture, x, y);
    for (int line = 0; line < lines; line++) {
        std::string text;
        for (int col = 0; col < columns; col++)
            text += Cell(picture, x0 + col * FONT_CellWidth, y0 + line * FONT_CellHeight, ink);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        std::printf("%s\n", text.c_str());
    }
    return 0;
}
