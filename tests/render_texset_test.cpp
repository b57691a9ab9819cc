// Texture set, palette, light table and depth buffer: loading and refusals.
#include <gtest/gtest.h>

#include <string>

#include "render_fixture.h"

namespace {

// Pixel (x, y) of the test image; distinct along a tile row and column.
int ImagePixel(int x, int y) {
    // The factor 3 keeps the 64 values down a tile column distinct, since 3 * 63 = 189 stays below
    // 256. Tile 7 starts at (128, 64), so its first texel is (128 + 192) & 255 = 64.
    return (x + 3 * y) & 255;
}

// The members are built before SetUp runs, so each test starts with both input files written.
// TearDown also runs after a failed ASSERT, so a test may leave early without freeing what
// TEX_Init allocated.
class RenderTexSet : public ::testing::Test {
  protected:
    // Takes the value MEMORYSIZE had before SetUp sets it to 64000.
    Keep<decltype(MEMORYSIZE)> keepSize{MEMORYSIZE};
    // 8448 bytes are 33 rows of 256, which fill LightTable rows 0 to 32.
    renderfix::TempFile tab{"texset.tab", renderfix::LightFile(8448)};
    renderfix::TempFile pcx{"texset.pcx", renderfix::Pcx(320, 192, ImagePixel)};

    void SetUp() override {
        MEMORYSIZE = 64000;
        // Clears what an earlier test loaded, so that a byte such as the 52 expected at row 20,
        // texel 7 has to come from this test's own load.
        std::memset(LightTable, 0, sizeof LightTable);
        std::memset(TEXTURESPAL, 0, sizeof TEXTURESPAL);
    }
    void TearDown() override { TEX_Free(); }
};

} // namespace

TEST_F(RenderTexSet, TilesAreCutInRowsOfFive) {
    ASSERT_EQ(TEX_Init(pcx.c_str(), tab.c_str()), 1);
    EXPECT_STREQ(TEX_Error(), "");
    struct Origin {
        int t, x, y;
    };
    // Tile t starts at x = t % 5 * 64, y = t / 5 * 64: tile 7 is column 2 of row 1, hence (128,
    // 64).
    const Origin origins[] = {{0, 0, 0}, {4, 256, 0}, {5, 0, 64}, {7, 128, 64}, {14, 256, 128}};
    for (const Origin &o : origins) {
        const bitmap_t &tile = Textures[o.t];
        ASSERT_EQ(tile.Width, 64);
        ASSERT_EQ(tile.Height, 64);
        // Rows of a tile lie 64 texels apart in Picture, not 320 as in the image.
        for (int v = 0; v < 64; v++)
            for (int u = 0; u < 64; u++)
                ASSERT_EQ(tile.Picture[v * 64 + u], ImagePixel(o.x + u, o.y + v))
                    << "tile " << o.t << " texel " << u << "," << v;
    }
    for (int t = 0; t < 15; t++) EXPECT_EQ(TEX_Loaded(t), 1) << t;
    // Tile 15 has an entry in Textures but no picture, because the image holds only 5 * 3 = 15
    // cells.
    for (int t : {-1, 15, 16, 300}) EXPECT_EQ(TEX_Loaded(t), 0) << t;
    EXPECT_EQ(Textures[15].Picture, nullptr);
}

TEST_F(RenderTexSet, LightTablePaletteAndDepthBuffer) {
    ASSERT_EQ(TEX_Init(pcx.c_str(), tab.c_str()), 1);
    // Byte 5127 of the file: row 20, texel 7.
    EXPECT_EQ(LightTable[20][7], (uint8_t)(7 * 5127 + 3));
    EXPECT_EQ(LightTable[32][255], (uint8_t)(7 * 8447 + 3));
    // The palette as 6-bit components.
    EXPECT_EQ(TEXTURESPAL[0], 0);
    EXPECT_EQ(TEXTURESPAL[767], (uint8_t)(767 * 4 / 3 + 767 % 3) >> 2);
    ASSERT_NE(zbuffer, nullptr);
    zbuffer[63999] = 1; // MEMORYSIZE entries, the last one writable
    TEX_Free();
    // The pointers must be null after the release, because TearDown calls TEX_Free a second time.
    EXPECT_EQ(zbuffer, nullptr);
    for (int t = 0; t < 15; t++) EXPECT_EQ(Textures[t].Picture, nullptr);
    EXPECT_EQ(TEX_Loaded(0), 0);
}

TEST_F(RenderTexSet, ShortLightTableFillsItsFirstRows) {
    std::memset(LightTable, 0x55, sizeof LightTable);
    renderfix::TempFile shortTab("short.tab", renderfix::LightFile(300));
    ASSERT_EQ(TEX_Init(pcx.c_str(), shortTab.c_str()), 1);
    // 300 bytes are one full row of 256 and 44 more, so the last byte, 299, lands at row 1, texel
    // 43. The next texel keeps its 0x55 filler.
    EXPECT_EQ(LightTable[1][43], (uint8_t)(7 * 299 + 3));
    EXPECT_EQ(LightTable[1][44], 0x55);
}

TEST_F(RenderTexSet, MissingLightTableChangesNothing) {
    std::string missing = renderfix::TempPath("missing.tab");
    EXPECT_EQ(TEX_Init(pcx.c_str(), missing.c_str()), 0);
    // The light table is read before the depth buffer is allocated, so this failure leaves nothing
    // to release.
    EXPECT_EQ(zbuffer, nullptr);
    EXPECT_EQ(Textures[0].Picture, nullptr);
    EXPECT_EQ(std::string(TEX_Error()), missing + ": No such file or directory");
}

