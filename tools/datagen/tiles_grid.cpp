// tiles_grid.cpp: tile 14, a numbered test grid that shows how a texture
// lies on a polygon: 4 x 4 squares numbered 0 to 15 row by row, each row in
// its own hue, with dark lines along the squares' top and left edges.
#include "tools/datagen/tiles.h"

// Digits 0 to 9 in a 3 x 5 font, one row per entry, bit 2 the left column.
static const uint8_t DIGITS[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Whether the font pixel of Digit at (fx, fy) is set.
static bool GEN_DigitPixel(int Digit, int fx, int fy) {
    return (DIGITS[Digit][fy] >> (2 - fx)) & 1;
}

// Whether texel (ox, oy) of a 16 x 16 square shows a stroke of its Number,
// drawn with the font doubled (6 x 10 per digit) and centred.
static bool GEN_NumberPixel(int Number, int ox, int oy) {
    int digits = Number >= 10 ? 2 : 1;
    int width = digits == 2 ? 13 : 6;
    int left = 1 + (15 - width) / 2, top = 4;
    int dx = ox - left, dy = oy - top;
    if (dx < 0 || dy < 0 || dx >= width || dy >= 10) return false;
    int which = digits == 2 && dx >= 7 ? 1 : 0;
    if (which == 1) dx -= 7;
    if (dx >= 6) return false;
    int digit = digits == 2 ? (which == 0 ? Number / 10 : Number % 10) : Number;
    return GEN_DigitPixel(digit, dx / 2, dy / 2);
}

void GEN_PaintTestGrid(GenTile_t *Tile) {
    static const GenRamp_t ROW_RAMP[4] = {GEN_BRICK, GEN_SAND, GEN_GREEN, GEN_WATER};
    for (int y = 0; y < GEN_TILE; y++) {
        for (int x = 0; x < GEN_TILE; x++) {
            int col = x / 16, row = y / 16, ox = x % 16, oy = y % 16;
            int number = row * 4 + col;
            uint8_t c = GEN_Shade(ROW_RAMP[row], (row + col) % 2 ? 0.45 : 0.62);
            if (GEN_NumberPixel(number, ox, oy)) c = GEN_Shade(GEN_GREY, 1.0);
            if (GEN_NumberPixel(number, ox - 1, oy - 1) && !GEN_NumberPixel(number, ox, oy))
                c = GEN_Shade(GEN_GREY, 0.1); // drop shadow, down and to the right
            if (ox == 0 || oy == 0) c = GEN_Shade(GEN_GREY, 0.05);
            Tile->Texel[GEN_TexelIndex(x, y)] = c;
        }
    }
}
