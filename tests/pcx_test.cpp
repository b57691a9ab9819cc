// Tests of the PCX reader, on files written here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/pcx.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A PCX header: 8 bits, one plane, run-length encoded, with the three fields
// the reader uses.
Bytes PcxHeader(uint16_t ymin, uint16_t ymax, uint16_t bytesPerLine) {
    // Fields not set below stay 0. Bytes 3 and 65 hold the bits per pixel and the number of
    // planes, which the header warning test overwrites.
    Bytes h(128, 0);
    h[0] = 0x0A, h[1] = 5, h[2] = 1, h[3] = 8, h[65] = 1;
    // Stores the low byte first: 320 (0x0140) becomes 0x40, 0x01.
    auto put = [&](int at, uint16_t v) { h[at] = v & 0xFF, h[at + 1] = v >> 8; };
    put(6, ymin);
    put(10, ymax);
    put(66, bytesPerLine);
    return h;
}

// The left side is taken by value, so a shared start such as the picture in the palette check can
// be extended many times without changing.
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string WriteFile(const char *name, const Bytes &bytes) {
    // Tests reuse names from case to case; "wb" empties the old file first, so nothing of a longer
    // one remains behind a shorter one.
    std::string path = ::testing::TempDir() + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE would not compile here, as it returns without a value.
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// A bitmap that the reader must leave alone when it refuses a file.
struct Untouched {
    uint8_t Pixels[4] = {1, 2, 3, 4};
    // Points into this same object, so a copy would still refer to the first one's pixels. The
    // pixels are not from the heap and must not go to BMP_Free.
    bitmap_t Bitmap = {Pixels, 2, 2, 4};
    void Check() const {
        EXPECT_EQ(Bitmap.Picture, Pixels);
        EXPECT_EQ(Bitmap.Width, 2);
        EXPECT_EQ(Bitmap.Height, 2);
        EXPECT_EQ(Bitmap.Size, 4u);
    }
};

struct DecodeCase {
    const char *Name;
    uint16_t Ymin, Ymax, BytesPerLine;
    Bytes Data;
    Bytes Pixels; // expected picture
};

Bytes Literals(int n) {
    Bytes b;
    // Values stay below 150, under the 0xC0 where run markers begin, so each byte stands for one
    // pixel of its own value.
    for (int i = 0; i < n; i++) b.push_back(i % 150);
    return b;
}

// Runs of 63 pixels of value 1 that cover at least n pixels.
Bytes Runs(uint32_t n) {
    Bytes b;
    // 0xFF is 0xC0 + 63, the longest run one marker can give. Runs(65535) writes 1041 runs, or
    // 65583 pixels.
    for (uint32_t i = 0; i < n; i += 63) b.insert(b.end(), {0xFF, 0x01});
    return b;
}

// The low six bits of a marker are the run length, so 0xC5, 0x07 gives five pixels of 7. A pixel
// of 192 or more normally needs a run of one, as in 0xC1, 0xC8 for 200, yet a marker of length
// zero counts as the pixel 192 itself. Runs may go on into the next row, but what exceeds the
// picture is dropped.
std::vector<DecodeCase> DecodeCases() {
    return {
        {"RunOfFive", 0, 0, 5, {0xC5, 0x07}, {7, 7, 7, 7, 7}},
        {"RunOfOne", 0, 0, 1, {0xC1, 0xC8}, {200}},
        {"LoneC0IsLiteral", 0, 0, 3, {0xC0, 0x05, 0xC0}, {192, 5, 192}},
        {"RunCrossesLineEnd", 0, 1, 3, {0x01, 0xC4, 0x09, 0x02}, {1, 9, 9, 9, 9, 2}},
        {"RestOfRunDropped", 0, 0, 2, {0xFF, 0x03, 0x44}, {3, 3}},
        {"HeightFromYminYmax", 10, 19, 1, Literals(10), Literals(10)},
        {"WidthIsBytesPerLine", 0, 1, 64, Literals(63) + Bytes{0} + Literals(63) + Bytes{0},
         Literals(63) + Bytes{0} + Literals(63) + Bytes{0}},
        // The marker is the last byte of the first 1024-byte load; its value
        // is the first byte of the next one.
        {"MarkerAtEndOfLoad", 0, 0, 1027, Literals(1023) + Bytes{0xC4, 0x33},
         Literals(1023) + Bytes{0x33, 0x33, 0x33, 0x33}},
    };
}

TEST(PcxLoadBmp, DecodesTable) {
    for (const DecodeCase &c : DecodeCases()) {
        SCOPED_TRACE(c.Name);
        std::string path =
            WriteFile("decode.pcx", PcxHeader(c.Ymin, c.Ymax, c.BytesPerLine) + c.Data);
        bitmap_t bmp = {};
        ASSERT_EQ(PCX_LoadBMP(path.c_str(), &bmp), 1);
        EXPECT_EQ(bmp.Width, c.BytesPerLine);
        EXPECT_EQ(bmp.Height, c.Ymax - c.Ymin + 1);
        // The sizes must agree before the next line takes Size as the length of the picture.
        ASSERT_EQ(bmp.Size, c.Pixels.size());
        EXPECT_EQ(Bytes(bmp.Picture, bmp.Picture + bmp.Size), c.Pixels);
        BMP_Free(&bmp);
    }
}

TEST(PcxLoadBmp, FullScreenImage) {
    Bytes data;
    // 0xF2 is a run of 50, and 1280 of them make 64000 pixels. A row of 320 is no multiple of 50,
    // so runs keep crossing row ends. The last run has the value 1279 % 256 = 255.
    for (int i = 0; i < 64000 / 50; i++) data.insert(data.end(), {0xF2, (uint8_t)(i % 256)});
    std::string path = WriteFile("screen.pcx", PcxHeader(0, 199, 320) + data);
    bitmap_t bmp = {};
    ASSERT_EQ(PCX_LoadBMP(path.c_str(), &bmp), 1);
    EXPECT_EQ(bmp.Width, 320);
    EXPECT_EQ(bmp.Height, 200);
    EXPECT_EQ(bmp.Size, 64000u);
    EXPECT_EQ(bmp.Picture[63999], (64000 / 50 - 1) % 256);
    BMP_Free(&bmp);
}

struct RefuseCase {
    const char *Name;
    Bytes File;
    const char *Fault; // what PCX_Error gives
};

TEST(PcxLoadBmp, RefusesLeavingBitmapUntouched) {
    // Some sizes sit where narrow arithmetic would mislead: 65535 - 0 + 1 rows is 0 in 16 bits,
    // and 3 - 5 + 1 is 65535, for which that case supplies enough pixels. 2048 x 32769 is a single
    // row above 64 MiB.
    const RefuseCase cases[] = {
        {"EndsInPicture", PcxHeader(0, 0, 4) + Bytes{1, 2},
         "picture data ends after 2 of 4x1 pixels"},
        {"EndsAfterRunMarker", PcxHeader(0, 0, 5) + Bytes{0xC5},
         "picture data ends after 0 of 5x1 pixels"},
        {"EndsInHeader", Bytes(100, 0), "ends within its 128-byte header"},
        {"ZeroWidth", PcxHeader(0, 0, 0) + Literals(10), "header gives 0 bytes per scan line"},
        {"ZeroHeight", PcxHeader(0, 65535, 1) + Literals(10),
         "header gives 65536 rows (ymin 0, ymax 65535)"},
        // Complete pictures, refused for their header alone.
        {"YmaxBelowYmin", PcxHeader(5, 3, 1) + Runs(65535), "header gives ymax 3 below ymin 5"},
        {"Over64MiB", PcxHeader(0, 32768, 2048) + Runs(2048u * 32769),
         "picture of 2048x32769 pixels is larger than 64 MiB"},
    };
    for (const RefuseCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::string path = WriteFile("refuse.pcx", c.File);
        // A fresh bitmap for each case, so that a change made by one cannot show up in another.
        Untouched u;
        EXPECT_EQ(PCX_LoadBMP(path.c_str(), &u.Bitmap), 0);
        EXPECT_STREQ(PCX_Error(), c.Fault);
        u.Check();
    }
}

TEST(PcxLoadBmp, ReadErrorIsNamed) {
    Untouched u;
    EXPECT_EQ(PCX_LoadBMP(::testing::TempDir().c_str(), &u.Bitmap), 0);
    EXPECT_STREQ(PCX_Error(), "Is a directory");
    u.Check();
}

TEST(PcxLoadBmp, MissingFile) {
    Untouched u;
    std::string path = ::testing::TempDir() + "no-such-image.pcx";
    EXPECT_EQ(PCX_LoadBMP(path.c_str(), &u.Bitmap), 0);
    u.Check();
}

// A palette whose component i is i % 256 (255 and 3 among them).
Bytes RawPalette() {
    Bytes p(768);
    // Every byte value occurs three times, so the division by four is tested over its whole range.
    for (int i = 0; i < 768; i++) p[i] = i % 256;
    return p;
}

TEST(PcxLoadPal, ReadsLastBytesDividedByFour) {
    std::string path =
        WriteFile("pal.pcx", PcxHeader(0, 0, 2) + Bytes{0xC2, 0x01, 0x0C} + RawPalette());
    uint8_t pal[768] = {};
    ASSERT_EQ(PCX_LoadPAL(path.c_str(), pal), 1);
    EXPECT_EQ(pal[255], 63);
    EXPECT_EQ(pal[3], 0);
    // The division rounds down, so 255 gives 63 and 3 gives 0.
    for (int i = 0; i < 768; i++) ASSERT_EQ(pal[i], (i % 256) / 4) << i;

    // The picture of the same file decodes as before.
    bitmap_t bmp = {};
    ASSERT_EQ(PCX_LoadBMP(path.c_str(), &bmp), 1);
    // Reading stops once the 2x1 picture is full, so the marker and palette behind it do not
    // disturb it.
    EXPECT_EQ(Bytes(bmp.Picture, bmp.Picture + bmp.Size), (Bytes{1, 1}));
    BMP_Free(&bmp);
}

// The palette must lie wholly behind the picture data: a file cut inside
// its palette would give colours read from the picture.
TEST(PcxCheckPalette, PaletteBehindThePictureData) {
    // The four data bytes fill the 3x2 picture exactly (four pixels of 1, then 2 and 3), so
    // whatever a case appends lies behind the picture data.
    Bytes picture = PcxHeader(0, 1, 3) + Bytes{0xC4, 0x01, 0x02, 0x03};
    struct Case {
        const char *Name;
        Bytes File;
        uint16_t Result;
        const char *Fault;
    } cases[] = {
        {"MarkerAndPalette", picture + Bytes{0x0C} + RawPalette(), 1, ""},
        {"PaletteOnly", picture + RawPalette(), 1, ""},
        {"CutShort", picture + Bytes{0x0C} + Bytes(700, 1), 0,
         "palette cut short: 701 bytes behind the picture data, 768 needed"},
        {"NoPalette", picture, 0, "palette cut short: 0 bytes behind the picture data, 768 needed"},
        {"PictureEndsEarly", PcxHeader(0, 9, 100) + Literals(900), 0,
         "palette cut short: 0 bytes behind the picture data, 768 needed"},
        {"BadHeader", PcxHeader(3, 2, 1) + RawPalette(), 0, "header gives ymax 2 below ymin 3"},
    };
    // CutShort has 1 + 700 bytes behind the picture, but 833 in the whole file. A check of the
    // file size alone would find 768 bytes and take some of them from the header and picture.
    // PictureEndsEarly likewise has 1028 bytes, yet its 900 pixels fall short of 1000.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::string path = WriteFile("check.pcx", c.File);
        EXPECT_EQ(PCX_CheckPalette(path.c_str()), c.Result);
        // On success the fault must be empty, even if an earlier call in the same process failed.
        EXPECT_STREQ(PCX_Error(), c.Fault);
    }
}