TEST_F(RenderTexSet, MissingImageIsRefusedAfterTheDepthBuffer) {
    std::string missing = renderfix::TempPath("missing.pcx");
    EXPECT_EQ(TEX_Init(missing.c_str(), tab.c_str()), 0);
    // The image comes last, after the light table and the depth buffer. A caller that gets 0 back
    // may therefore still hold a buffer and has to call TEX_Free.
    EXPECT_NE(zbuffer, nullptr); // released by TEX_Free
    EXPECT_EQ(LightTable[20][7], (uint8_t)(7 * 5127 + 3));
    EXPECT_EQ(std::string(TEX_Error()).rfind(missing + ": ", 0), 0u) << TEX_Error();
}

TEST_F(RenderTexSet, ImageTooSmallForTheGridIsRefused) {
    struct Case {
        int w, h;
        const char *fault;
    };
    // Each case breaks one dimension and keeps the other valid; 191 is a single row short of 3 *
    // 64.
    const Case cases[] = {
        {64, 192, "image is 64 pixels wide, the texture grid needs 320"},
        {320, 191, "image is 191 pixels high, the texture grid needs 192"},
    };
    for (const Case &c : cases) {
        renderfix::TempFile small("small.pcx", renderfix::Pcx(c.w, c.h, ImagePixel));
        EXPECT_EQ(TEX_Init(small.c_str(), tab.c_str()), 0);
        EXPECT_EQ(std::string(TEX_Error()), small.path + ": " + c.fault);
        EXPECT_EQ(Textures[0].Picture, nullptr);
        EXPECT_EQ(TEXTURESPAL[767], 0); // the palette is not taken either
        // A refused image leaves the depth buffer allocated, so it is released before the next
        // case.
        TEX_Free();
    }
}

// A light table that cannot be read is refused and changes no row; a
// palette cut short is refused, not taken from the picture data.
TEST_F(RenderTexSet, UnreadableTableAndCutPaletteAreRefused) {
    // The filler differs from the file's first byte, 3, and from the cleared 0, so any write to
    // the row would show.
    std::memset(LightTable, 0x55, sizeof LightTable);
    std::string folder = ::testing::TempDir();
    EXPECT_EQ(TEX_Init(pcx.c_str(), folder.c_str()), 0);
    EXPECT_EQ(std::string(TEX_Error()), folder + ": Is a directory");
    EXPECT_EQ(LightTable[0][0], 0x55);
    EXPECT_EQ(zbuffer, nullptr);

    std::vector<uint8_t> cut = renderfix::Pcx(320, 192, ImagePixel);
    // The file ends with a marker byte and 768 palette bytes, 769 together; cutting 300 leaves the
    // 469 that the message reports.
    cut.resize(cut.size() - 300);
    renderfix::TempFile cutPcx("cut.pcx", cut);
    EXPECT_EQ(TEX_Init(cutPcx.c_str(), tab.c_str()), 0);
    EXPECT_EQ(std::string(TEX_Error()),
              cutPcx.path + ": palette cut short: 469 bytes behind the picture data, 768 needed");
    EXPECT_EQ(Textures[0].Picture, nullptr);
    EXPECT_EQ(TEXTURESPAL[767], 0);
}

// A cell of zeros is a tile that the set lacks, as the cells of a set made
// from fewer tiles are; one texel other than 0 makes a tile.
TEST_F(RenderTexSet, EmptyTilesAndThePolygonsThatUseThem) {
    // Cells 6 and 14 are all zeros, and cell 0 has only its last texel set, so a scan that stops
    // early would wrongly call it empty. The | 1 keeps every texel of the other cells nonzero.
    auto pixel = [](int x, int y) {
        int t = y / 64 * 5 + x / 64;
        if (t == 6 || t == 14) return 0;
        if (t == 0) return x == 63 && y == 63 ? 9 : 0;
        return ImagePixel(x, y) | 1;
    };
    renderfix::TempFile sparse{"texset_sparse.pcx", renderfix::Pcx(320, 192, pixel)};
    ASSERT_EQ(TEX_Init(sparse.c_str(), tab.c_str()), 1);
    bool empty[TEX_SLOTS];
    TEX_FindEmptyTiles(empty);
    for (int t = 0; t < TEX_SLOTS; t++) EXPECT_EQ(empty[t], t == 6 || t == 14 || t == 15) << t;

    World_t world;
    ASSERT_EQ(W3D_Init(&world, 1), 1);
    ASSERT_EQ(W3D_AddCube(&world, 0, 2), 1);
    Polygon_t *faces = world.Object[0].Polygon;
    // The cube was added with texture 2, a filled tile, so nothing is missing yet.
    EXPECT_EQ(TEX_MissingTiles(&world, empty, "s.pcx"), "");
    faces[3].Texture = 6;
    EXPECT_EQ(TEX_MissingTiles(&world, empty, "s.pcx"),
              "1 polygon uses a tile that s.pcx lacks: 6");
    // Face 3 still uses 6, so faces 0, 1, 3 and 4 make four polygons. Tile 6 is listed once
    // although two faces use it, the numbers come in ascending order, and 20, past the end of the
    // set, counts as missing too.
    faces[0].Texture = 20, faces[1].Texture = 14, faces[2].Texture = 0, faces[4].Texture = 6;
    EXPECT_EQ(TEX_MissingTiles(&world, empty, "s.pcx"),
              "4 polygons use tiles that s.pcx lacks: 6, 14, 20");
    W3D_Free(&world);
}
