// noise.h: deterministic hashing and seamless noise for the procedural
// textures. Tile coordinates u, v run from 0 to 1 across one tile; every
// pattern here repeats with period 1 in both, so the tiles are seamless.
#pragma once

#include <cstdint>

// A well-mixed 32-bit hash of two lattice coordinates and a seed.
uint32_t GEN_Hash(int32_t x, int32_t y, uint32_t Seed);
// The hash as a value in [0, 1).
double GEN_Hash01(int32_t x, int32_t y, uint32_t Seed);

// Smooth value noise in [0, 1] on a lattice of Period x Period cells per tile.
double GEN_Noise(double u, double v, int Period, uint32_t Seed);
// The same with different lattice periods along u and v (streaks, grain).
double GEN_NoiseXY(double u, double v, int PeriodX, int PeriodY, uint32_t Seed);
// Sum of Octaves noise layers, the first with BasePeriod cells per tile, each
// next one with twice the cells and Gain times the weight; result in [0, 1].
double GEN_Fbm(double u, double v, int BasePeriod, int Octaves, double Gain, uint32_t Seed);

// Cellular noise: one jittered feature point in each of Cells x Cells cells.
struct GenCell_t {
    double F1, F2; // distances to the nearest and second nearest point, in cells
    uint32_t Id;   // hash of the nearest point's cell
    double Dx, Dy; // offset from the nearest point to (u, v), in cells
};
GenCell_t GEN_Cells(double u, double v, int Cells, double Jitter, uint32_t Seed);

// Wraps a tile coordinate into [0, 1).
double GEN_Wrap(double u);