TEST(PcxLoadPal, RefusesShortOrMissingFile) {
    Bytes shortFile = RawPalette();
    // Leaves 767 bytes, one too few for a palette.
    shortFile.pop_back();
    const std::string paths[] = {WriteFile("short.pal", shortFile),
                                 ::testing::TempDir() + "no-such-palette.pcx"};
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        uint8_t pal[768];
        // 0xAA is 170, more than the 63 a divided component can reach, so even a partly written
        // palette would show.
        for (int i = 0; i < 768; i++) pal[i] = 0xAA;
        EXPECT_EQ(PCX_LoadPAL(path.c_str(), pal), 0);
        // Only asks for some text, since the two paths fail for different reasons.
        EXPECT_NE(PCX_Error()[0], '\0');
        for (int i = 0; i < 768; i++) ASSERT_EQ(pal[i], 0xAA) << i;
    }
}

// A header of other planes or depths is described (the picture still reads
// as one 8-bit plane); one plane of 8 bits, or no header, is not.
TEST(Pcx, HeaderWarning) {
    struct {
        uint8_t Bits, Planes;
        const char *Warning;
    } cases[] = {
        {8, 1, ""},
        {8, 3, "header gives 3 planes of 8 bits per pixel, read as one plane of 8"},
        {1, 4, "header gives 4 planes of 1 bit per pixel, read as one plane of 8"},
        {24, 1, "header gives 1 plane of 24 bits per pixel, read as one plane of 8"},
    };
    for (const auto &c : cases) {
        Bytes file = PcxHeader(0, 0, 1) + Bytes{0x01};
        // Patches the finished header, as PcxHeader itself always writes 8 bits and one plane.
        file[3] = c.Bits;
        file[65] = c.Planes;
        EXPECT_STREQ(c.Warning, PCX_HeaderWarning(WriteFile("warning.pcx", file).c_str()));
    }
    // Shorter than a header, then as long as one but plain text, then no file at all: none of
    // these gives a warning.
    EXPECT_STREQ("", PCX_HeaderWarning(WriteFile("short.pcx", Bytes(60, 3)).c_str()));
    EXPECT_STREQ("", PCX_HeaderWarning(WriteFile("text.pcx", Bytes(128, 'x')).c_str()));
    EXPECT_STREQ("", PCX_HeaderWarning("/nonexistent/porsh.pcx"));
}

} // namespace
