// Span renderer and depth buffer.
#include <gtest/gtest.h>

#include "render_fixture.h"

using RenderMapping = RenderFrame;

TEST_F(RenderMapping, SpanCoversLeftEndUpToBeforeRightEnd) {
    TEX_HLine(100, 104, 50, 3);
    for (int x = 98; x < 106; x++) EXPECT_EQ(Drawn(x, 50), x >= 100 && x < 104) << x;
    EXPECT_EQ(DrawnCount(), 4);
    // Texel 1 at light 20: LightTable[20][1] = 22.
    EXPECT_EQ(Pixel(100, 50), 22);

    TEX_HLine(100, 100, 60, 3);
    EXPECT_EQ(DrawnCount(), 4);
}

TEST_F(RenderMapping, PixelOfTheSquareReadsItsTexelAtItsDepth) {
    // Pixel (10, 20) from the centre: a = -999680, b = -1999360,
    // c = -156250, so u = 6, v = 12: texel 774. Depth 0.01 * 2^20 truncated.
    tile[774] = 9;
    TEX_HLine(170, 171, 120, 3);
    EXPECT_EQ(Depth(170, 120), 10485);
    EXPECT_EQ(Pixel(170, 120), LightTable[20][9]);

    // Pixel (-10, 0): u = -6.398 truncated to -6, column 58 by wrapping.
    tile[58] = 5;
    TEX_HLine(150, 151, 100, 3);
    EXPECT_EQ(Pixel(150, 100), LightTable[20][5]);
}

TEST_F(RenderMapping, LightLevelSelectsTheTableRow) {
    tile.assign(tile.size(), 7);
    LightTable[20][7] = 0xAB;
    LightTable[21][7] = 0xCD;
    TEX_HLine(0, 1, 0, 3);
    EXPECT_EQ(Pixel(0, 0), 0xAB);
    light = 21;
    TEX_HLine(0, 1, 1, 3);
    EXPECT_EQ(Pixel(0, 1), 0xCD);
}

TEST_F(RenderMapping, EqualDepthIsNotDrawnAgain) {
    depth[50 * W + 100] = 10485; // as near as the square
    depth[50 * W + 101] = 10484; // just farther
    TEX_HLine(100, 102, 50, 3);
    EXPECT_EQ(Pixel(100, 50), 0);
    EXPECT_EQ(Pixel(101, 50), 22);
    EXPECT_EQ(Depth(101, 50), 10485);
}

TEST_F(RenderMapping, TexelZeroIsTransparent) {
    tile.assign(tile.size(), 0);
    screen[50 * W + 100] = 77;
    TEX_HLine(100, 110, 50, 3);
    EXPECT_EQ(DrawnCount(), 0);
    EXPECT_EQ(Pixel(100, 50), 77);
}

TEST_F(RenderMapping, RayParallelToTheTexturePlaneIsSkipped) {
    O = {0, 0, 0};
    H = {0, 0, 0};
    V = {0, 0, 0};
    TEX_HLine(0, 320, 10, 3);
    EXPECT_EQ(DrawnCount(), 0);
}

TEST_F(RenderMapping, DepthStepsAlongTheRow) {
    // A plane leaning in x: 1/depth = (A i / F + C) / -D grows to the right.
    A = -100;
    TEX_HLine(160, 170, 100, 3);
    for (int x = 161; x < 170; x++) EXPECT_GT(Depth(x, 100), Depth(x - 1, 100));
    EXPECT_EQ(Depth(160, 100), 10485);
    // dz = (-100 / 200) / -250000 * 2^20 = 2.097 -> 2 per pixel.
    EXPECT_EQ(Depth(169, 100), 10485 + 9 * 2);
}

TEST_F(RenderMapping, OverflowingTextureValuesWrapWithoutTrapping) {
    O = {INT32_MAX, INT32_MIN, -1};
    H = {INT32_MAX, INT32_MAX, 0};
    V = {INT32_MIN, INT32_MIN, 0};
    tile.assign(tile.size(), 4);
    TEX_HLine(0, 320, 199, 3);
    EXPECT_EQ(DrawnCount(), 320);
}

TEST_F(RenderMapping, ClearingTheDepthBuffer) {
    depth.assign(depth.size(), 12345);
    TEX_ClearZBuffer();
    for (ZBUFTYPE z : depth) ASSERT_EQ(z, -32767);
}
