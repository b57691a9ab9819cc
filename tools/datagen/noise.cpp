// noise.cpp: deterministic hashing and seamless noise.
#include "tools/datagen/noise.h"

#include <cmath>

// Floor of a double as an int; callers pass small lattice coordinates.
static int32_t GEN_Floor(double x) {
    return (int32_t)std::floor(x);
}

// Non-negative remainder of a lattice coordinate by the period.
static int32_t GEN_WrapIndex(int32_t i, int32_t Period) {
    int32_t r = i % Period;
    return r < 0 ? r + Period : r;
}

uint32_t GEN_Hash(int32_t x, int32_t y, uint32_t Seed) {
    uint32_t h = Seed * 0x9E3779B9u;
    h ^= (uint32_t)x * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= (uint32_t)y * 0xC2B2AE35u;
    // The finaliser of a well-known 32-bit mixer: every input bit reaches
    // every output bit.
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

double GEN_Hash01(int32_t x, int32_t y, uint32_t Seed) {
    return (GEN_Hash(x, y, Seed) >> 8) / 16777216.0;
}

double GEN_Wrap(double u) {
    return u - std::floor(u);
}

// Quintic fade: zero first and second derivatives at the lattice points.
static double GEN_Fade(double t) {
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

double GEN_NoiseXY(double u, double v, int PeriodX, int PeriodY, uint32_t Seed) {
    double x = GEN_Wrap(u) * PeriodX, y = GEN_Wrap(v) * PeriodY;
    int32_t x0 = GEN_Floor(x), y0 = GEN_Floor(y);
    double fx = GEN_Fade(x - x0), fy = GEN_Fade(y - y0);
    int32_t xa = GEN_WrapIndex(x0, PeriodX), xb = GEN_WrapIndex(x0 + 1, PeriodX);
    int32_t ya = GEN_WrapIndex(y0, PeriodY), yb = GEN_WrapIndex(y0 + 1, PeriodY);
    double n00 = GEN_Hash01(xa, ya, Seed), n10 = GEN_Hash01(xb, ya, Seed);
    double n01 = GEN_Hash01(xa, yb, Seed), n11 = GEN_Hash01(xb, yb, Seed);
    double top = n00 + (n10 - n00) * fx;
    double bottom = n01 + (n11 - n01) * fx;
    return top + (bottom - top) * fy;
}

double GEN_Noise(double u, double v, int Period, uint32_t Seed) {
    return GEN_NoiseXY(u, v, Period, Period, Seed);
}

double GEN_Fbm(double u, double v, int BasePeriod, int Octaves, double Gain, uint32_t Seed) {
    double sum = 0.0, weight = 1.0, total = 0.0;
    int period = BasePeriod;
    for (int i = 0; i < Octaves; i++) {
        sum += weight * GEN_Noise(u, v, period, Seed + 7919u * (uint32_t)i);
        total += weight;
        weight *= Gain;
        period *= 2;
    }
    return sum / total;
}

// The feature point of cell (i, j), wrapped into the tile's cell lattice.
static void GEN_CellPoint(int32_t i, int32_t j, int Cells, double Jitter, uint32_t Seed, double *px,
                          double *py, uint32_t *Id) {
    int32_t wi = GEN_WrapIndex(i, Cells), wj = GEN_WrapIndex(j, Cells);
    *Id = GEN_Hash(wi, wj, Seed);
    *px = i + 0.5 + Jitter * (GEN_Hash01(wi, wj, Seed + 1u) - 0.5);
    *py = j + 0.5 + Jitter * (GEN_Hash01(wi, wj, Seed + 2u) - 0.5);
}

GenCell_t GEN_Cells(double u, double v, int Cells, double Jitter, uint32_t Seed) {
    double x = GEN_Wrap(u) * Cells, y = GEN_Wrap(v) * Cells;
    int32_t ci = GEN_Floor(x), cj = GEN_Floor(y);
    GenCell_t c = {1e9, 1e9, 0, 0.0, 0.0};
    for (int32_t j = cj - 2; j <= cj + 2; j++) {
        for (int32_t i = ci - 2; i <= ci + 2; i++) {
            double px, py;
            uint32_t id;
            GEN_CellPoint(i, j, Cells, Jitter, Seed, &px, &py, &id);
            double d = std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
            if (d < c.F1) {
                c.F2 = c.F1;
                c.F1 = d;
                c.Id = id;
                c.Dx = x - px;
                c.Dy = y - py;
            } else if (d < c.F2) {
                c.F2 = d;
            }
        }
    }
    return c;
}
