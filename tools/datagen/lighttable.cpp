// lighttable.cpp: the light table, computed from the palette.
//
// Row L shows each colour at brightness L / 32 (its encoded components
// scaled, as a dimmer screen shows it), matched to the perceptually nearest
// palette entry in OKLab. Row 32 is the palette itself; column 0 (the
// transparent texel) is 0 in every row, and no other colour maps to it.
#include "tools/datagen/datagen.h"

// The entry from 1 to 255 nearest to Target.
static uint8_t GEN_Nearest(const GenLab_t Lab[256], GenLab_t Target) {
    int best = 1;
    double bestDistance = GEN_LabDistance2(Lab[1], Target);
    for (int i = 2; i < 256; i++) {
        double d = GEN_LabDistance2(Lab[i], Target);
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return (uint8_t)best;
}

// Colour T of the palette at brightness Level / 32, in OKLab.
static GenLab_t GEN_Dimmed(const GenPalette_t *Palette, int T, int Level) {
    const uint8_t *c = Palette->Rgb + 3 * T;
    double k = Level / (32.0 * 63.0);
    return GEN_SrgbToLab(c[0] * k, c[1] * k, c[2] * k);
}

void GEN_MakeLightTable(const GenPalette_t *Palette, GenLightTable_t *Light) {
    GenLab_t lab[256];
    for (int i = 0; i < 256; i++) lab[i] = GEN_EntryToLab(Palette, i);
    for (int level = 0; level < GEN_LIGHT_LEVELS; level++) {
        Light->Table[level][0] = 0;
        for (int t = 1; t < 256; t++) {
            Light->Table[level][t] =
                level == 32 ? (uint8_t)t : GEN_Nearest(lab, GEN_Dimmed(Palette, t, level));
        }
    }
}
