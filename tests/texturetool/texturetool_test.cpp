// The texture importer: exact for sheets of few colours, close for a
// photograph-like picture, refusing bad input with one line. A program of
// its own, as libimagequant is linked by the texture tool alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "image/pcx.h"
#include "tools/datagen/datagen.h"
#include "tools/texturetool/texture.h"

namespace {

// The sheet is 320 by 192 texels, five by three tiles of 64 by 64, which is where the limit of 15
// tiles in the folder tests comes from.
const int W = GEN_IMAGE_WIDTH, H = GEN_IMAGE_HEIGHT;

// Takes 8-bit RGBA, rows packed without padding. A failed assertion here ends this helper alone
// and not the calling test, which then goes on and fails at its first use of the file.
void WritePng(const std::string &path, const std::vector<uint8_t> &rgba, int w, int h) {
    png_image image;
    // The simplified libpng interface needs its opaque pointer null and the version set before the
    // first call, so the structure is zeroed first.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w, image.height = h, image.format = PNG_FORMAT_RGBA;
    ASSERT_NE(0, png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));
}

// A file that is missing or cannot be opened gives an empty vector, not an error, so callers check
// the size or compare the contents.
std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A small hash of a texel, for noise that is the same on every run.
double Noise(int x, int y, uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so the hash is the same on any platform. The casts
    // come before the products to keep signed overflow out.
    uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u ^ seed * 83492791u;
    h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
    // The low 16 bits are scaled to 0..1 and centred, giving -0.5 to 0.5.
    return (h & 0xFFFF) / 65535.0 - 0.5;
}

// A picture made to behave like a photograph: soft light falling across
// smooth hues, a shaded ball in each tile, grain on every texel; tens of
// thousands of colours.
std::vector<uint8_t> PhotoLike() {
    std::vector<uint8_t> rgba(W * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            double u = x / (double)W, v = y / (double)H;
            // Brightest at 30% across and 20% down, where the exponential is 1 and the light 1.0.
            // It falls off with distance towards the floor of 0.35.
            double light =
                0.35 + 0.65 * std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.2) * (v - 0.2)) * 2);
            // Position within the tile in units of the ball's radius, 24 texels, with the centre
            // at (32, 30). The ball is where r2 is below 1.
            double bx = (x % 64 - 32) / 24.0, by = (y % 64 - 30) / 24.0, r2 = bx * bx + by * by;
            // At the centre the root is 1 and the ball is 0.6 + 0.4 = 1.0. The bx and by terms
            // make the upper left side brighter. Outside the ball the shade is a flat 0.8, which
            // also keeps the root from a negative argument.
            double ball = r2 < 1 ? 0.6 + 0.4 * (std::sqrt(1 - r2) - 0.5 * bx - 0.3 * by) : 0.8;
            double c[3] = {0.55 + 0.35 * std::sin(u * 5.1 + v * 1.3),
                           0.50 + 0.30 * std::sin(u * 2.3 - v * 4.2 + 1.0),
                           0.45 + 0.35 * std::cos(u * 1.7 + v * 3.1)};
            for (int k = 0; k < 3; k++) {
                // The channel number is the seed, so the three channels get different grain. Its
                // amplitude is 0.025 either way, about 6 steps of 255.
                double value = c[k] * light * ball + 0.05 * Noise(x, y, k);
                // Clamped before rounding, as light and grain can carry the value outside 0..1 and
                // the cast to a byte would wrap.
                rgba[4 * (y * W + x) + k] =
                    (uint8_t)std::lround(255 * std::fmin(1, std::fmax(0, value)));
            }
            // Fully opaque throughout, so the photograph test can demand that no texel becomes
            // entry 0.
            rgba[4 * (y * W + x) + 3] = 255;
        }
    return rgba;
}

// Gives each test a fresh folder and removes it with all its contents afterwards, so tests can use
// the same file names without meeting.
class TextureToolTest : public ::testing::Test {
  protected:
    // Ends in a slash, so file names are appended directly.
    std::string dir;
    void SetUp() override {
        std::string tmpl = testing::TempDir() + "texturetool_test_XXXXXX";
        // mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and
        // tmpl holds the real name only after the call.
        ASSERT_NE(nullptr, mkdtemp(&tmpl[0]));
        dir = tmpl + "/";
    }
    void TearDown() override { EXPECT_EQ(0, std::system(("rm -rf '" + dir + "'").c_str())); }
};

