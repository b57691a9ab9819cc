// texture.h: the texture importer: a person's own PNG textures as the
// engine's texture image and light table.
//
// The input is one 320x192 PNG sheet (fifteen 64x64 tiles in rows of five)
// or a folder of 64x64 PNG tiles named by their number (0.png, 1.png, ...).
// Its colours are reduced to at most 255 palette entries, entry 0 kept for
// the transparent texel (PNG alpha below 128); a sheet of at most 255
// colours keeps them exactly, a larger one is reduced with libimagequant.
// The light table is made from the palette by the data generator's own rule.
#pragma once

#include <cstdint>
#include <string>

#include "tools/datagen/datagen.h"

// A sheet of RGBA pixels (8 bits each), row after row, and how many tiles
// its input held (the grid cells beyond them are transparent).
struct TtSheet_t {
    uint8_t Rgba[GEN_IMAGE_WIDTH * GEN_IMAGE_HEIGHT * 4];
    int Tiles;
};

// The result: the image's palette indexes and its palette of 8-bit
// components (entry 0 black), with what the reduction did.
struct TtTextures_t {
    GenImage_t Image;
    uint8_t Rgb[768];
    int Colours;      // distinct opaque colours of the input
    int Entries;      // palette entries used besides 0
    bool Exact;       // every opaque colour kept as it was
    double MeanError; // mean OKLab distance of the opaque texels from their input colours
};

// Reads a PNG sheet, or a folder of PNG tiles, into Sheet. Returns 1, or 0
// with Error set to one line naming the file and the cause.
int TT_ReadInput(const char *Path, TtSheet_t *Sheet, std::string &Error);

// Reduces the sheet's colours into Textures. Returns 1, or 0 with Error set
// (the quantizer's failure).
int TT_Reduce(const TtSheet_t *Sheet, TtTextures_t *Textures, std::string &Error);

// The light table of the palette, as the engine sees it (6-bit components),
// made by the data generator's function.
void TT_MakeLightTable(const TtTextures_t *Textures, GenLightTable_t *Light);

// Writes the texture image (PCX) and the light table, each through a
// temporary file in its folder, so that nothing is half-written. Returns 1,
// or 0 with Error naming the file.
int TT_WriteFiles(const TtTextures_t *Textures, const char *PcxFile, const char *TableFile,
                  std::string &Error);

// The texture image PcxFile (a 320x192 grid at least, as the engine cuts
// it) as pictures, each written through a temporary file: the sheet itself
// as an RGBA PNG (the transparent texel 0 with alpha 0), which texturetool
// reads back to the same tiles; the chart of its fifteen tiles at twice
// their size, each with its number, transparent texels as a checker.
// Return 1, or 0 with Error naming the file and the fault.
int TT_WriteSheet(const char *PcxFile, const char *PngFile, std::string &Error);
int TT_WriteChart(const char *PcxFile, const char *PngFile, std::string &Error);
