// textures.cpp: the texture image, fifteen tiles in rows of five.
#include "tools/datagen/tiles.h"

#include <cstring>

// Jitter of up to half a step before rounding makes neighbouring shades mix in proportion. On the
// 31-entry grey ramp, 0.51 is step 15.3, so about 70% of texels get shade 15 and 30% get 16.
uint8_t GEN_Dither(GenRamp_t Ramp, double Value, int x, int y, uint32_t Seed) {
    double step = 1.0 / (GEN_RampLength(Ramp) - 1);
    double jitter = GEN_Hash01(x & (GEN_TILE - 1), y & (GEN_TILE - 1), Seed ^ 0xD17Eu) - 0.5;
    return GEN_Shade(Ramp, Value + jitter * step);
}

// Takes differences across two texels, with neighbours wrapping at the edges. Light must not be
// the same field as Height, because later texels still read their neighbours' heights.
void GEN_Relief(const GenField_t *Height, double Strength, GenField_t *Light) {
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            double dx =
                Height->Value[GEN_TexelIndex(x + 1, y)] - Height->Value[GEN_TexelIndex(x - 1, y)];
            double dy =
                Height->Value[GEN_TexelIndex(x, y + 1)] - Height->Value[GEN_TexelIndex(x, y - 1)];
            // Light from the upper left: slopes rising toward it are darker.
            Light->Value[GEN_TexelIndex(x, y)] = GEN_Clamp01(0.5 - Strength * (dx + dy));
        }
    }
}

void GEN_MakeTile(int Number, GenTile_t *Tile) {
    switch (Number) {
    case 0:
        GEN_PaintStoneWall(Tile);
        break;
    case 1:
        GEN_PaintGround(Tile);
        break;
    case 2:
        GEN_PaintBrick(Tile);
        break;
    case 3:
        GEN_PaintRoof(Tile);
        break;
    case 4:
        GEN_PaintWood(Tile);
        break;
    case 5:
        GEN_PaintWater(Tile);
        break;
    case 6:
        GEN_PaintSand(Tile);
        break;
    case 7:
        GEN_PaintRock(Tile);
        break;
    case 8:
        GEN_PaintMetal(Tile);
        break;
    case 9:
        GEN_PaintGrass(Tile);
        break;
    case 10:
        GEN_PaintMeadow(Tile);
        break;
    case 11:
        GEN_PaintCobbles(Tile);
        break;
    case 12:
        GEN_PaintSlate(Tile);
        break;
    case 13:
        GEN_PaintEarth(Tile);
        break;
    // Takes 14 and any number without a case, so the tile is always painted.
    default:
        GEN_PaintTestGrid(Tile);
        break;
    }
}

// Tile t lies at x = 64 * (t mod 5), y = 64 * (t div 5).
void GEN_MakeImage(GenImage_t *Image) {
    for (int t = 0; t < GEN_TILES; t++) {
        GenTile_t tile;
        GEN_MakeTile(t, &tile);
        // Tile 7 has remainder 2 and quotient 1, which puts it at x = 128, y = 64.
        int left = GEN_TILE * (t % GEN_TILES_PER_ROW), top = GEN_TILE * (t / GEN_TILES_PER_ROW);
        for (int y = 0; y < GEN_TILE; y++) {
            // Copied row by row, since rows lie GEN_IMAGE_WIDTH bytes apart in the image but
            // GEN_TILE apart in the tile.
            std::memcpy(Image->Pixels + (top + y) * GEN_IMAGE_WIDTH + left,
                        tile.Texel + y * GEN_TILE, GEN_TILE);
        }
    }
}
