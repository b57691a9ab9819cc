// Tests of the bitmaps: creation, release and cutting out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>

#include "image/bitmap.h"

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

// Runs in the death test's child: standard output goes to the file out, the
// address space is limited to 1 GiB, and a 4 GiB bitmap is asked for.
void AllocateWithLittleMemory(const std::string &out) {
    std::freopen(out.c_str(), "w", stdout);
    rlimit limit = {1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &limit);
    bitmap_t bmp;
    BMP_Init(&bmp, 65535, 65535);
}

// Memory is made short by an address-space limit in the child process, which
// the sanitizer's own reservations do not allow.
TEST(BitmapInitDeathTest, OutOfMemoryEndsProgramAsFailure) {
#ifdef BITMAP_UNDER_ASAN
    GTEST_SKIP() << "address-space limit not usable under AddressSanitizer";
#else
    std::string out = ::testing::TempDir() + "bitmap_oom.txt";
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

} // namespace
