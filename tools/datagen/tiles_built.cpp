// tiles_built.cpp: the building materials: stone wall, brick, roof tiles,
// wood, metal, cobblestones and slate.
#include "tools/datagen/tiles.h"

#include <algorithm>
#include <cmath>

// Where texel column x falls in a course of blocks whose joints (sorted,
// within 0 to 63) are Joints: the block's number and the texel's distance
// from the block's left joint, both wrapping around the tile.
struct GenSpan_t {
    int Block, Offset, Width;
};
static GenSpan_t GEN_FindSpan(int x, const int *Joints, int Count) {
    for (int k = Count - 1; k >= 0; k--) {
        if (x >= Joints[k]) {
            int next = k + 1 < Count ? Joints[k + 1] : Joints[0] + GEN_TILE;
            return {k, x - Joints[k], next - Joints[k]};
        }
    }
    // Left of the first joint: the last block, wrapped around from the right.
    int start = Joints[Count - 1] - GEN_TILE;
    return {Count - 1, x - start, Joints[0] - start};
}

// Bevel of a block face: brighter along its top and left edges, darker
// along its bottom and right ones.
static double GEN_Bevel(int ox, int oy, int Width, int Height) {
    if (oy == 0 || ox == 0) return 0.12;
    if (oy == Height - 1 || ox == Width - 1) return -0.12;
    return 0.0;
}

// Tile 0: a wall of large cut stones in four courses with thick mortar.
void GEN_PaintStoneWall(GenTile_t *Tile) {
    static const int JOINTS[4][3] = {{0, 26, 44}, {12, 34, 56}, {6, 22, 46}, {16, 38, 58}};
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            int course = y / 16, oy = y % 16;
            GenSpan_t s = GEN_FindSpan(x, JOINTS[course], 3);
            double u = GEN_TexelCoord(x), v = GEN_TexelCoord(y);
            double grain = GEN_Fbm(u, v, 8, 3, 0.6, 11u);
            uint8_t c;
            if (oy < 2 || s.Offset < 2) {
                c = GEN_Dither(GEN_GREY, 0.30 + 0.1 * grain, x, y, 12u);
            } else {
                double face = 0.42 + 0.14 * GEN_Hash01(course, s.Block, 13u);
                double shade =
                    face + 0.18 * (grain - 0.5) + GEN_Bevel(s.Offset - 2, oy - 2, s.Width - 2, 14);
                c = GEN_Dither(GEN_STONE, shade, x, y, 14u);
            }
            Tile->Texel[GEN_TexelIndex(x, y)] = c;
        }
    }
}

// Tile 2: red bricks of 16 x 8 texels in running bond with pale mortar.
void GEN_PaintBrick(GenTile_t *Tile) {
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            int row = y / 8, oy = y % 8;
            int sx = (x + (row % 2) * 8) & (GEN_TILE - 1), ox = sx % 16;
            double u = GEN_TexelCoord(x), v = GEN_TexelCoord(y);
            double grain = GEN_Fbm(u, v, 16, 2, 0.5, 21u);
            uint8_t c;
            if (oy == 7 || ox == 15) {
                c = GEN_Dither(GEN_STONE, 0.66 + 0.1 * (grain - 0.5), x, y, 22u);
            } else {
                double face = 0.38 + 0.16 * GEN_Hash01(row, sx / 16, 23u);
                double edge = (oy == 0 || ox == 0) ? 0.06 : (oy == 6 || ox == 14) ? -0.08 : 0.0;
                c = GEN_Dither(GEN_BRICK, face + edge + 0.14 * (grain - 0.5), x, y, 24u);
            }
            Tile->Texel[GEN_TexelIndex(x, y)] = c;
        }
    }
}

// Tile 3: a roof of round-ended terracotta tiles, 8 texels wide, in rows 8
// texels apart; each row's rounded ends hang over the row below.
void GEN_PaintRoof(GenTile_t *Tile) {
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            int row = y / 8, oy = y % 8;
            // The row above, shifted half a tile, hangs down by up to 3 texels.
            int above = (row + 7) % 8;
            int ax = (x + (above % 2) * 4) % 8;
            double adx = (ax - 3.5) / 4.0;
            double hang = 3.0 * std::sqrt(GEN_Clamp01(1.0 - adx * adx));
            bool overhang = oy < hang;
            int r = overhang ? above : row;
            int sx = (x + (r % 2) * 4) & (GEN_TILE - 1);
            double dx = ((sx % 8) - 3.5) / 4.0;
            double depth = overhang ? 8.0 + oy : (double)oy; // texels below the row's top
            double shade = 0.40 + 0.16 * std::cos(dx * M_PI / 2.0) +
                           0.10 * GEN_Hash01(r, sx / 8, 31u) -
                           0.5 * std::max(0.0, 0.4 - depth / 8.0);
            if (!overhang && oy < hang + 1.0) shade -= 0.18; // shadow under the hanging end
            Tile->Texel[GEN_TexelIndex(x, y)] = GEN_Dither(GEN_BRICK, shade + 0.08, x, y, 32u);
        }
    }
}