// The generator's own textures (154 colours) with transparent texels: every
// opaque texel keeps its colour to the bit, alpha below 128 becomes entry 0,
// and the light table is the generator's rule applied to the palette as the
// engine loads it.
TEST_F(TextureToolTest, FewColoursComeBackExactly) {
    // Static storage keeps the whole-sheet structures off the stack.
    static GenImage_t image;
    GenPalette_t palette;
    GEN_MakeImage(&image);
    GEN_MakePalette(&palette);
    std::vector<uint8_t> rgba(W * H * 4);
    for (int i = 0; i < W * H; i++) {
        for (int k = 0; k < 3; k++) {
            uint8_t c = palette.Rgb[3 * image.Pixels[i] + k];
            // Widens a 6-bit palette component to 8 bits by repeating its top two bits: 63 becomes
            // 252 | 3 = 255, and 42 becomes 168 | 2 = 170. Shifting right by 2 gives the 6-bit
            // value back.
            rgba[4 * i + k] = (uint8_t)(c << 2 | c >> 4);
        }
        // Puts alpha on both sides of the threshold: 127 must turn transparent and 128 must stay
        // opaque. The first match wins, so texel 77, divisible by 7 and 11, gets 127.
        rgba[4 * i + 3] = i % 7 == 0 ? 127 : i % 11 == 0 ? 128 : i % 13 == 0 ? 0 : 255;
    }
    WritePng(dir + "sheet.png", rgba, W, H);
    static TtSheet_t sheet;
    static TtTextures_t out;
    std::string error;
    ASSERT_EQ(1, TT_ReadInput((dir + "sheet.png").c_str(), &sheet, error)) << error;
    ASSERT_EQ(1, TT_Reduce(&sheet, &out, error)) << error;
    EXPECT_TRUE(out.Exact);
    EXPECT_EQ(0.0, out.MeanError);
    ASSERT_EQ(1, TT_WriteFiles(&out, (dir + "t.pcx").c_str(), (dir + "t.tab").c_str(), error));

    // What the files hold, read back by the engine's own reader.
    bitmap_t decoded;
    ASSERT_EQ(1, PCX_LoadBMP((dir + "t.pcx").c_str(), &decoded));
    std::vector<uint8_t> pcx = ReadBytes(dir + "t.pcx");
    // A 256-colour PCX ends with its palette, 768 bytes of 8-bit RGB. It is taken from the raw
    // file because the comparison below is with the 8-bit input colours.
    const uint8_t *rgb8 = pcx.data() + pcx.size() - 768;
    for (int i = 0; i < W * H; i++) {
        int index = decoded.Picture[i];
        if (rgba[4 * i + 3] < 128) {
            ASSERT_EQ(0, index) << "texel " << i;
            continue;
        }
        // Entry 0 stands for transparency, so an opaque texel may not use it even if the colour
        // there happens to match.
        ASSERT_NE(0, index) << "texel " << i;
        ASSERT_EQ(0, std::memcmp(rgb8 + 3 * index, &rgba[4 * i], 3)) << "texel " << i;
    }
    BMP_Free(&decoded);
    uint8_t loaded[768];
    ASSERT_EQ(1, PCX_LoadPAL((dir + "t.pcx").c_str(), loaded));
    GenPalette_t seen;
    // The table is rebuilt from the palette PCX_LoadPAL returns, not from the tool's own copy, so
    // a loss between writing and loading would show as a difference.
    std::memcpy(seen.Rgb, loaded, 768);
    static GenLightTable_t light;
    GEN_MakeLightTable(&seen, &light);
    std::vector<uint8_t> table = ReadBytes(dir + "t.tab");
    // Sizes first: the memcmp below reads table.size() bytes from both sides.
    ASSERT_EQ(sizeof light.Table, table.size());
    EXPECT_EQ(0, std::memcmp(light.Table, table.data(), table.size()));
    struct stat st;
    ASSERT_EQ(0, stat((dir + "t.pcx").c_str(), &st));
    // 0044 holds the read bits of group and others, and one of them is enough. With a umask of 022
    // a plain create gives 0644. A file made by mkstemp has 0600 and would fail here if it kept
    // that mode.
    EXPECT_NE(0u, st.st_mode & 0044)
        << "the image is readable by others, as a plain create makes it";
}

