// tiles.h: the painters of the fifteen texture tiles and their helpers.
//
// Every painter fills one 64x64 tile; every pattern wraps at the tile's
// edges, so the tile repeats without a seam. Texels are palette indexes
// from the ramps, never 0 (the renderer's transparent colour).
#pragma once

#include "tools/datagen/datagen.h"
#include "tools/datagen/noise.h"

// A field of one double per texel, used for heights and shades.
struct GenField_t {
    double Value[GEN_TILE * GEN_TILE];
};

// Tile coordinate of the centre of texel column or row i.
inline double GEN_TexelCoord(int i) {
    return (i + 0.5) / GEN_TILE;
}
// Index of texel (x, y), both wrapped into the tile.
inline int GEN_TexelIndex(int x, int y) {
    return (y & (GEN_TILE - 1)) * GEN_TILE + (x & (GEN_TILE - 1));
}
inline double GEN_Clamp01(double v) {
    return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

// The ramp's shade at Value with a random dither of up to half a step, so
// smooth gradients do not break into bands. Seed varies the dither pattern.
uint8_t GEN_Dither(GenRamp_t Ramp, double Value, int x, int y, uint32_t Seed);
// Light falling from the upper left on the relief Height: 0.5 on flat
// ground, more on slopes facing the light, less on those turned away.
void GEN_Relief(const GenField_t *Height, double Strength, GenField_t *Light);

// tiles_nature.cpp
void GEN_PaintGround(GenTile_t *Tile);
void GEN_PaintWater(GenTile_t *Tile);
void GEN_PaintSand(GenTile_t *Tile);
void GEN_PaintRock(GenTile_t *Tile);
void GEN_PaintGrass(GenTile_t *Tile);
void GEN_PaintMeadow(GenTile_t *Tile);
void GEN_PaintEarth(GenTile_t *Tile);

// tiles_built.cpp
void GEN_PaintStoneWall(GenTile_t *Tile);
void GEN_PaintBrick(GenTile_t *Tile);
void GEN_PaintRoof(GenTile_t *Tile);
void GEN_PaintWood(GenTile_t *Tile);
void GEN_PaintMetal(GenTile_t *Tile);
void GEN_PaintCobbles(GenTile_t *Tile);
void GEN_PaintSlate(GenTile_t *Tile);

// tiles_grid.cpp
void GEN_PaintTestGrid(GenTile_t *Tile);