// Tile 4: horizontal wooden planks, 16 texels wide, with grain, a staggered
// butt joint and two nails at every joint.
void GEN_PaintWood(GenTile_t *Tile) {
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            int plank = y / 16, oy = y % 16;
            int joint = (int)(GEN_Hash(plank, 0, 41u) % 48) + 8;
            int ox = (x - joint) & (GEN_TILE - 1);
            double u = GEN_TexelCoord(x), v = GEN_TexelCoord(y);
            double warp = GEN_NoiseXY(u, v, 2, 8, 42u + plank);
            double grain = std::sin(2.0 * M_PI * (v * 12.0 + 2.5 * warp));
            double shade = 0.40 + 0.10 * GEN_Hash01(plank, ox < 32, 43u) + 0.06 * grain +
                           0.10 * (GEN_NoiseXY(u, v, 4, 64, 44u) - 0.5);
            if (oy == 0) shade = 0.16;
            if (oy == 1 || oy == 15) shade -= 0.08;
            if (ox == 0) shade = 0.18;
            bool nail = (ox == 2 || ox == GEN_TILE - 2) && (oy == 4 || oy == 11);
            if (nail) shade = 0.12;
            Tile->Texel[GEN_TexelIndex(x, y)] = GEN_Dither(GEN_BROWN, shade, x, y, 45u);
        }
    }
}

// Whether c is a rivet position along a plate edge (32 texels).
static bool GEN_RivetStop(int c) {
    return c == 4 || c == 11 || c == 19 || c == 26;
}

// Shade change at (ox, oy) of a plate from a rivet: rivets of 2 x 2 texels
// run around the plate 4 texels in from its edges, each lit on its upper
// left and casting a shadow down to the right. 0 where there is none.
static double GEN_Rivet(int ox, int oy) {
    for (int cy = oy - 2; cy <= oy; cy++) {
        for (int cx = ox - 2; cx <= ox; cx++) {
            bool edgeRow = (cy == 4 || cy == 26) && GEN_RivetStop(cx);
            bool edgeCol = (cx == 4 || cx == 26) && GEN_RivetStop(cy);
            if (!edgeRow && !edgeCol) continue;
            int dx = ox - cx, dy = oy - cy;
            if (dx == 0 && dy == 0) return 0.34;
            if (dx < 2 && dy < 2) return 0.18;
            return -0.2;
        }
    }
    return 0.0;
}

// Tile 8: four riveted steel plates with brushed faces and bevelled edges.
void GEN_PaintMetal(GenTile_t *Tile) {
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            int ox = x % 32, oy = y % 32;
            double u = GEN_TexelCoord(x), v = GEN_TexelCoord(y);
            double brush = GEN_NoiseXY(u, v, 4, 64, 81u);
            double shade = 0.50 + 0.10 * (brush - 0.5) + 0.05 * GEN_Hash01(x / 32, y / 32, 82u);
            shade += GEN_Bevel(ox, oy, 32, 32) * 1.3 + GEN_Rivet(ox, oy);
            if (ox == 0 || oy == 0) shade = 0.22; // the seam between plates
            Tile->Texel[GEN_TexelIndex(x, y)] = GEN_Dither(GEN_SLATE, shade, x, y, 83u);
        }
    }
}

// Tile 11: rounded cobblestones set in dark joints.
void GEN_PaintCobbles(GenTile_t *Tile) {
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            double u = GEN_TexelCoord(x), v = GEN_TexelCoord(y);
            GenCell_t cell = GEN_Cells(u, v, 6, 0.7, 111u);
            double gap = cell.F2 - cell.F1;
            uint8_t c;
            if (gap < 0.09) {
                c = GEN_Dither(GEN_BROWN, 0.18, x, y, 112u);
            } else {
                double dome = 0.12 * GEN_Clamp01(gap / 0.5) - 0.35 * (cell.Dx + cell.Dy) * 0.5;
                double shade = 0.40 + 0.16 * GEN_Hash01((int)(cell.Id & 0xFFFF), 1, 113u) + dome +
                               0.08 * (GEN_Fbm(u, v, 16, 2, 0.5, 114u) - 0.5);
                GenRamp_t ramp = cell.Id % 4 == 0 ? GEN_STONE : GEN_GREY;
                c = GEN_Dither(ramp, shade, x, y, 115u);
            }
            Tile->Texel[GEN_TexelIndex(x, y)] = c;
        }
    }
}

// Tile 12: blue-grey slate shingles, 16 x 8 texels, in staggered rows;
// each is split along its grain and lit along its lower edge, above the
// shadow that it casts on the row below.
void GEN_PaintSlate(GenTile_t *Tile) {
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            int row = y / 8, oy = y % 8;
            int sx = (x + (row % 2) * 8) & (GEN_TILE - 1), ox = sx % 16;
            double u = GEN_TexelCoord(x), v = GEN_TexelCoord(y);
            double grain = GEN_NoiseXY(u, v, 64, 8, 122u);
            double shade =
                0.34 + 0.16 * GEN_Hash01(row, sx / 16, 121u) + 0.015 * oy + 0.12 * (grain - 0.5);
            if (oy == 6) shade += 0.08; // the lit lower edge
            if (oy == 7) shade = 0.14;  // the shadow on the row below
            if (ox == 0 && oy < 7) shade -= 0.16;
            Tile->Texel[GEN_TexelIndex(x, y)] = GEN_Dither(GEN_SLATE, shade, x, y, 123u);
        }
    }
}
