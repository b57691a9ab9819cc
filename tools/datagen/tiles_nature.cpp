// tiles_nature.cpp: the natural materials: ground, water, sand, rock,
// grass, meadow and earth.
#include "tools/datagen/tiles.h"

#include <cmath>

// A wave with whole numbers of periods across the tile, so it wraps.
static double GEN_Wave(double u, double v, int ku, int kv, double Phase) {
    return std::sin(2.0 * M_PI * (ku * u + kv * v) + Phase);
}

// Tile 1, the ground under every terrain cell: short grass with a few
// paler tufts. It is repeated once per cell over the whole map, so nothing
// in it is larger than an eighth of the tile and its contrast stays low:
// a pattern of its own would show the grid, and sharp specks flicker when
// the tile is seen small from far away.
void GEN_PaintGround(GenTile_t *Tile) {
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            double u = GEN_TexelCoord(x), v = GEN_TexelCoord(y);
            double body = GEN_Fbm(u, v, 8, 3, 0.6, 101u);
            double tufts = GEN_NoiseXY(u, v, 32, 16, 102u);
            double shade = 0.42 + 0.12 * (body - 0.5) + 0.08 * (tufts - 0.5);
            uint8_t c = GEN_Dither(GEN_GREEN, shade, x, y, 104u);
            double dry = GEN_Noise(u, v, 16, 105u);
            if (dry > 0.74) c = GEN_Dither(GEN_OLIVE, shade - 0.02, x, y, 106u);
            Tile->Texel[GEN_TexelIndex(x, y)] = c;
        }
    }
}

// Tile 5: water, soft crossing waves with glints on the crests.
void GEN_PaintWater(GenTile_t *Tile) {
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            double u = GEN_TexelCoord(x), v = GEN_TexelCoord(y);
            double warp = GEN_Fbm(u, v, 2, 3, 0.5, 501u);
            double w = GEN_Wave(u, v, 1, 3, 4.0 * warp) + 0.6 * GEN_Wave(u, v, 3, -2, 3.0 * warp) +
                       0.4 * GEN_Wave(u, v, -2, 5, 0.7);
            double shade = 0.42 + 0.06 * w + 0.08 * (GEN_Fbm(u, v, 8, 3, 0.5, 502u) - 0.5);
            if (w > 1.45) shade += 0.22 * (w - 1.45) / 0.55;
            Tile->Texel[GEN_TexelIndex(x, y)] = GEN_Dither(GEN_WATER, shade, x, y, 503u);
        }
    }
}

// Tile 6: sand with wind ripples and scattered dark grains.
void GEN_PaintSand(GenTile_t *Tile) {
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            double u = GEN_TexelCoord(x), v = GEN_TexelCoord(y);
            double warp = GEN_Fbm(u, v, 2, 2, 0.5, 601u);
            double ripple = GEN_Wave(u, v, 2, 5, 5.0 * warp);
            double shade = 0.66 + 0.05 * ripple + 0.10 * (GEN_Fbm(u, v, 8, 3, 0.6, 602u) - 0.5);
            uint8_t c = GEN_Dither(GEN_SAND, shade, x, y, 603u);
            double grain = GEN_Hash01(x, y, 604u);
            if (grain > 0.96) c = GEN_Shade(GEN_SAND, shade - 0.18);
            if (grain < 0.02) c = GEN_Shade(GEN_STONE, shade - 0.10);
            Tile->Texel[GEN_TexelIndex(x, y)] = c;
        }
    }
}

// Tile 7: rock, a rough lit relief split by cracks.
void GEN_PaintRock(GenTile_t *Tile) {
    GenField_t height, light;
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            double u = GEN_TexelCoord(x), v = GEN_TexelCoord(y);
            GenCell_t cell = GEN_Cells(u, v, 4, 0.9, 701u);
            double crack = GEN_Clamp01((cell.F2 - cell.F1) / 0.12);
            height.Value[GEN_TexelIndex(x, y)] =
                6.0 * GEN_Fbm(u, v, 4, 4, 0.55, 702u) + 1.2 * crack;
        }
    }
    GEN_Relief(&height, 0.9, &light);
    for (int i = 0; i < GEN_TILE * GEN_TILE; i++) {
        int x = i % GEN_TILE, y = i / GEN_TILE;
        double u = GEN_TexelCoord(x), v = GEN_TexelCoord(y);
        double tone = GEN_Fbm(u, v, 2, 3, 0.5, 703u);
        double shade = 0.25 + 0.45 * light.Value[i] + 0.15 * (tone - 0.5);
        GenRamp_t ramp = tone > 0.55 ? GEN_STONE : GEN_GREY;
        Tile->Texel[i] = GEN_Dither(ramp, shade, x, y, 704u);
    }
}

