// chart.cpp: a texture image shown as pictures: the chart of its fifteen
// tiles with their numbers, and the sheet itself as a PNG to paint over.
#include "tools/texturetool/texture.h"

#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

#include "image/bitmap.h"
#include "image/pcx.h"
#include "video/font.h"
#include "world/replace.h"

namespace {

// The chart's layout: each tile twice its size, its number below it in
// glyphs twice their size, on a dark grey ground.
const int TT_CHART_SCALE = 2;
const int TT_CHART_GAP = 8;
const int TT_CHART_LABEL = FONT_CellHeight * 2 + 4;
const int TT_CHART_CELL_W = GEN_TILE * TT_CHART_SCALE + TT_CHART_GAP;
const int TT_CHART_CELL_H = GEN_TILE * TT_CHART_SCALE + TT_CHART_LABEL + TT_CHART_GAP;
const int TT_CHART_W = GEN_TILES_PER_ROW * TT_CHART_CELL_W + TT_CHART_GAP;
const int TT_CHART_H = 3 * TT_CHART_CELL_H + TT_CHART_GAP;

// An RGBA picture being drawn.
struct TtPicture_t {
    int Width, Height;
    std::vector<uint8_t> Rgba;
    void Put(int x, int y, const uint8_t *rgb, uint8_t alpha) {
        uint8_t *p = &Rgba[((size_t)y * Width + x) * 4];
        p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = alpha;
    }
};

// The texture image's 320x192 grid and its palette (8-bit components).
// Returns 1, or 0 with Error naming the file and the fault.
int TT_ReadTextureImage(const char *Path, std::vector<uint8_t> *Pixels, uint8_t Rgb[768],
                        std::string &Error) {
    // A PCX file starts with the byte 10; anything else is not one.
    FILE *f = std::fopen(Path, "rb");
    int first = f ? std::fgetc(f) : EOF;
    if (f) std::fclose(f);
    if (f && first != 0x0A) {
        Error = std::string(Path) + ": not a PCX image";
        return 0;
    }
    bitmap_t image = {};
    uint8_t palette[768];
    if (!PCX_LoadBMP(Path, &image) || !PCX_LoadPAL(Path, palette)) {
        Error = std::string(Path) + ": " + PCX_Error();
        if (image.Picture) BMP_Free(&image);
        return 0;
    }
    if (image.Width < GEN_IMAGE_WIDTH || image.Height < GEN_IMAGE_HEIGHT) {
        Error = std::string(Path) + ": image is " + std::to_string(image.Width) + "x" +
                std::to_string(image.Height) + " pixels, the texture grid needs " +
                std::to_string(GEN_IMAGE_WIDTH) + "x" + std::to_string(GEN_IMAGE_HEIGHT);
        BMP_Free(&image);
        return 0;
    }
    Pixels->resize(GEN_IMAGE_WIDTH * GEN_IMAGE_HEIGHT);
    for (int y = 0; y < GEN_IMAGE_HEIGHT; y++)
        std::memcpy(&(*Pixels)[y * GEN_IMAGE_WIDTH], image.Picture + y * image.Width,
                    GEN_IMAGE_WIDTH);
    BMP_Free(&image);
    REPLACE_NoteInput(Path); // no output may write over it
    // The palette as the engine loads it (6 bits), widened as a screenshot
    // widens the DAC's.
    for (int k = 0; k < 768; k++) Rgb[k] = (uint8_t)(palette[k] << 2 | palette[k] >> 4);
    return 1;
}

// Writes the picture as an RGBA PNG, encoded in memory, through
// REPLACE_Open: a failure leaves the file as it was, a device or FIFO is
// written in place, and the texture image read is never written over.
// Returns 1, or 0 with Error set.
int TT_WritePng(const TtPicture_t &Picture, const char *Path, std::string &Error) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = Picture.Width, image.height = Picture.Height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    std::vector<uint8_t> bytes;
    bool ok = png_image_write_get_memory_size(image, size, 0, Picture.Rgba.data(), 0, nullptr);
    if (ok) {
        bytes.resize(size);
        ok = png_image_write_to_memory(&image, bytes.data(), &size, 0, Picture.Rgba.data(), 0,
                                       nullptr);
    }
    if (!ok) {
        Error = std::string(Path) + ": cannot encode: " + image.message;
        png_image_free(&image);
        return 0;
    }
    Replace_t out;
    if (REPLACE_Open(Path, &out) && REPLACE_Write(&out, bytes.data(), size) &&
        REPLACE_Commit(&out))
        return 1;
    Error = std::string(Path) + ": cannot write: " + out.Error;
    REPLACE_Abandon(&out);
    return 0;
}

