// The flythrough's data files, written by the generator and read back with
// the engine's own readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "image/pcx.h"
#include "tools/datagen/datagen.h"
#include "world/altitude.h"
#include "world/file.h"
#include "world/world3d.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The three files, written once into a fresh folder, and the generator's
// own pieces to compare them with.
class DataFiles : public ::testing::Test {
  protected:
    static std::string dir;
    static GenPalette_t palette;
    static GenImage_t image;
    static GenLightTable_t light;
    static GenHeightMap_t map;

    static void SetUpTestSuite() {
        std::string tmpl = testing::TempDir() + "datafiles_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(&tmpl[0]));
        dir = tmpl + "/";
        ASSERT_EQ(1, GEN_WriteAll(dir.c_str()));
        GEN_MakePalette(&palette);
        GEN_MakeImage(&image);
        GEN_MakeLightTable(&palette, &light);
        GEN_MakeHeightMap(&map);
    }
    static std::string Path(const char *name) { return dir + name; }
};
std::string DataFiles::dir;
GenPalette_t DataFiles::palette;
GenImage_t DataFiles::image;
GenLightTable_t DataFiles::light;
GenHeightMap_t DataFiles::map;

// Decoding by the common reading of the format, where every byte from C0h
// up is a run marker: what other image programs see.
Bytes DecodeStrict(const Bytes &file, size_t pixels) {
    Bytes out;
    size_t at = 128;
    while (out.size() < pixels && at < file.size()) {
        uint8_t b = file[at++];
        if (b >= 0xC0)
            out.insert(out.end(), b & 0x3F, file[at++]);
        else
            out.push_back(b);
    }
    return out;
}

