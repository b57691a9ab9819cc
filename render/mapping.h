// mapping.h: texture mapping: texture anchoring, the texture set, the light
// table, the depth buffer and the texture span renderer.
#pragma once

#include <cstdint>

#include "image/bitmap.h"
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

// Anchors the texture on a polygon: P, M and N get the Local positions of
// its second, first and third corners. The polygon must have three corners.
void TEX_Setup(Polygon_t *Polygon, Object_t *Object);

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

// Sets every depth-buffer entry to TEX_ZEMPTY. Once per frame.
void TEX_ClearZBuffer();

// TEX_ClearZBuffer, a whole line of entries at a time.
void TEX_ClearZBufferFast();

// The fast rasterizer keeps, per tile, whether it holds a transparent texel
// (0) and its texels through the light table rows it was drawn with, for as
// long as the tile and the rows hold the same bytes. Between these two
// calls it compares each tile and each row with what it kept once: call
// them around a frame, during which nothing changes the tiles or the light
// table. Outside them it compares them for every polygon it draws.
void TEX_TakeOpacity();
void TEX_DropOpacity();

// Nonzero while a frame is drawn from its last polygon to its first, into
// a depth buffer cleared for it: the fast rasterizer then draws a pixel
// also where its depth equals the one held, unless that is TEX_ZEMPTY, so
// that of polygons at the same depth the first in the frame's order still
// wins. The pixels and depths are those of drawing in order.
extern uint16_t TEX_Reversed;

// Takes the plane setup's globals of the current polygon (plane, texture
// vectors, light level) for TEX_HLineFast, with the values that all its
// spans share (depth step, steps of the texture numerators, light table
// row). Call after the plane setup of the polygon and before its spans.
void TEX_PrepareSpans();

// Computes the depth terms of the rows From to To for the current polygon
// (after TEX_PrepareSpans), so that its spans on those rows divide nothing
// for their depth.
void TEX_PrepareRows(int From, int To);

// TEX_HLine, several pixels at a time, each pixel's texture column and row
// still its own exact quotient: the same pixels and depths as TEX_HLine
// with the globals that TEX_PrepareSpans saw.
void TEX_HLineFast(int x1, int x2, int y, int texture);

// How TEX_HLineFast divides: 1 (the default) in single precision with an
// exact check, falling back to double precision where the check cannot
// vouch for a quotient; 0 always in double precision. Both give the same
// pixels; the tests run both.
extern uint16_t TEX_SpanSingle;

// Whether TEX_HLineFast takes eight pixels at a time with AVX2: 2 (the
// start) asks the processor once, 1 does (set it only where the processor
// has AVX2), 0 stays with SSE2. The pixels are the same; the tests run both.
extern uint16_t TEX_SpanWide;

// Draws pixels x1 to x2 - 1 of row y with tile texture, perspective-correct,
// lit and depth-tested, from the current polygon's plane setup. Of each
// argument the low 16 bits are used, unsigned. The span must lie inside the
// frame buffer and texture must have a loaded tile.
void TEX_HLine(int x1, int x2, int y, int texture);
