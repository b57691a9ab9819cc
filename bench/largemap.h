// largemap.h: the height map of the benchmark's large world, shared by its
// generator (bench/largeworld) and the flight generator's clearance check.
#pragma once

#include <vector>

// 257 x 257 grid points, 50 units apart; the terrain's local coordinates
// run from -LARGE_HALF to LARGE_HALF - 50 as the height-map builder lays
// them out.
const int LARGE_SIZE = 257;
const int LARGE_SPACING = 50;
const double LARGE_HALF = LARGE_SIZE * LARGE_SPACING / 2;
// Grid row along which the valley runs (world z = 25).
const double LARGE_VALLEY = 128;

// The heights, laid out as the height-map file is: heights[x * LARGE_SIZE + y].
std::vector<int> LARGE_Heights();

// The ground's height at grid point (x, y), fractions interpolated between
// the four grid points around it; 0 outside the map.
double LARGE_Ground(const std::vector<int> &heights, double x, double y);
