// colour.cpp: conversions between sRGB and the OKLab perceptual space.
#include "tools/datagen/datagen.h"

#include <cmath>

// sRGB transfer curve, encoded component to linear light.
static double GEN_ToLinear(double c) {
    // The two pieces meet near 0.04045, which maps to about 0.00313, the threshold GEN_ToEncoded
    // uses for the way back.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Linear light to an encoded sRGB component.
static double GEN_ToEncoded(double c) {
    // Negative input also takes this linear branch, so pow never gets a negative base and NaN is
    // avoided.
    if (c <= 0.0031308) return 12.92 * c;
    return 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// White (1, 1, 1) gives L close to 1 with a and b close to 0, since the first two matrix stages'
// weights sum accordingly.
GenLab_t GEN_SrgbToLab(double r, double g, double b) {
    r = GEN_ToLinear(r), g = GEN_ToLinear(g), b = GEN_ToLinear(b);
    double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Runs the steps of GEN_SrgbToLab backwards. Results are not clamped: a Lab colour outside the
// sRGB gamut yields components below 0 or above 1.
void GEN_LabToSrgb(GenLab_t Lab, double *r, double *g, double *b) {
    double l = Lab.L + 0.3963377774 * Lab.a + 0.2158037573 * Lab.b;
    double m = Lab.L - 0.1055613458 * Lab.a - 0.0638541728 * Lab.b;
    double s = Lab.L - 0.0894841775 * Lab.a - 1.2914855480 * Lab.b;
    l = l * l * l, m = m * m * m, s = s * s * s;
    *r = GEN_ToEncoded(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s);
    *g = GEN_ToEncoded(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s);
    *b = GEN_ToEncoded(-0.0041960863 * l - 0.7034186147 * m + 1.7076424010 * s);
}

// Index must be 0 to 255; it is not checked. Dividing by 63.0 maps a full component to exactly 1.
GenLab_t GEN_EntryToLab(const GenPalette_t *Palette, int Index) {
    const uint8_t *c = Palette->Rgb + 3 * Index;
    return GEN_SrgbToLab(c[0] / 63.0, c[1] / 63.0, c[2] / 63.0);
}

// Left squared because comparing distances needs no root: differences 0.3, 0.4 and 0 give 0.25,
// not 0.5.
double GEN_LabDistance2(GenLab_t p, GenLab_t q) {
    double dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
    return dL * dL + da * da + db * db;
}
