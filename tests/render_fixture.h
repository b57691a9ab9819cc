// render_fixture.h: shared set-ups of the renderer's tests: a 320x200 frame
// with its depth buffer, texture tiles and light table (without the video
// device), and data files written into the test's temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "render/eng3d.h"
#include "render/mapping.h"
#include "video/video.h"

// Keeps a variable's value and puts it back when the scope ends: the
// engine's switches and settings that a test changes.
template <typename T> class Keep {
  public:
    explicit Keep(T &variable) : variable_(variable), saved_(variable) {}
    ~Keep() { variable_ = saved_; }
    Keep(const Keep &) = delete;
    Keep &operator=(const Keep &) = delete;
    const T &Saved() const { return saved_; }

  private:
    T &variable_;
    T saved_;
};

namespace renderfix {

// A path in the temporary folder, distinct for every process, since the
// test cases run in parallel.
inline std::string TempPath(const std::string &name) {
    return ::testing::TempDir() + "render_" + std::to_string(getpid()) + "_" + name;
}

// Writes bytes to a file in the temporary folder and returns its path.
inline std::string WriteFile(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::string path = TempPath(name);
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// A file written into the temporary folder, removed again with the object.
struct TempFile {
    std::string path;
    TempFile(const std::string &name, const std::vector<uint8_t> &bytes)
        : path(WriteFile(name, bytes)) {}
    ~TempFile() { std::remove(path.c_str()); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const char *c_str() const { return path.c_str(); }
};

// A 256-colour PCX file of width x height whose pixel (x, y) is
// pixel(x, y), followed by its palette (entry k: 4k, 4k+1, 4k+2 & 255).
template <typename PixelFn> std::vector<uint8_t> Pcx(int width, int height, PixelFn pixel) {
    std::vector<uint8_t> b(128, 0);
    auto put = [&](int at, int v) { b[at] = v & 0xFF, b[at + 1] = (v >> 8) & 0xFF; };
    b[0] = 0x0A, b[1] = 5, b[2] = 1, b[3] = 8, b[65] = 1;
    put(8, width - 1);
    put(10, height - 1);
    put(66, width);
    // Every pixel as a run of one, so that any value can be written.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            b.push_back(0xC1);
            b.push_back((uint8_t)pixel(x, y));
        }
    b.push_back(0x0C);
    for (int k = 0; k < 768; k++) b.push_back((uint8_t)(k * 4 / 3 + k % 3));
    return b;
}

// A light-table file of n bytes; byte k holds (7k + 3) & 255.
inline std::vector<uint8_t> LightFile(int n) {
    std::vector<uint8_t> b(n);
    for (int k = 0; k < n; k++) b[k] = (uint8_t)(7 * k + 3);
    return b;
}

} // namespace renderfix

// A 320x200 frame with an empty depth buffer, every texture slot showing one
// tile (all texels 1 unless a test changes them), a light table whose entry
// [L][T] is (L + 2 T) & 255, the default view rectangle, and the plane setup
// of a square facing the eye: corners (50, 0, 100), (0, 0, 100),
// (0, 50, 100), depth 100 everywhere, texel (0, 0) at the screen centre.
class RenderFrame : public ::testing::Test {
  protected:
    static constexpr int W = 320, Hgt = 200;
    std::vector<uint8_t> screen = std::vector<uint8_t>(W * Hgt, 0);
    std::vector<ZBUFTYPE> depth = std::vector<ZBUFTYPE>(W * Hgt, TEX_ZEMPTY);
    std::vector<uint8_t> tile = std::vector<uint8_t>(64 * 64, 1);

    Keep<decltype(MODEINFO)> keepMode{MODEINFO};
    Keep<decltype(MEMORYSIZE)> keepSize{MEMORYSIZE};
    Keep<decltype(SCREENBUFFER)> keepScreen{SCREENBUFFER};
    Keep<ZBUFTYPE *> keepZ{zbuffer};
    Keep<_2D> keepTopLeft{TopLeft}, keepDownRight{DownRight}, keepOrigin{Origin};
    Keep<float> keepA{A}, keepB{B}, keepC{C}, keepD{D};
    Keep<__3D> keepO{O}, keepH{H}, keepV{V};
    Keep<uint16_t> keepLight{light};
    uint8_t savedLight[TEX_LEVELS][256];

    void SetUp() override {
        std::memcpy(savedLight, LightTable, sizeof LightTable);
        MODEINFO.XResolution = W;
        MODEINFO.YResolution = Hgt;
        MEMORYSIZE = W * Hgt;
        SCREENBUFFER = screen.data();
        zbuffer = depth.data();
        TopLeft = {0, 0};
        DownRight = {W, Hgt};
        Origin = {W / 2, Hgt / 2};
        for (int t = 0; t < TEX_SLOTS; t++) Textures[t] = {tile.data(), 64, 64, 64 * 64};
        for (int L = 0; L < TEX_LEVELS; L++)
            for (int T = 0; T < 256; T++) LightTable[L][T] = (uint8_t)(L + 2 * T);
        A = 0, B = 0, C = -2500, D = 250000;
        O = {0, 0, -156250};
        H = {1562, 0, 0};
        V = {0, -1562, 0};
        light = 20;
    }
    void TearDown() override {
        for (int t = 0; t < TEX_SLOTS; t++) Textures[t] = {nullptr, 0, 0, 0};
        std::memcpy(LightTable, savedLight, sizeof LightTable);
    }

    uint8_t Pixel(int x, int y) const { return screen[y * W + x]; }
    ZBUFTYPE Depth(int x, int y) const { return depth[y * W + x]; }
    bool Drawn(int x, int y) const { return depth[y * W + x] != TEX_ZEMPTY; }
    int DrawnCount() const {
        return (int)std::count_if(depth.begin(), depth.end(),
                                  [](ZBUFTYPE z) { return z != TEX_ZEMPTY; });
    }
};
