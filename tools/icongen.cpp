// icongen: draws the program's icon, a castle on a green hill under a
// blue sky, and writes it as a 128 x 128 RGBA PNG: icongen FILE.png
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
const int Size = 128;

struct Rgba {
    uint8_t R, G, B, A;
};

struct Icon {
    std::vector<Rgba> Pixels = std::vector<Rgba>(Size * Size, Rgba{0, 0, 0, 0});
    void Set(int x, int y, Rgba c) {
        if (x >= 0 && y >= 0 && x < Size && y < Size) Pixels[y * Size + x] = c;
    }
    void Box(int x1, int y1, int x2, int y2, Rgba c) {
        for (int y = y1; y <= y2; y++)
            for (int x = x1; x <= x2; x++) Set(x, y, c);
    }
};

Rgba Mix(Rgba a, Rgba b, double t) {
    auto m = [t](uint8_t u, uint8_t v) { return (uint8_t)std::lround(u + (v - u) * t); };
    return {m(a.R, b.R), m(a.G, b.G), m(a.B, b.B), 255};
}

// Inside the rounded square that frames the icon.
bool Inside(int x, int y) {
    const int r = 20;
    int dx = x < r ? r - x : x > Size - 1 - r ? x - (Size - 1 - r) : 0;
    int dy = y < r ? r - y : y > Size - 1 - r ? y - (Size - 1 - r) : 0;
    return dx * dx + dy * dy <= r * r;
}

// The hill's top at column x: a gentle double swell.
int Hill(int x) {
    return (int)std::lround(84 - 10 * std::sin(x * 0.045) - 4 * std::sin(x * 0.13 + 1));
}

// A tower: a wall with battlements and a pointed roof.
void Tower(Icon &icon, int x1, int x2, int top, int bottom) {
    const Rgba wall = {150, 146, 136, 255}, shade = {112, 108, 100, 255}, roof = {186, 64, 48, 255};
    icon.Box(x1, top, x2, bottom, wall);
    icon.Box(x2 - 2, top, x2, bottom, shade);
    int middle = (x1 + x2) / 2, half = (x2 - x1) / 2 + 2;
    for (int row = 0; row <= half + 4; row++) {
        int w = row * half / (half + 4);
        icon.Box(middle - w, top - half - 4 + row, middle + w, top - half - 4 + row, roof);
    }
    icon.Box(middle - 1, top + 6, middle + 1, top + 11, Rgba{40, 36, 40, 255}); // a window
}

void Draw(Icon &icon) {
    const Rgba zenith = {36, 92, 170, 255}, horizon = {170, 204, 236, 255};
    const Rgba grass = {70, 150, 54, 255}, deep = {34, 96, 34, 255};
    for (int y = 0; y < Size; y++)
        for (int x = 0; x < Size; x++) {
            if (!Inside(x, y)) continue;
            int hill = Hill(x);
            icon.Set(x, y,
                     y < hill ? Mix(zenith, horizon, y / 90.0)
                              : Mix(grass, deep, (y - hill) / 44.0));
        }
    // The curtain wall with its battlements, two towers and the keep.
    const Rgba wall = {136, 132, 124, 255};
    icon.Box(34, 58, 94, 80, wall);
    for (int x = 34; x <= 94; x += 6) icon.Box(x, 54, x + 2, 57, wall);
    icon.Box(58, 66, 70, 80, Rgba{60, 44, 32, 255}); // the gate
    Tower(icon, 24, 38, 46, 82);
    Tower(icon, 90, 104, 46, 82);
    Tower(icon, 54, 74, 30, 58);
    // The road from the gate down the hill.
    for (int y = 81; y < Size; y++) {
        int w = 5 + (y - 81) / 4;
        for (int x = 64 - w; x <= 64 + w; x++)
            if (Inside(x, y)) icon.Set(x, y, Rgba{132, 100, 64, 255});
    }
}
} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: icongen FILE.png\n", stderr);
        return 2;
    }
    Icon icon;
    Draw(icon);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = Size;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, argv[1], 0, icon.Pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "icongen: %s: %s\n", argv[1], image.message);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