// A PNG's pixels as 8-bit RGBA, and its size.
std::vector<uint8_t> ReadPng(const std::string &path, int *w, int *h) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgba;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return rgba;
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
    *w = (int)image.width, *h = (int)image.height;
    return rgba;
}

// The sheet of the generator's texture image, read back by texturetool,
// gives the same texels (the transparent ones too, as alpha 0); the chart
// shows each tile at twice its size with its number below it.
TEST_F(TextureToolTest, SheetComesBackAndChartShowsEveryTile) {
    static GenImage_t image;
    GenPalette_t palette;
    GEN_MakeImage(&image);
    GEN_MakePalette(&palette);
    for (int i = 0; i < W * H; i += 97) image.Pixels[i] = 0; // transparent texels
    uint8_t rgb8[768];
    for (int k = 0; k < 768; k++) rgb8[k] = (uint8_t)(palette.Rgb[k] << 2 | palette.Rgb[k] >> 4);
    std::vector<uint8_t> pcx = GEN_EncodePcx8(&image, rgb8);
    std::ofstream(dir + "in.pcx", std::ios::binary).write((const char *)pcx.data(), pcx.size());
    std::string error;
    ASSERT_EQ(1, TT_WriteSheet((dir + "in.pcx").c_str(), (dir + "sheet.png").c_str(), error))
        << error;
    static TtSheet_t sheet;
    static TtTextures_t out;
    ASSERT_EQ(1, TT_ReadInput((dir + "sheet.png").c_str(), &sheet, error)) << error;
    ASSERT_EQ(1, TT_Reduce(&sheet, &out, error)) << error;
    ASSERT_EQ(1, TT_WriteFiles(&out, (dir + "t.pcx").c_str(), (dir + "t.tab").c_str(), error));
    ASSERT_EQ(1, TT_WriteSheet((dir + "t.pcx").c_str(), (dir + "again.png").c_str(), error));
    int w, h, w2, h2;
    std::vector<uint8_t> first = ReadPng(dir + "sheet.png", &w, &h);
    EXPECT_EQ(W, w);
    EXPECT_EQ(H, h);
    EXPECT_TRUE(first == ReadPng(dir + "again.png", &w2, &h2));
    EXPECT_EQ(0, first[3]);     // texel 0 is transparent
    EXPECT_EQ(255, first[7]);   // texel 1 is not
    EXPECT_EQ(0, first[97 * 4 + 3]);

    ASSERT_EQ(1, TT_WriteChart((dir + "in.pcx").c_str(), (dir + "chart.png").c_str(), error));
    std::vector<uint8_t> chart = ReadPng(dir + "chart.png", &w, &h);
    ASSERT_EQ(5 * 136 + 8, w);
    ASSERT_EQ(3 * 156 + 8, h);
    for (int t = 0; t < GEN_TILES; t++) {
        int left = 8 + t % 5 * 136, top = 8 + t / 5 * 156;
        // Texel (1, 1) of tile t at twice its size, and ink in its label.
        int texel = image.Pixels[(t / 5 * 64 + 1) * W + t % 5 * 64 + 1];
        const uint8_t *c = &chart[((top + 2) * w + left + 3) * 4];
        for (int k = 0; k < 3; k++) EXPECT_EQ(rgb8[3 * texel + k], c[k]) << "tile " << t;
        int ink = 0;
        for (int y = top + 128; y < top + 144; y++)
            for (int x = left; x < left + 128; x++) ink += chart[(y * w + x) * 4] == 235;
        EXPECT_GT(ink, 20) << "tile " << t;
    }
    // A picture too small for the grid, and a folder that is not there.
    std::vector<uint8_t> wrong = pcx; // its header made to say 64x64
    wrong[8] = 63, wrong[9] = 0, wrong[10] = 63, wrong[11] = 0, wrong[66] = 64, wrong[67] = 0;
    std::ofstream(dir + "small.pcx", std::ios::binary).write((const char *)wrong.data(), wrong.size());
    EXPECT_EQ(0, TT_WriteChart((dir + "small.pcx").c_str(), (dir + "c.png").c_str(), error));
    EXPECT_EQ(dir + "small.pcx: image is 64x64 pixels, the texture grid needs 320x192", error);
    EXPECT_EQ(0, TT_WriteSheet((dir + "in.pcx").c_str(), (dir + "none/c.png").c_str(), error));
    EXPECT_EQ(dir + "none/c.png: cannot write: No such file or directory", error);
    // The texture image read is never the picture written, even by a link.
    symlink((dir + "in.pcx").c_str(), (dir + "link.png").c_str());
    for (const char *out : {"in.pcx", "link.png"}) {
        EXPECT_EQ(0, TT_WriteChart((dir + "in.pcx").c_str(), (dir + out).c_str(), error));
        EXPECT_NE(std::string::npos, error.find(": cannot write: is one of this run's inputs"))
            << error;
    }
    std::ifstream kept(dir + "in.pcx", std::ios::binary);
    EXPECT_TRUE(std::vector<uint8_t>(std::istreambuf_iterator<char>(kept), {}) == pcx);
}

