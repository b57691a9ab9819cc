// ppm.cpp: reading binary PPM files.
#include "tests/e2e/helpers/ppm.h"

#include <cstdio>

bool PPM_Read(const char *path, Picture &p) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    int maxval = 0;
    // The last %d stops right after the digits of maxval, so fgetc takes the one whitespace byte
    // before the pixels; left unread, it would shift every sample by one.
    bool ok = std::fscanf(f, "P6 %d %d %d", &p.Width, &p.Height, &maxval) == 3 && maxval == 255 &&
              p.Width > 0 && p.Height > 0 && p.Width < 100000 && p.Height < 100000 &&
              std::fgetc(f) != EOF;
    if (ok) {
        p.Rgb.resize((size_t)p.Width * p.Height * 3);
        ok = std::fread(p.Rgb.data(), 1, p.Rgb.size(), f) == p.Rgb.size();
    }
    std::fclose(f);
    return ok;
}