int Get16(const Bytes &b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

TEST_F(DataFiles, ImageHeaderAndPaletteMarker) {
    Bytes pcx = ReadAll(Path("porsh.pcx"));
    ASSERT_GT(pcx.size(), 128u + 769u);
    EXPECT_EQ(10, pcx[0]); // manufacturer
    EXPECT_EQ(5, pcx[1]);  // version
    EXPECT_EQ(1, pcx[2]);  // run-length encoding
    EXPECT_EQ(8, pcx[3]);  // bits per pixel
    EXPECT_EQ(0, Get16(pcx, 4));
    EXPECT_EQ(0, Get16(pcx, 6));
    EXPECT_EQ(GEN_IMAGE_WIDTH - 1, Get16(pcx, 8));
    EXPECT_EQ(GEN_IMAGE_HEIGHT - 1, Get16(pcx, 10));
    EXPECT_EQ(1, pcx[65]); // planes
    EXPECT_EQ(GEN_IMAGE_WIDTH, Get16(pcx, 66));
    EXPECT_EQ(0, Get16(pcx, 66) % 2);
    EXPECT_EQ(0x0C, pcx[pcx.size() - 769]);
    EXPECT_GE(GEN_IMAGE_WIDTH, 320);
    EXPECT_GE(GEN_IMAGE_HEIGHT, 192);
}

// The engine's reader and the common reading of the format both give the
// generator's pixels, and the palette comes back as the generator's 6-bit one.
TEST_F(DataFiles, ImageDecodesToTheGeneratorsPixelsAndPalette) {
    bitmap_t bmp = {};
    ASSERT_EQ(1, PCX_LoadBMP(Path("porsh.pcx").c_str(), &bmp));
    ASSERT_EQ(GEN_IMAGE_WIDTH, bmp.Width);
    ASSERT_EQ(GEN_IMAGE_HEIGHT, bmp.Height);
    EXPECT_EQ(0, std::memcmp(bmp.Picture, image.Pixels, sizeof image.Pixels));
    BMP_Free(&bmp);

    Bytes pcx = ReadAll(Path("porsh.pcx"));
    Bytes strict = DecodeStrict(pcx, sizeof image.Pixels);
    EXPECT_EQ(Bytes(image.Pixels, image.Pixels + sizeof image.Pixels), strict);

    uint8_t pal[768];
    ASSERT_EQ(1, PCX_LoadPAL(Path("porsh.pcx").c_str(), pal));
    for (int i = 0; i < 768; i++) {
        EXPECT_EQ(pcx[pcx.size() - 768 + i] / 4, pal[i]) << i;
        EXPECT_EQ(palette.Rgb[i], pal[i]) << i;
    }
}

// Every byte value, alone and in runs, survives the encoder for both
// readings of the format (C0h, a marker to most readers and a pixel to the
// engine's, included).
TEST_F(DataFiles, EncoderKeepsEveryValue) {
    static GenImage_t mixed;
    for (int i = 0; i < GEN_IMAGE_WIDTH * GEN_IMAGE_HEIGHT; i++)
        mixed.Pixels[i] = (uint8_t)(i < 30000 ? i * 7 : (i / 70) * 13);
    Bytes pcx = GEN_EncodePcx(&mixed, &palette);
    EXPECT_EQ(Bytes(mixed.Pixels, mixed.Pixels + sizeof mixed.Pixels),
              DecodeStrict(pcx, sizeof mixed.Pixels));
    std::string path = Path("mixed.pcx");
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(pcx.data(), 1, pcx.size(), f);
    std::fclose(f);
    bitmap_t bmp = {};
    ASSERT_EQ(1, PCX_LoadBMP(path.c_str(), &bmp));
    ASSERT_EQ(sizeof mixed.Pixels, bmp.Size);
    EXPECT_EQ(0, std::memcmp(bmp.Picture, mixed.Pixels, sizeof mixed.Pixels));
    BMP_Free(&bmp);
}

// A tile's texels as a 64 x 64 grid of OKLab lightness.
std::vector<double> TileLightness(const GenTile_t &tile, const GenPalette_t &palette) {
    std::vector<double> l(GEN_TILE * GEN_TILE);
    for (int i = 0; i < GEN_TILE * GEN_TILE; i++) l[i] = GEN_EntryToLab(&palette, tile.Texel[i]).L;
    return l;
}

// Mean lightness step between column a and column b (or rows, when rows).
double EdgeStep(const std::vector<double> &l, int a, int b, bool rows) {
    double sum = 0.0;
    for (int k = 0; k < GEN_TILE; k++) {
        int ia = rows ? a * GEN_TILE + k : k * GEN_TILE + a;
        int ib = rows ? b * GEN_TILE + k : k * GEN_TILE + b;
        sum += std::fabs(l[ia] - l[ib]);
    }
    return sum / GEN_TILE;
}

// Fifteen distinct tiles, placed in rows of five, with no transparent
// texel, and seamless: the step across the wrap-around edge is no larger
// than the largest step between neighbouring columns or rows inside.
TEST_F(DataFiles, TilesAreDistinctOpaqueAndSeamless) {
    std::vector<GenTile_t> tiles(GEN_TILES);
    for (int t = 0; t < GEN_TILES; t++) {
        GEN_MakeTile(t, &tiles[t]);
        int left = 64 * (t % 5), top = 64 * (t / 5);
        for (int y = 0; y < GEN_TILE; y++)
            ASSERT_EQ(0, std::memcmp(tiles[t].Texel + y * 64,
                                     image.Pixels + (top + y) * GEN_IMAGE_WIDTH + left, 64))
                << "tile " << t;
        for (uint8_t texel : tiles[t].Texel) ASSERT_NE(0, texel) << "tile " << t;
        for (int s = 0; s < t; s++)
            EXPECT_NE(0, std::memcmp(tiles[s].Texel, tiles[t].Texel, sizeof tiles[t].Texel));
        std::vector<double> l = TileLightness(tiles[t], palette);
        for (bool rows : {false, true}) {
            double inside = 0.0;
            for (int i = 0; i + 1 < GEN_TILE; i++)
                inside = std::max(inside, EdgeStep(l, i, i + 1, rows));
            EXPECT_LE(EdgeStep(l, GEN_TILE - 1, 0, rows), inside + 1e-9)
                << "tile " << t << (rows ? " top/bottom" : " left/right");
        }
    }
}

TEST_F(DataFiles, PaletteIsBlackFirstAndHasNoDuplicates) {
    EXPECT_EQ(0, palette.Rgb[0] | palette.Rgb[1] | palette.Rgb[2]);
    for (int i = 0; i < 768; i++) EXPECT_LE(palette.Rgb[i], 63);
    for (int i = 1; i < 256; i++)
        for (int j = 0; j < i; j++)
            EXPECT_NE(0, std::memcmp(palette.Rgb + 3 * i, palette.Rgb + 3 * j, 3)) << i << " " << j;
}

// The file is the table; column 0 is 0 and nothing else maps to 0; row 32
// is the palette itself; a colour never gets lighter as its level falls,
// and row 1 is near black.
TEST_F(DataFiles, LightTableRows) {
    Bytes tab = ReadAll(Path("porsh.tab"));
    ASSERT_EQ(8448u, tab.size());
    EXPECT_EQ(0, std::memcmp(tab.data(), light.Table, 8448));
    for (int level = 0; level < GEN_LIGHT_LEVELS; level++) {
        EXPECT_EQ(0, light.Table[level][0]) << level;
        for (int t = 1; t < 256; t++) EXPECT_NE(0, light.Table[level][t]) << level << " " << t;
    }
    for (int t = 0; t < 256; t++) EXPECT_EQ(t, light.Table[32][t]);
    for (int t = 1; t < 256; t++) {
        for (int level = 1; level < 32; level++) {
            double here = GEN_EntryToLab(&palette, light.Table[level][t]).L;
            double above = GEN_EntryToLab(&palette, light.Table[level + 1][t]).L;
            EXPECT_LE(here, above + 1e-12) << "colour " << t << " level " << level;
        }
        EXPECT_LT(GEN_EntryToLab(&palette, light.Table[1][t]).L, 0.3) << t;
    }
}

// Darkening stays within the hue: the lighter half of every coloured ramp
// finds its shades in the same ramp down to level 16.
TEST_F(DataFiles, LightTableKeepsTheHue) {
    for (int r = GEN_BROWN; r < GEN_RAMPS; r++) {
        GenRamp_t ramp = (GenRamp_t)r;
        int first = GEN_RampFirst(ramp), length = GEN_RampLength(ramp);
        for (int t = first + length / 2; t < first + length; t++)
            for (int level = 16; level <= 32; level++)
                EXPECT_EQ(ramp, GEN_RampOf(light.Table[level][t])) << t << " level " << level;
    }
}

// One byte between numbers, no leading blank, no carriage return: the
// engine's number reader returns the generator's grid in the file's order.
TEST_F(DataFiles, HeightMapTextReadsBackUnshifted) {
    Bytes text = ReadAll(Path("castle.txt"));
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'));
    for (uint8_t b : text) EXPECT_NE('\r', b);
    EXPECT_EQ(std::string(text.begin(), text.end()), GEN_FormatHeightMap(&map));

    FILE *f = std::fopen(Path("castle.txt").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    for (int x = 0; x < GEN_MAP_SIZE; x++)
        for (int y = 0; y < GEN_MAP_SIZE; y++) EXPECT_EQ(map.Height[x][y], FILE_GetNumber(f));
    EXPECT_EQ(EOF, std::fgetc(f)); // nothing after the last number's terminator
    std::fclose(f);
}

// The terrain builder puts every height at its grid point.
TEST_F(DataFiles, HeightMapBuildsTheTerrain) {
    World_t world;
    W3D_Init(&world, 1);
    ASSERT_EQ(1, ALT_LoadASCII(Path("castle.txt").c_str(), world.Object, 33, 33, 50));
    const Object_t &obj = world.Object[0];
    ASSERT_EQ(1089, obj.VertexCount);
    for (int x = 0; x < 33; x++) {
        for (int y = 0; y < 33; y++) {
            const _3D &p = obj.Vertex[x + y * 33].Local;
            EXPECT_EQ((float)(x * 50 - 825), p.x);
            EXPECT_EQ((float)map.Height[x][y], p.y) << x << " " << y;
            EXPECT_EQ((float)(y * 50 - 825), p.z);
        }
    }
    W3D_Free(&world);
}

// Heights stay well below the camera's start height of 600, and the highest
// point, the top of the castle, is in the start view: seen from (0, -600, 0)
// along +z with the terrain turned half a turn about x, it lands inside the
// 320 x 200 screen at focal distance 200, beyond the near plane.
TEST_F(DataFiles, HeightMapFitsTheStartView) {
    int top = 0, topX = 0, topY = 0;
    for (int x = 0; x < GEN_MAP_SIZE; x++) {
        for (int y = 0; y < GEN_MAP_SIZE; y++) {
            EXPECT_LE(map.Height[x][y], 500);
            EXPECT_GE(map.Height[x][y], -300);
            if (map.Height[x][y] > top) top = map.Height[x][y], topX = x, topY = y;
        }
    }
    double wx = topX * 50 - 825, wy = -top, wz = 825 - topY * 50;
    double cy = wy + 600; // camera space: y down, z ahead
    ASSERT_GT(wz, 20.0);
    double sx = 160 + 200 * wx / wz, sy = 100 + 200 * cy / wz;
    EXPECT_GE(sx, 0);
    EXPECT_LT(sx, 320);
    EXPECT_GE(sy, 100); // below the horizon: the camera looks down on it
    EXPECT_LT(sy, 200);
}

// Two runs write the same bytes.
TEST_F(DataFiles, GeneratorIsDeterministic) {
    std::string again = dir + "again/";
    ASSERT_EQ(0, mkdir(again.c_str(), 0700));
    ASSERT_EQ(1, GEN_WriteAll(again.c_str()));
    for (const char *name : {"porsh.pcx", "porsh.tab", "castle.txt"})
        EXPECT_EQ(ReadAll(Path(name)), ReadAll(again + name)) << name;
}

} // namespace
