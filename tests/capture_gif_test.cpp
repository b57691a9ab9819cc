// The GIF writer: which frames it keeps, their delays, their rectangles and
// colour tables, read back with giflib's decoder and drawn over each other
// as a viewer draws them.
#include "platform/capture/gif.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
const int W = 16, H = 10;

// A small display: its memory and DAC, which the tests change frame by frame.
struct FakeDisplay {
    std::vector<uint8_t> Memory = std::vector<uint8_t>(W * H, 0);
    uint8_t Dac[768];
    FakeDisplay() {
        for (int i = 0; i < 768; i++) Dac[i] = (uint8_t)(i * 7 % 64);
    }
    HOST_Display Show() const {
        HOST_Display d = {};
        d.Mode = 0x13;
        d.Width = W;
        d.Height = H;
        d.Memory = Memory.data();
        d.MemorySize = W * H;
        d.Dac = Dac;
        return d;
    }
};

// One image of the file as a viewer shows it.
struct Shown {
    std::vector<uint8_t> Pixels; // palette indexes after drawing the image
    std::vector<uint8_t> Rgb;    // the same through the image's colour table
    int Delay, Left, Top, Width, Height;
    bool Local; // has its own colour table
};

std::vector<Shown> Decode(const std::string &path) {
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    std::vector<Shown> out;
    if (!gif) return out;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, W);
    EXPECT_EQ(gif->SHeight, H);
    std::vector<uint8_t> canvas(W * H, 0);
    for (int i = 0; i < gif->ImageCount; i++) {
        const SavedImage &image = gif->SavedImages[i];
        const GifImageDesc &desc = image.ImageDesc;
        for (int y = 0; y < desc.Height; y++)
            std::memcpy(&canvas[(desc.Top + y) * W + desc.Left], &image.RasterBits[y * desc.Width],
                        desc.Width);
        GraphicsControlBlock control;
        DGifSavedExtensionToGCB(gif, i, &control);
        const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        Shown s = {canvas,   {},         control.DelayTime, desc.Left,
                   desc.Top, desc.Width, desc.Height,       desc.ColorMap != nullptr};
        for (uint8_t p : canvas)
            s.Rgb.insert(s.Rgb.end(),
                         {map->Colors[p].Red, map->Colors[p].Green, map->Colors[p].Blue});
        out.push_back(s);
    }
    DGifCloseFile(gif, &error);
    return out;
}

std::vector<uint8_t> ThroughDac(const FakeDisplay &d) {
    std::vector<uint8_t> rgb;
    for (uint8_t p : d.Memory)
        for (int c = 0; c < 3; c++) rgb.push_back(HOST_DacTo8(d.Dac[p * 3 + c]));
    return rgb;
}

std::string TempPath(const char *name) {
    return testing::TempDir() + "capture_gif_" + std::to_string(getpid()) + "_" + name;
}

TEST(CaptureGif, AtSeventyHertzEverySecondFrameAtThePaceOfTheFlight) {
    std::string path = TempPath("pace.gif");
    GifWriter_t writer;
    ASSERT_TRUE(GIF_Open(&writer, path.c_str())) << writer.Error;
    FakeDisplay d;
    std::vector<std::vector<uint8_t>> frames;
    const int count = 21; // 0 to 20: the even ones are kept, the last is 20
    for (int k = 0; k < count; k++) {
        d.Memory[k % (W * H)] = (uint8_t)(k + 1); // one more pixel each frame
        frames.push_back(d.Memory);
        ASSERT_TRUE(GIF_AddFrame(&writer, d.Show(), k / 70.0)) << writer.Error;
    }
    ASSERT_TRUE(GIF_Close(&writer)) << writer.Error;
    std::vector<Shown> images = Decode(path);
    ASSERT_EQ(images.size(), 11u);
    int total = 0;
    for (size_t j = 0; j < images.size(); j++) {
        EXPECT_EQ(images[j].Pixels, frames[2 * j]) << "image " << j;
        EXPECT_GE(images[j].Delay, 2) << "image " << j;
        EXPECT_FALSE(images[j].Local);
        total += images[j].Delay;
    }
    // 20 frames of 1/70 s from the first image to the last, then its own 2.
    EXPECT_EQ(total - images.back().Delay, 29);
    // Only the changed rectangle after the first: the two pixels set since.
    EXPECT_EQ(images[0].Width * images[0].Height, W * H);
    EXPECT_EQ(images[1].Left, 1);
    EXPECT_EQ(images[1].Width, 2);
    EXPECT_EQ(images[1].Height, 1);
    std::remove(path.c_str());
}

TEST(CaptureGif, KeepsTheLastFrameAnUnchangedFrameAndANewPalette) {
    std::string path = TempPath("palette.gif");
    GifWriter_t writer;
    ASSERT_TRUE(GIF_Open(&writer, path.c_str())) << writer.Error;
    FakeDisplay d;
    d.Memory[5] = 200;
    std::vector<std::vector<uint8_t>> rgb;
    ASSERT_TRUE(GIF_AddFrame(&writer, d.Show(), 0.00));
    rgb.push_back(ThroughDac(d));
    ASSERT_TRUE(GIF_AddFrame(&writer, d.Show(), 0.03)); // unchanged
    rgb.push_back(ThroughDac(d));
    d.Dac[200 * 3] = 63; // the palette changes, the indexes do not
    ASSERT_TRUE(GIF_AddFrame(&writer, d.Show(), 0.06));
    rgb.push_back(ThroughDac(d));
    d.Memory[W * H - 1] = 9;
    ASSERT_TRUE(GIF_AddFrame(&writer, d.Show(), 0.07)); // too soon, but the last
    rgb.push_back(ThroughDac(d));
    ASSERT_TRUE(GIF_Close(&writer)) << writer.Error;

    std::vector<Shown> images = Decode(path);
    ASSERT_EQ(images.size(), 4u);
    for (size_t j = 0; j < images.size(); j++) EXPECT_EQ(images[j].Rgb, rgb[j]) << "image " << j;
    EXPECT_EQ(images[1].Width * images[1].Height, 1) << "an unchanged frame is one pixel";
    EXPECT_TRUE(images[2].Local) << "a new palette comes as a local colour table";
    EXPECT_EQ(images[2].Width * images[2].Height, W * H) << "and redraws the whole frame";
    EXPECT_EQ(images[0].Delay, 3);
    EXPECT_EQ(images[1].Delay, 3);
    EXPECT_EQ(images[2].Delay, 2) << "a delay is never below 2/100 s";
    std::remove(path.c_str());
}

TEST(CaptureGif, NoFrameLeavesNoFileAndAFileThatCannotBeMadeIsNamed) {
    std::string path = TempPath("empty.gif");
    GifWriter_t writer;
    ASSERT_TRUE(GIF_Open(&writer, path.c_str()));
    EXPECT_TRUE(GIF_Close(&writer));
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "a GIF without frames stays behind";

    std::string missing = TempPath("no/such/folder.gif");
    EXPECT_FALSE(GIF_Open(&writer, missing.c_str()));
    EXPECT_EQ(writer.Error, missing + ": No such file or directory");
}
} // namespace
