// datagen.h: the generator of the flythrough's data files.
//
// Everything is made from code and is the same on every run: a palette of
// shade ramps, fifteen procedural 64x64 textures in one PCX image, a light
// table computed from the palette, and the castle height map as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Sizes of the texture image, its tile grid, the light table and the map.
constexpr int GEN_TILE = 64;                                  // tile side in texels
constexpr int GEN_TILES = 15;                                 // tiles in the image
constexpr int GEN_TILES_PER_ROW = 5;                          // tiles in one grid row
constexpr int GEN_IMAGE_WIDTH = GEN_TILE * GEN_TILES_PER_ROW; // 320
constexpr int GEN_IMAGE_HEIGHT = GEN_TILE * 3;                // 192
constexpr int GEN_LIGHT_LEVELS = 33;                          // rows of the light table
constexpr int GEN_MAP_SIZE = 33;                              // grid points per side
constexpr int GEN_MAP_SPACING = 50;                           // units between grid points

// Shade ramps of the palette. Entry 0 is black; every ramp runs from dark to
// light in one hue, so that darkening a colour stays within its ramp.
enum GenRamp_t {
    GEN_GREY,  // neutral grey, near black to white
    GEN_STONE, // warm grey: cut stone, rock
    GEN_BROWN, // wood, earth
    GEN_BRICK, // red brick, terracotta
    GEN_SAND,  // yellow sand, straw
    GEN_OLIVE, // dry grass, moss
    GEN_GREEN, // fresh grass
    GEN_WATER, // blue water
    GEN_SLATE, // blue-grey slate and steel
    GEN_RAMPS
};

// The palette: 256 entries of red, green, blue, each 0 to 63 (the DAC's
// 6-bit components). The image file stores each as an 8-bit value.
struct GenPalette_t {
    uint8_t Rgb[768];
};

// The texture image: palette indexes, row after row.
struct GenImage_t {
    uint8_t Pixels[GEN_IMAGE_WIDTH * GEN_IMAGE_HEIGHT];
};

// One 64x64 tile, row after row.
struct GenTile_t {
    uint8_t Texel[GEN_TILE * GEN_TILE];
};

// The light table: Table[L][T] is the entry shown for colour T at level L.
struct GenLightTable_t {
    uint8_t Table[GEN_LIGHT_LEVELS][256];
};

// The height map, indexed [x][y] as the file lists it: x is the run, y the
// position within the run. Heights rise along the object's +y axis.
struct GenHeightMap_t {
    int Height[GEN_MAP_SIZE][GEN_MAP_SIZE];
};

// palette.cpp
void GEN_MakePalette(GenPalette_t *Palette);
int GEN_RampFirst(GenRamp_t Ramp);  // palette index of the ramp's darkest entry
int GEN_RampLength(GenRamp_t Ramp); // number of entries of the ramp
// Palette index of the ramp's shade at Value (0 darkest, 1 lightest).
uint8_t GEN_Shade(GenRamp_t Ramp, double Value);
// The ramp that holds palette index Index (1 to 255).
GenRamp_t GEN_RampOf(int Index);

// colour.cpp: a 6-bit palette entry in the OKLab perceptual space.
struct GenLab_t {
    double L, a, b;
};
GenLab_t GEN_EntryToLab(const GenPalette_t *Palette, int Index);
GenLab_t GEN_SrgbToLab(double r, double g, double b); // components 0 to 1
void GEN_LabToSrgb(GenLab_t Lab, double *r, double *g, double *b);
double GEN_LabDistance2(GenLab_t p, GenLab_t q);

// textures.cpp
void GEN_MakeTile(int Number, GenTile_t *Tile);
void GEN_MakeImage(GenImage_t *Image);

// pcx_write.cpp: the image as an 8-bit run-length-encoded PCX file with
// its palette (8-bit components) behind the 0Ch marker.
std::vector<uint8_t> GEN_EncodePcx(const GenImage_t *Image, const GenPalette_t *Palette);
// The same with a palette of 8-bit components, written as they are.
std::vector<uint8_t> GEN_EncodePcx8(const GenImage_t *Image, const uint8_t Rgb8[768]);

// lighttable.cpp
void GEN_MakeLightTable(const GenPalette_t *Palette, GenLightTable_t *Light);

// heightmap.cpp
void GEN_MakeHeightMap(GenHeightMap_t *Map);
// The map as the terrain builder reads it: signed decimals, one byte
// between numbers, one line per run.
std::string GEN_FormatHeightMap(const GenHeightMap_t *Map);

// output.cpp: writes "porsh.pcx", "porsh.tab" and "castle.txt" into Folder.
// Returns 1, or 0 after printing one line naming the file on standard error.
int GEN_WriteAll(const char *Folder);
