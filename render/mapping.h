// mapping.h: texture mapping: texture anchoring, the texture set, the light
// table, the depth buffer and the texture span renderer.
#pragma once

#include <cstdint>
#include <string>

#include "image/bitmap.h"
#include "world/anchor.h"
#include "world/world3d.h"

// One depth-buffer entry: 1/depth in fixed point with 20 fraction bits; a
// larger value is nearer.
typedef int32_t ZBUFTYPE;

// Slots of the texture set, light levels, and the value of an empty depth
// buffer entry.
#define TEX_SLOTS 16
#define TEX_LEVELS 33
#define TEX_ZEMPTY (-32767)

// The texture tiles: 64 x 64 texels each, row after row.
extern bitmap_t Textures[TEX_SLOTS];
// Number of tiles cut from the texture image (at most TEX_SLOTS).
extern uint16_t TexturesNumber;
// The texture image's palette: 256 entries of red, green, blue, 0 to 63.
extern uint8_t TEXTURESPAL[768];
// LightTable[L][T]: the palette index shown for texel T at light level L.
extern uint8_t LightTable[TEX_LEVELS][256];
// The depth buffer: MEMORYSIZE entries laid out like SCREENBUFFER.
extern ZBUFTYPE *zbuffer;

// Loads the light table, allocates the depth buffer (MEMORYSIZE entries:
// call after VID_Init), then cuts TexturesNumber tiles out of the PCX image
// in rows of five and loads its palette. Returns 1, or 0 when a file cannot
// be read, memory is short or the image is too small for the tile grid;
// TEX_Error then tells why.
uint16_t TEX_Init(const char *TextureFile, const char *LightFile);

// Releases the tiles and the depth buffer.
void TEX_Free();

// Why the last TEX_Init failed: one line naming the file and the fault,
// without a newline; empty after a success.
const char *TEX_Error();

// 1 when texture number t has a loaded tile.
uint16_t TEX_Loaded(int t);

// Marks in Empty[0..TEX_SLOTS-1] the tiles that the loaded texture set
// lacks: those whose texels are all 0, transparent (as the cells of a set
// made from fewer tiles are), and the slots past TexturesNumber.
void TEX_FindEmptyTiles(bool Empty[TEX_SLOTS]);

// One line on the polygons of World whose texture is a tile that the set
// named SetName lacks (Empty, or a number past TexturesNumber), which are
// never drawn: "12 polygons use tiles that porsh.pcx lacks: 5, 9"; empty
// when there are none. Needs no engine start (render/texcount.cpp).
std::string TEX_MissingTiles(const World_t *World, const bool Empty[TEX_SLOTS],
                             const char *SetName);

// Sets every depth-buffer entry to TEX_ZEMPTY. Once per frame.
void TEX_ClearZBuffer();

// Draws pixels x1 to x2 - 1 of row y with tile texture, perspective-correct,
// lit and depth-tested, from the current polygon's plane setup. Of each
// argument the low 16 bits are used, unsigned. The span must lie inside the
// frame buffer and texture must have a loaded tile.
void TEX_HLine(int x1, int x2, int y, int texture);
