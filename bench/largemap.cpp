// largemap.cpp: the large world's heights: hills of smooth value noise,
// flattened into a broad valley along one grid row.
#include "bench/largemap.h"

#include <cmath>
#include <cstdint>

namespace {

// A well-mixed hash of a lattice point and a seed.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = (uint32_t)x * 0x8DA6B343u ^ (uint32_t)y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12, h *= 0x297A2D39u, h ^= h >> 15;
    return h;
}

double Smooth(double t) {
    return t * t * (3 - 2 * t);
}

// Value noise in [0, 1] on a lattice of `period` grid points.
double Noise(double x, double y, double period, uint32_t seed) {
    double u = x / period, v = y / period;
    int32_t i = (int32_t)std::floor(u), j = (int32_t)std::floor(v);
    double fu = Smooth(u - i), fv = Smooth(v - j);
    auto at = [&](int32_t a, int32_t b) { return Hash(a, b, seed) / 4294967296.0; };
    double top = at(i, j) + (at(i + 1, j) - at(i, j)) * fu;
    double bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * fu;
    return top + (bottom - top) * fv;
}

// Four octaves, the first 64 grid points across, in [0, 1].
double Hills(double x, double y) {
    double sum = 0, weight = 1, total = 0, period = 64;
    for (int octave = 0; octave < 4; octave++) {
        sum += weight * Noise(x, y, period, 11u + octave);
        total += weight;
        weight *= 0.5, period /= 2;
    }
    return sum / total;
}

double Clamp01(double t) {
    return t < 0 ? 0 : t > 1 ? 1 : t;
}

} // namespace

std::vector<int> LARGE_Heights() {
    std::vector<int> heights(LARGE_SIZE * LARGE_SIZE);
    for (int x = 0; x < LARGE_SIZE; x++)
        for (int y = 0; y < LARGE_SIZE; y++) {
            double hills = 1400 * Clamp01(Hills(x, y) * 1.5 - 0.45);
            double floor = 20 + 30 * Noise(x, y, 16, 5u);
            // Flat within 5 grid rows of the valley's line, hills from 24 on.
            double open = Smooth(Clamp01((std::fabs(y - LARGE_VALLEY) - 5) / 19));
            heights[x * LARGE_SIZE + y] = (int)std::lround(floor + (hills - floor) * open);
        }
    return heights;
}

double LARGE_Ground(const std::vector<int> &heights, double x, double y) {
    if (!(x >= 0 && y >= 0 && x < LARGE_SIZE - 1 && y < LARGE_SIZE - 1)) return 0;
    int i = (int)x, j = (int)y;
    double fx = x - i, fy = y - j;
    auto at = [&](int a, int b) { return (double)heights[a * LARGE_SIZE + b]; };
    double near = at(i, j) + (at(i + 1, j) - at(i, j)) * fx;
    double far = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * fx;
    return near + (far - near) * fy;
}
