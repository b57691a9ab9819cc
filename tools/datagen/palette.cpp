// palette.cpp: the palette, ramps of shades of a few hues.
//
// Entry 0 is black. Each ramp keeps one hue and a fixed ratio of chroma to
// lightness in OKLab: a darkened colour scales its OKLab vector toward the
// origin, so it stays on its ramp's line and the light table finds its
// darker shades in the same ramp.
#include "tools/datagen/datagen.h"

#include <cmath>

namespace {
struct GenRampShape_t {
    int Length;    // entries
    double Hue;    // OKLab hue angle, degrees
    double Chroma; // chroma per unit of lightness
    double Ldark;  // OKLab lightness of the darkest entry
    double Llight; // and of the lightest
};

// Grey has 31 entries, the eight hues 28 each: 1 + 31 + 8 * 28 = 256.
const GenRampShape_t RAMPS[GEN_RAMPS] = {
    {31, 0.0, 0.0, 0.13, 1.0},     // GEN_GREY
    {28, 75.0, 0.045, 0.15, 0.95}, // GEN_STONE
    {28, 58.0, 0.13, 0.15, 0.90},  // GEN_BROWN
    {28, 33.0, 0.21, 0.15, 0.88},  // GEN_BRICK
    {28, 85.0, 0.14, 0.16, 0.96},  // GEN_SAND
    {28, 112.0, 0.17, 0.15, 0.93}, // GEN_OLIVE
    {28, 138.0, 0.23, 0.15, 0.92}, // GEN_GREEN
    {28, 232.0, 0.19, 0.15, 0.93}, // GEN_WATER
    {28, 255.0, 0.07, 0.15, 0.95}, // GEN_SLATE
};
} // namespace

int GEN_RampFirst(GenRamp_t Ramp) {
    int first = 1;
    for (int r = 0; r < Ramp; r++) first += RAMPS[r].Length;
    return first;
}

int GEN_RampLength(GenRamp_t Ramp) {
    return RAMPS[Ramp].Length;
}

GenRamp_t GEN_RampOf(int Index) {
    for (int r = 0; r < GEN_RAMPS; r++) {
        GenRamp_t ramp = (GenRamp_t)r;
        if (Index < GEN_RampFirst(ramp) + GEN_RampLength(ramp)) return ramp;
    }
    return GEN_SLATE;
}

uint8_t GEN_Shade(GenRamp_t Ramp, double Value) {
    int last = RAMPS[Ramp].Length - 1;
    double step = std::floor(Value * last + 0.5);
    int i = step < 0.0 ? 0 : step > last ? last : (int)step;
    return (uint8_t)(GEN_RampFirst(Ramp) + i);
}

static bool GEN_InGamut(double r, double g, double b) {
    const double e = 1e-9;
    return r >= -e && r <= 1 + e && g >= -e && g <= 1 + e && b >= -e && b <= 1 + e;
}

// sRGB of lightness L, hue Hue and chroma C.
static void GEN_RampColour(double L, double Hue, double C, double rgb[3]) {
    double ca = std::cos(Hue * M_PI / 180.0), cb = std::sin(Hue * M_PI / 180.0);
    GEN_LabToSrgb({L, C * ca, C * cb}, &rgb[0], &rgb[1], &rgb[2]);
}

static bool GEN_RampFits(const GenRampShape_t &Shape, double L) {
    double rgb[3];
    GEN_RampColour(L, Shape.Hue, Shape.Chroma * L, rgb);
    return GEN_InGamut(rgb[0], rgb[1], rgb[2]);
}

// The lightness of the ramp's lightest entry: its wish, or lower where the
// ramp's line leaves the sRGB gamut. Lowering the chroma there instead would
// bend the ramp, and the darkened bright shades would then match another one.
static double GEN_RampTop(const GenRampShape_t &Shape) {
    if (GEN_RampFits(Shape, Shape.Llight)) return Shape.Llight;
    double lo = Shape.Ldark, hi = Shape.Llight;
    for (int i = 0; i < 40; i++) {
        double mid = (lo + hi) / 2;
        if (GEN_RampFits(Shape, mid))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// A component in [0, 1] rounded to the DAC's 6 bits.
static uint8_t GEN_SixBits(double c) {
    double v = std::floor(c * 63.0 + 0.5);
    return (uint8_t)(v < 0.0 ? 0 : v > 63.0 ? 63 : v);
}

void GEN_MakePalette(GenPalette_t *Palette) {
    Palette->Rgb[0] = Palette->Rgb[1] = Palette->Rgb[2] = 0;
    for (int r = 0; r < GEN_RAMPS; r++) {
        const GenRampShape_t &shape = RAMPS[r];
        int first = GEN_RampFirst((GenRamp_t)r);
        double top = GEN_RampTop(shape);
        for (int i = 0; i < shape.Length; i++) {
            double t = (double)i / (shape.Length - 1);
            double L = shape.Ldark + (top - shape.Ldark) * t;
            double rgb[3];
            GEN_RampColour(L, shape.Hue, shape.Chroma * L, rgb);
            for (int k = 0; k < 3; k++) Palette->Rgb[3 * (first + i) + k] = GEN_SixBits(rgb[k]);
        }
    }
}
