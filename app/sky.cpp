// sky.cpp: the explorer's sky and haze, a band of colour every few degrees
// above or below the horizon.
#include "app/sky.h"

#include <cmath>
#include <cstring>

#include "render/clipping.h"
#include "render/mapping.h"
#include "render/view.h"
#include "video/video.h"

namespace {
const int Bands = 16; // bands from the horizon to straight up (and down)
const double BandDegrees = 90.0 / Bands;
const double Pi = 3.141592653589793;

struct Rgb {
    double R, G, B;
};
const Rgb Horizon = {42, 50, 62}, Zenith = {4, 18, 30}; // sky, 6-bit components
const Rgb Haze = {30, 32, 28}, Ground = {6, 7, 4};      // below the horizon

uint8_t Colour[2 * Bands + 1]; // band -Bands (straight down) to Bands (straight up)

Rgb Mix(const Rgb &a, const Rgb &b, double t) {
    return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}
} // namespace

uint8_t SKY_Nearest(const uint8_t *palette, int r, int g, int b) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; i++) {
        long dr = palette[i * 3] - r, dg = palette[i * 3 + 1] - g, db = palette[i * 3 + 2] - b;
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) best = i, bestDistance = distance;
    }
    return (uint8_t)best;
}

void SKY_Start() {
    for (int band = -Bands; band <= Bands; band++) {
        double t = std::abs(band) / (double)Bands;
        Rgb c = band >= 0 ? Mix(Horizon, Zenith, t) : Mix(Haze, Ground, t);
        Colour[band + Bands] = SKY_Nearest(TEXTURESPAL, (int)std::lround(c.R),
                                           (int)std::lround(c.G), (int)std::lround(c.B));
    }
}

void SKY_Draw(const View_t *View) {
    double tilt = View->Angle.x > 128 ? View->Angle.x - 256.0 : View->Angle.x;
    double tiltDegrees = tilt * 360 / 256;
    int width = MODEINFO.XResolution, rows = MODEINFO.YResolution;
    for (int y = 0; y < rows; y++) {
        // Rows grow downward: the row below the centre looks below the line of sight.
        double below = std::atan((y - Origin.y) / (double)Focal_Distance) * 180 / Pi;
        double height = tiltDegrees - below;
        int band = (int)std::lround(height / BandDegrees);
        band = band < -Bands ? -Bands : band > Bands ? Bands : band;
        std::memset(SCREENBUFFER + (size_t)y * width, Colour[band + Bands], (size_t)width);
    }
}
