// Tests of the bitmaps: creation, release and cutting out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "image/bitmap.h"
#include "video/video.h"

namespace {

// Pixel (x, y) of a test picture: distinct in both coordinates.
uint8_t Pattern(int x, int y) {
    return (uint8_t)(x * 7 + y * 13 + 1);
}

void FillPattern(bitmap_t *bmp) {
    for (int y = 0; y < bmp->Height; y++)
        for (int x = 0; x < bmp->Width; x++) bmp->Picture[y * bmp->Width + x] = Pattern(x, y);
}

TEST(BitmapInitFree, SizesAndRelease) {
    bitmap_t bmp;
    BMP_Init(&bmp, 64, 64);
    EXPECT_NE(bmp.Picture, nullptr);
    EXPECT_EQ(bmp.Width, 64);
    EXPECT_EQ(bmp.Height, 64);
    EXPECT_EQ(bmp.Size, 4096u);
    BMP_Free(&bmp);
    EXPECT_EQ(bmp.Width, 0);
    EXPECT_EQ(bmp.Height, 0);
    EXPECT_EQ(bmp.Size, 0u);
}

#if defined(__SANITIZE_ADDRESS__)
#define BITMAP_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BITMAP_UNDER_ASAN 1
#endif
#endif

#ifndef BITMAP_UNDER_ASAN
// Runs in the death test's child: standard output goes to the file out, the
// address space is limited to 1 GiB, and a 4 GiB bitmap is asked for.
void AllocateWithLittleMemory(const std::string &out) {
    std::freopen(out.c_str(), "w", stdout);
    rlimit limit = {1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &limit);
    bitmap_t bmp;
    BMP_Init(&bmp, 65535, 65535);
}
#endif

// Memory is made short by an address-space limit in the child process, which
// the sanitizer's own reservations do not allow.
TEST(BitmapInitDeathTest, OutOfMemoryEndsProgramAsFailure) {
#ifdef BITMAP_UNDER_ASAN
    GTEST_SKIP() << "address-space limit not usable under AddressSanitizer";
#else
    std::string out = ::testing::TempDir() + "bitmap_oom_" + std::to_string(getpid()) + ".txt";
    EXPECT_EXIT(AllocateWithLittleMemory(out), ::testing::ExitedWithCode(1), "");
    FILE *f = std::fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[128] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, n), "ARGG... Not enough memory (Gulp...) or file not found\n");
#endif
}

struct GrabCase {
    const char *Name;
    int Sx, Sy;
    int Cols, Rows; // the part of the 64x64 destination that is copied
};

// A 64x64 destination cut from a 320x200 source; rectangles that reach past
// the source copy only what lies inside it.
TEST(BitmapGrab, CopiesRectangleInsideSource) {
    const GrabCase cases[] = {
        {"Inside", 128, 64, 64, 64},       {"Corner", 256, 136, 64, 64},
        {"PastRight", 300, 10, 20, 64},    {"PastBottom", 0, 180, 64, 20},
        {"OutsideRight", 320, 0, 0, 64},   {"OutsideBottom", 0, 200, 64, 0},
        {"NegativeWraps16", -1, 0, 0, 64},
    };
    bitmap_t source;
    BMP_Init(&source, 320, 200);
    FillPattern(&source);
    for (const GrabCase &c : cases) {
        SCOPED_TRACE(c.Name);
        bitmap_t dest;
        BMP_Init(&dest, 64, 64);
        std::fill(dest.Picture, dest.Picture + dest.Size, 0xEE);
        BMP_Grab(&dest, &source, c.Sx, c.Sy);
        for (int y = 0; y < 64; y++) {
            for (int x = 0; x < 64; x++) {
                bool copied = x < c.Cols && y < c.Rows;
                int want = copied ? Pattern(c.Sx + x, c.Sy + y) : 0xEE;
                ASSERT_EQ(dest.Picture[y * 64 + x], want) << x << "," << y;
            }
        }
        BMP_Free(&dest);
    }
    BMP_Free(&source);
}

// The blits draw a 40x30 bitmap with a pattern that has holes of colour 0
// onto a mode-13h screen filled with colour 0x77.
class BitmapBlit : public ::testing::Test {
  protected:
    bitmap_t Bmp;
    void SetUp() override {
        ASSERT_EQ(VID_Init(0x13), 1);
        BMP_Init(&Bmp, 40, 30);
        FillPattern(&Bmp);
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++)
                if ((x + y) % 5 == 0) Bmp.Picture[y * 40 + x] = 0;
    }
    void TearDown() override {
        BMP_Free(&Bmp);
        VID_Terminate();
    }
};

enum class Call { Blit, BlitA, BlitB };

struct BlitCase {
    const char *Name;
    Call Via;
    int Dx, Dy, Sx, Sy, W, H, Flip, Trans;
    int Area; // screen pixels the rectangle covers after clipping
};