// Text at (x, y) in the engine's font, each glyph pixel a Scale x Scale
// square.
void TT_DrawText(TtPicture_t *Picture, int x, int y, const char *Text, int Scale,
                 const uint8_t *Rgb) {
    for (; *Text; Text++, x += FONT_CellWidth * Scale) {
        const uint8_t *rows = FONT_Glyph(*Text);
        for (int gy = 0; gy < FONT_GlyphHeight; gy++)
            for (int gx = 0; gx < FONT_GlyphWidth; gx++)
                if (rows[gy] >> (FONT_GlyphWidth - 1 - gx) & 1)
                    for (int k = 0; k < Scale * Scale; k++)
                        Picture->Put(x + gx * Scale + k % Scale, y + gy * Scale + k / Scale, Rgb,
                                     255);
    }
}

} // namespace

int TT_WriteSheet(const char *PcxFile, const char *PngFile, std::string &Error) {
    std::vector<uint8_t> pixels;
    uint8_t rgb[768];
    if (!TT_ReadTextureImage(PcxFile, &pixels, rgb, Error)) return 0;
    // Index 0 is the transparent texel: alpha 0, as texturetool reads it back.
    TtPicture_t sheet = {GEN_IMAGE_WIDTH, GEN_IMAGE_HEIGHT,
                         std::vector<uint8_t>(pixels.size() * 4)};
    for (int y = 0; y < GEN_IMAGE_HEIGHT; y++)
        for (int x = 0; x < GEN_IMAGE_WIDTH; x++) {
            int index = pixels[y * GEN_IMAGE_WIDTH + x];
            sheet.Put(x, y, &rgb[3 * index], index ? 255 : 0);
        }
    return TT_WritePng(sheet, PngFile, Error);
}

int TT_WriteChart(const char *PcxFile, const char *PngFile, std::string &Error) {
    std::vector<uint8_t> pixels;
    uint8_t rgb[768];
    if (!TT_ReadTextureImage(PcxFile, &pixels, rgb, Error)) return 0;
    const uint8_t ground[3] = {40, 40, 44}, ink[3] = {235, 235, 235};
    const uint8_t checker[2][3] = {{150, 150, 150}, {200, 200, 200}};
    TtPicture_t chart = {TT_CHART_W, TT_CHART_H,
                         std::vector<uint8_t>((size_t)TT_CHART_W * TT_CHART_H * 4)};
    for (int y = 0; y < TT_CHART_H; y++)
        for (int x = 0; x < TT_CHART_W; x++) chart.Put(x, y, ground, 255);
    for (int t = 0; t < GEN_TILES; t++) {
        int left = TT_CHART_GAP + (t % GEN_TILES_PER_ROW) * TT_CHART_CELL_W;
        int top = TT_CHART_GAP + (t / GEN_TILES_PER_ROW) * TT_CHART_CELL_H;
        int sx = (t % GEN_TILES_PER_ROW) * GEN_TILE, sy = (t / GEN_TILES_PER_ROW) * GEN_TILE;
        // Transparent texels show a checker, as paint programs show them.
        for (int y = 0; y < GEN_TILE * TT_CHART_SCALE; y++)
            for (int x = 0; x < GEN_TILE * TT_CHART_SCALE; x++) {
                int index =
                    pixels[(sy + y / TT_CHART_SCALE) * GEN_IMAGE_WIDTH + sx + x / TT_CHART_SCALE];
                const uint8_t *c = index ? &rgb[3 * index] : checker[(x / 8 + y / 8) & 1];
                chart.Put(left + x, top + y, c, 255);
            }
        std::string number = std::to_string(t);
        int width = FONT_Width(number.c_str()) * 2;
        TT_DrawText(&chart, left + (GEN_TILE * TT_CHART_SCALE - width) / 2,
                    top + GEN_TILE * TT_CHART_SCALE + 4, number.c_str(), 2, ink);
    }
    return TT_WritePng(chart, PngFile, Error);
}