// Short grass blades: a blade starts at (bx, by), leans by Lean texels over
// its Length and is drawn with the shade Value into Shade.
static void GEN_Blade(GenField_t *Shade, int bx, int by, int Length, int Lean, double Value) {
    for (int k = 0; k < Length; k++) {
        int x = bx + (Lean * k) / Length, y = by - k;
        Shade->Value[GEN_TexelIndex(x, y)] = Value + 0.02 * k;
    }
}

// Tile 9: lush grass, many overlapping blades over a dark base.
void GEN_PaintGrass(GenTile_t *Tile) {
    GenField_t shade;
    for (int i = 0; i < GEN_TILE * GEN_TILE; i++) {
        double u = GEN_TexelCoord(i % GEN_TILE), v = GEN_TexelCoord(i / GEN_TILE);
        shade.Value[i] = 0.30 + 0.12 * GEN_Fbm(u, v, 4, 3, 0.5, 901u);
    }
    for (int b = 0; b < 700; b++) {
        int bx = (int)(GEN_Hash(b, 0, 902u) % GEN_TILE),
            by = (int)(GEN_Hash(b, 1, 902u) % GEN_TILE);
        int length = 3 + (int)(GEN_Hash(b, 2, 902u) % 5);
        int lean = (int)(GEN_Hash(b, 3, 902u) % 5) - 2;
        GEN_Blade(&shade, bx, by, length, lean, 0.36 + 0.2 * GEN_Hash01(b, 4, 902u));
    }
    for (int i = 0; i < GEN_TILE * GEN_TILE; i++) {
        Tile->Texel[i] = GEN_Dither(GEN_GREEN, shade.Value[i], i % GEN_TILE, i / GEN_TILE, 903u);
    }
}

// Tile 10: a dry meadow, olive grass dotted with yellow, white and red flowers.
void GEN_PaintMeadow(GenTile_t *Tile) {
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            double u = GEN_TexelCoord(x), v = GEN_TexelCoord(y);
            double body = GEN_Fbm(u, v, 4, 4, 0.6, 1001u);
            double streak = GEN_NoiseXY(u, v, 64, 8, 1002u);
            double shade = 0.46 + 0.2 * (body - 0.5) + 0.12 * (streak - 0.5);
            uint8_t c = GEN_Dither(GEN_OLIVE, shade, x, y, 1003u);
            GenCell_t flower = GEN_Cells(u, v, 8, 0.8, 1004u);
            if (flower.F1 < 0.17) {
                int kind = (int)(flower.Id % 4);
                double petal = 0.9 - flower.F1 * 1.5;
                c = kind == 0   ? GEN_Shade(GEN_GREY, petal + 0.05)
                    : kind == 3 ? GEN_Shade(GEN_BRICK, petal - 0.35)
                                : GEN_Shade(GEN_SAND, petal);
            }
            Tile->Texel[GEN_TexelIndex(x, y)] = c;
        }
    }
}

// Tile 13: a beaten earth path with pebbles.
void GEN_PaintEarth(GenTile_t *Tile) {
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            double u = GEN_TexelCoord(x), v = GEN_TexelCoord(y);
            double body = GEN_Fbm(u, v, 4, 4, 0.6, 1301u);
            double shade = 0.38 + 0.22 * (body - 0.5);
            uint8_t c = GEN_Dither(GEN_BROWN, shade, x, y, 1302u);
            GenCell_t pebble = GEN_Cells(u, v, 10, 0.9, 1303u);
            double size = 0.18 + 0.2 * GEN_Hash01((int)(pebble.Id & 0xFFFF), 0, 1304u);
            if (pebble.Id % 5 > 1) size = 0.0; // only two cells in five hold a pebble
            if (pebble.F1 < size) {
                // Lit from the upper left: brighter on the pebble's upper left side.
                double lit = 0.55 - 1.2 * (pebble.Dx + pebble.Dy);
                c = GEN_Shade(pebble.Id % 3 == 0 ? GEN_GREY : GEN_STONE, lit);
            } else if (pebble.F1 < size + 0.08 && pebble.Dx + pebble.Dy > 0.0) {
                c = GEN_Shade(GEN_BROWN, shade - 0.12); // the pebble's shadow
            }
            Tile->Texel[GEN_TexelIndex(x, y)] = c;
        }
    }
}
