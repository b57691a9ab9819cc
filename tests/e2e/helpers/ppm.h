// ppm.h: reading the binary PPM screenshots of the window tests.
#pragma once

#include <cstdint>
#include <vector>

// An RGB picture, three bytes a pixel, row after row.
struct Picture {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
};

// Reads a binary (P6, maxval 255) PPM file; false when it cannot be read or
// is not one.
bool PPM_Read(const char *path, Picture &p);