// A photograph-like picture of many thousands of colours is reduced to 255
// entries with a small mean error, and the flythrough flies with the result.
TEST_F(TextureToolTest, PhotographIsReducedAndFlown) {
    std::vector<uint8_t> rgba = PhotoLike();
    WritePng(dir + "photo.png", rgba, W, H);
    static TtSheet_t sheet;
    static TtTextures_t out;
    std::string error;
    ASSERT_EQ(1, TT_ReadInput((dir + "photo.png").c_str(), &sheet, error)) << error;
    ASSERT_EQ(1, TT_Reduce(&sheet, &out, error)) << error;
    EXPECT_FALSE(out.Exact);
    EXPECT_GT(out.Colours, 20000);
    // Of 256 palette entries one is kept for transparency, which leaves 255 for colours.
    EXPECT_LE(out.Entries, 255);
    // The lower bound catches a reduction that leaves much of the palette unused.
    EXPECT_GT(out.Entries, 200);
    EXPECT_LT(out.MeanError, 0.03);
    for (int i = 0; i < W * H; i++) ASSERT_NE(0, out.Image.Pixels[i]) << "an opaque texel became 0";
    std::printf("photograph-like sheet: %d colours reduced to %d, mean OKLab error %.4f\n",
                out.Colours, out.Entries, out.MeanError);

    ASSERT_EQ(0, mkdir((dir + "data").c_str(), 0755));
    ASSERT_EQ(1, TT_WriteFiles(&out, (dir + "data/porsh.pcx").c_str(),
                               (dir + "data/porsh.tab").c_str(), error));
    // Written to dir and not to data, so the generator cannot replace the two files just made by
    // the tool. Only castle.txt is then moved across.
    ASSERT_EQ(1, GEN_WriteAll(dir.c_str())); // for castle.txt
    ASSERT_EQ(0, std::rename((dir + "castle.txt").c_str(), (dir + "data/castle.txt").c_str()));
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before the command runs.
    std::ofstream(dir + "flight.txt") << "0 0 0\n0 0 2\n0 -4 2\n";
    // The variables are set for this one command, and their relative paths resolve because it runs
    // after the cd. If the cd fails, the program is not started and the status is non-zero.
    std::string command = std::string("cd '") + dir +
                          "' && FLY_SCRIPT=flight.txt FLY_CAPTURE=data " + FLYARND_HEADLESS +
                          " --data data > out.txt 2> err.txt";
    int status = std::system(command.c_str());
    std::vector<uint8_t> err = ReadBytes(dir + "err.txt"); // not 0-terminated
    ASSERT_EQ(0, status) << std::string(err.begin(), err.end());
    std::vector<uint8_t> frame = ReadBytes(dir + "data/frame_00002.raw");
    // One byte per pixel, 320 by 200. Frames count from 0, so this is the third.
    ASSERT_EQ(64000u, frame.size());
    int drawn = 0;
    // Counts pixels that are not colour 0. The bound of 3000 is just under 5% of the frame, enough
    // to tell a drawn landscape from an empty screen.
    for (uint8_t p : frame) drawn += p != 0;
    EXPECT_GT(drawn, 3000);
}