// The picture a blit must leave: screen pixel (dx + k, dy + j) shows source
// column sx + k (counted from the right edge when mirrored) of row sy + j,
// wherever both lie inside the screen and the bitmap; colour 0 is skipped
// when transparent. Returns the covered area.
int Expected(const bitmap_t &bmp, const BlitCase &c, std::vector<uint8_t> &screen) {
    screen.assign(64000, 0x77);
    bool trans = c.Via == Call::BlitB || (c.Via == Call::Blit && c.Trans);
    bool flip = trans && c.Flip;
    int area = 0;
    for (int j = 0; j < c.H; j++) {
        for (int k = 0; k < c.W; k++) {
            int x = c.Dx + k, y = c.Dy + j, col = c.Sx + k, row = c.Sy + j;
            if (x < 0 || x >= 320 || y < 0 || y >= 200) continue;
            if (col < 0 || col >= bmp.Width || row < 0 || row >= bmp.Height) continue;
            area++;
            uint8_t v = bmp.Picture[row * bmp.Width + (flip ? bmp.Width - 1 - col : col)];
            if (!trans || v != 0) screen[y * 320 + x] = v;
        }
    }
    return area;
}

TEST_F(BitmapBlit, ClipsTransparencyAndMirror) {
    const BlitCase cases[] = {
        {"Inside", Call::Blit, 100, 50, 0, 0, 40, 30, 0, 0, 1200},
        {"InsidePart", Call::Blit, 100, 50, 5, 7, 20, 10, 0, 0, 200},
        {"LeftClip", Call::Blit, -10, 20, 0, 0, 30, 30, 0, 0, 600},
        {"TopClip", Call::Blit, 20, -5, 0, 0, 40, 30, 0, 0, 1000},
        {"AboveScreen", Call::Blit, 20, -50, 0, 0, 40, 30, 0, 0, 0},
        {"RightClip", Call::Blit, 300, 20, 0, 0, 40, 30, 0, 0, 600},
        {"AtRightEdge", Call::Blit, 320, 20, 0, 0, 40, 30, 0, 0, 0},
        {"BottomClip", Call::Blit, 20, 190, 0, 0, 40, 30, 0, 0, 400},
        {"Transparent", Call::Blit, 100, 50, 0, 0, 40, 30, 0, 1, 1200},
        {"OpaqueIgnoresFlip", Call::Blit, 100, 50, 3, 0, 30, 30, 1, 0, 900},
        {"Mirrored", Call::Blit, 100, 50, 0, 0, 40, 30, 1, 1, 1200},
        {"MirroredPart", Call::Blit, 100, 50, 5, 2, 10, 20, 1, 1, 200},
        {"MirroredLeftClip", Call::Blit, -10, 0, 0, 0, 30, 30, 1, 1, 600},
        {"MirroredRightClip", Call::Blit, 300, 190, 4, 0, 36, 30, 1, 1, 200},
        // The workers called straight with rectangles that reach past the
        // bitmap and the screen draw only what lies inside both.
        {"OpaqueWorkerPastBoth", Call::BlitA, 300, 190, 30, 25, 40, 40, 0, 0, 50},
        {"TransparentWorkerPastBoth", Call::BlitB, 310, 180, 35, 10, 40, 40, 1, 0, 100},
        {"WorkerOutsideBitmap", Call::BlitA, 0, 0, 40, 0, 10, 10, 0, 0, 0},
    };
    std::vector<uint8_t> want;
    for (const BlitCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::fill(SCREENBUFFER, SCREENBUFFER + MEMORYSIZE, 0x77);
        if (c.Via == Call::Blit) BMP_Blit(&Bmp, c.Dx, c.Dy, c.Sx, c.Sy, c.W, c.H, c.Flip, c.Trans);
        if (c.Via == Call::BlitA) BMP_Blit_A(&Bmp, c.Dx, c.Dy, c.Sx, c.Sy, c.W, c.H, c.Flip);
        if (c.Via == Call::BlitB) BMP_Blit_B(&Bmp, c.Dx, c.Dy, c.Sx, c.Sy, c.W, c.H, c.Flip);
        EXPECT_EQ(Expected(Bmp, c, want), c.Area);
        ASSERT_EQ(std::vector<uint8_t>(SCREENBUFFER, SCREENBUFFER + MEMORYSIZE), want);
    }
}

// Spot checks of the mirror: the whole bitmap shows its last column first; a
// part from sx shows the columns Width - 1 - sx downwards.
TEST_F(BitmapBlit, MirrorCountsFromRightEdge) {
    Bmp.Picture[0 * 40 + 39] = 0x51;
    Bmp.Picture[1 * 40 + 34] = 0x52;
    BMP_Blit(&Bmp, 0, 0, 0, 0, 40, 30, 1, 1);
    EXPECT_EQ(SCREENBUFFER[0], 0x51);
    BMP_Blit(&Bmp, 0, 100, 5, 0, 10, 30, 1, 1);
    EXPECT_EQ(SCREENBUFFER[101 * 320], 0x52);
}

} // namespace