// A paletted 8-bit PNG of w x h pixels: a palette of `entries` grey
// colours, every pixel index 1 but pixel (3, 2), which is `odd`. libpng's
// own check of the indexes is turned off, so that the file can hold one
// beyond the palette.
void WritePalettePng(const std::string &path, int w, int h, int entries, int odd) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(entries);
    for (int i = 0; i < entries; i++) palette[i] = {(png_byte)(40 * i), (png_byte)(40 * i), 90};
    png_set_PLTE(png, info, palette.data(), entries);
    png_write_info(png, info);
    std::vector<png_byte> row(w, 1);
    for (int y = 0; y < h; y++) {
        row[3] = y == 2 ? (png_byte)odd : 1;
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// A PNG in a tile folder whose name is no tile number is refused, not
// skipped; other files and hidden ones are left alone. A paletted picture
// whose pixels index past its palette is refused (libpng would read them
// as black), one within it read.
TEST_F(TextureToolTest, RefusesStrayTileNamesAndIndexesPastThePalette) {
    std::vector<uint8_t> tile(64 * 64 * 4, 200);
    static TtSheet_t read;
    std::string error;
    for (const char *stray : {"0000001.png", "+1.png", " 1.png", "tile1.PNG", "1.5.png"}) {
        std::string folder = dir + "tiles" + std::to_string(std::strlen(stray)) + stray[0];
        ASSERT_EQ(0, mkdir(folder.c_str(), 0755)) << stray;
        WritePng(folder + "/0.png", tile, 64, 64);
        WritePng(folder + "/" + stray, tile, 64, 64);
        EXPECT_EQ(0, TT_ReadInput(folder.c_str(), &read, error)) << stray;
        EXPECT_EQ(folder + "/" + stray +
                      ": not a tile name (tiles are 0.png, 1.png, ... up to "
                      "14.png)",
                  error);
    }
    ASSERT_EQ(0, mkdir((dir + "good").c_str(), 0755));
    WritePng(dir + "good/0.png", tile, 64, 64);
    WritePng(dir + "good/000001.png", tile, 64, 64);
    WritePng(dir + "good/.hidden.png", tile, 64, 64);
    std::ofstream(dir + "good/notes.txt") << "not a tile\n";
    ASSERT_EQ(1, TT_ReadInput((dir + "good").c_str(), &read, error)) << error;
    EXPECT_EQ(2, read.Tiles);

    WritePalettePng(dir + "good/2.png", 64, 64, 4, 3);
    ASSERT_EQ(1, TT_ReadInput((dir + "good").c_str(), &read, error)) << error;
    EXPECT_EQ(3, read.Tiles);
    WritePalettePng(dir + "good/2.png", 64, 64, 4, 5);
    EXPECT_EQ(0, TT_ReadInput((dir + "good").c_str(), &read, error));
    EXPECT_EQ(dir + "good/2.png: pixel (3, 2) has palette index 5, beyond the picture's 4 "
                    "palette entries",
              error);
    WritePalettePng(dir + "sheet.png", W, H, 2, 255);
    EXPECT_EQ(0, TT_ReadInput((dir + "sheet.png").c_str(), &read, error));
    EXPECT_EQ(dir + "sheet.png: pixel (3, 2) has palette index 255, beyond the picture's 2 "
                    "palette entries",
              error);
}

// Bad input: one line naming the file and the cause.
TEST_F(TextureToolTest, RefusesBadInput) {
    std::vector<uint8_t> tile(64 * 64 * 4, 200), small(32 * 32 * 4, 200);
    std::vector<uint8_t> sheet(W * H * 4, 200), tall(W * 200 * 4, 200);
    WritePng(dir + "tall.png", tall, W, 200);
    WritePng(dir + "sheet.png", sheet, W, H);
    std::vector<uint8_t> png = ReadBytes(dir + "sheet.png");
    std::ofstream(dir + "cut.png", std::ios::binary)
        .write((const char *)png.data(), png.size() / 2);
    std::ofstream(dir + "text.png") << "0 0 0\n";
    for (const char *folder : {"gap", "many", "clash", "smalltile", "empty"})
        ASSERT_EQ(0, mkdir((dir + folder).c_str(), 0755));
    for (const char *name : {"gap/0.png", "gap/1.png", "gap/3.png", "many/00.png", "many/15.png",
                             "clash/0.png", "clash/1.png", "clash/01.png", "smalltile/0.png"})
        WritePng(dir + name, std::string(name) == "smalltile/0.png" ? small : tile,
                 std::string(name) == "smalltile/0.png" ? 32 : 64,
                 std::string(name) == "smalltile/0.png" ? 32 : 64);
    std::ofstream(dir + "empty/notes.txt") << "not a tile\n";
    struct {
        const char *input, *error; // the error behind the folder's path
    } cases[] = {
        {"none.png", "none.png: No such file or directory"},
        {"text.png", "text.png: not a PNG file"},
        {"tall.png", "tall.png: 320x200 pixels, a texture sheet is 320x192"},
        {"gap", "gap: tile 2 is missing (2.png), tiles are numbered from 0 without a gap"},
        {"many", "many/15.png: the texture set has 15 tiles, 0 to 14"},
        {"smalltile", "smalltile/0.png: 32x32 pixels, a tile is 64x64"},
        {"empty", "empty: no tiles (PNG files named 0.png, 1.png, ... up to 14.png)"},
    };
    static TtSheet_t read;
    for (const auto &c : cases) {
        std::string error;
        EXPECT_EQ(0, TT_ReadInput((dir + c.input).c_str(), &read, error)) << c.input;
        EXPECT_EQ(dir + c.error, error) << c.input;
    }
    std::string error;
    EXPECT_EQ(0, TT_ReadInput((dir + "clash").c_str(), &read, error));
    EXPECT_TRUE(error == dir + "clash: 1.png and 01.png both name tile 1" ||
                error == dir + "clash: 01.png and 1.png both name tile 1")
        << error;
    EXPECT_EQ(0, TT_ReadInput((dir + "cut.png").c_str(), &read, error));
    EXPECT_EQ(dir + "cut.png: the picture data cannot be read (", error.substr(0, dir.size() + 42))
        << error;

    // A folder of fewer tiles: the cells beyond them are transparent.
    std::remove((dir + "many/15.png").c_str());
    ASSERT_EQ(1, TT_ReadInput((dir + "many").c_str(), &read, error)) << error;
    EXPECT_EQ(1, read.Tiles);
    EXPECT_EQ(200, read.Rgba[3]);
    EXPECT_EQ(0, read.Rgba[(64 * W + 64) * 4 + 3]);

    // Outputs that cannot be written leave nothing behind.
    static TtTextures_t out;
    ASSERT_EQ(1, TT_Reduce(&read, &out, error));
    EXPECT_EQ(0, TT_WriteFiles(&out, (dir + "no/a.pcx").c_str(), (dir + "b.tab").c_str(), error));
    EXPECT_EQ(dir + "no/a.pcx: cannot write: No such file or directory", error);
    EXPECT_EQ(0, TT_WriteFiles(&out, (dir + "a.pcx").c_str(), (dir + "gap").c_str(), error));
    EXPECT_EQ(dir + "gap: cannot write: Is a directory", error);
    // An image name the folder cannot hold fails only as the pair is
    // committed: the image is named, with its cause.
    std::string longName = dir + std::string(300, 'x');
    EXPECT_EQ(0, TT_WriteFiles(&out, longName.c_str(), (dir + "b.tab").c_str(), error));
    EXPECT_EQ(longName + ": cannot write: File name too long", error);
    EXPECT_NE(0, access((dir + "b.tab").c_str(), F_OK));
    EXPECT_NE(0, access((dir + "a.pcx").c_str(), F_OK));
    std::string left = "ls -a '" + dir + "' | grep -c w3dsave > /dev/null";
    EXPECT_NE(0, std::system(left.c_str())) << "a temporary file is left";
}

} // namespace
