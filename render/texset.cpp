// texset.cpp: the texture set, its palette, the light table and the depth
// buffer, loaded at engine start and released at engine stop.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/pcx.h"
#include "render/mapping.h"
#include "video/video.h"

bitmap_t Textures[TEX_SLOTS];
uint8_t TEXTURESPAL[768];
uint8_t LightTable[TEX_LEVELS][256];
ZBUFTYPE *zbuffer;

static char TexErrorText[256];

// Records why TEX_Init failed and returns its failure result.
static uint16_t TexFail(const char *file, const char *fault) {
    std::snprintf(TexErrorText, sizeof TexErrorText, "%s: %s", file, fault);
    return 0;
}

// Reads up to one whole table; a shorter file fills only the first rows. A
// read error is a failure, not a short table, and changes no row.
static uint16_t TexLoadLightTable(const char *LightFile) {
    FILE *f = std::fopen(LightFile, "rb");
    if (!f) return TexFail(LightFile, std::strerror(errno));
    static uint8_t rows[sizeof LightTable];
    size_t got = std::fread(rows, 1, sizeof rows, f);
    bool failed = std::ferror(f);
    int error = errno;
    std::fclose(f);
    if (failed) return TexFail(LightFile, std::strerror(error));
    std::memcpy(LightTable, rows, got);
    return 1;
}

// The tile grid is five tiles wide and as many rows as the tiles need; an
// image smaller than that would have tiles copied from outside it.
static uint16_t TexCheckGrid(const char *TextureFile, const bitmap_t *whole) {
    int columns = TexturesNumber < 5 ? TexturesNumber : 5;
    int width = 64 * columns, height = 64 * ((TexturesNumber + 4) / 5);
    char fault[128];
    if (whole->Width < width) {
        std::snprintf(fault, sizeof fault, "image is %d pixels wide, the texture grid needs %d",
                      whole->Width, width);
        return TexFail(TextureFile, fault);
    }
    if (whole->Height < height) {
        std::snprintf(fault, sizeof fault, "image is %d pixels high, the texture grid needs %d",
                      whole->Height, height);
        return TexFail(TextureFile, fault);
    }
    return 1;
}

uint16_t TEX_Init(const char *TextureFile, const char *LightFile) {
    TexErrorText[0] = '\0';
    if (!TexLoadLightTable(LightFile)) return 0;

    zbuffer = (ZBUFTYPE *)std::malloc((size_t)MEMORYSIZE * sizeof(ZBUFTYPE));
    if (!zbuffer) return TexFail("depth buffer", "not enough memory");

    bitmap_t whole;
    if (!PCX_LoadBMP(TextureFile, &whole)) return TexFail(TextureFile, PCX_Error());
    if (!TexCheckGrid(TextureFile, &whole)) {
        BMP_Free(&whole);
        return 0;
    }
    // The palette is the whole display's: one cut short or read from the
    // picture data would show every colour wrong.
    if (!PCX_CheckPalette(TextureFile) || !PCX_LoadPAL(TextureFile, TEXTURESPAL)) {
        BMP_Free(&whole);
        return TexFail(TextureFile, PCX_Error());
    }

    // Tile t from grid column t mod 5 and row t div 5.
    for (int t = 0; t < TexturesNumber; t++) {
        BMP_Init(&Textures[t], 64, 64);
        uint16_t sx = (uint16_t)(Textures[t].Width * (t % 5));
        uint16_t sy = (uint16_t)(Textures[t].Height * (t / 5));
        BMP_Grab(&Textures[t], &whole, sx, sy);
    }
    BMP_Free(&whole);
    return 1;
}

void TEX_Free() {
    for (int t = 0; t < TexturesNumber; t++) BMP_Free(&Textures[t]);
    std::free(zbuffer);
    // No stale pointer is left for a frame drawn after the stop.
    zbuffer = nullptr;
}

const char *TEX_Error() {
    return TexErrorText;
}

void TEX_FindEmptyTiles(bool Empty[TEX_SLOTS]) {
    for (int t = 0; t < TEX_SLOTS; t++) {
        const bitmap_t &tile = Textures[t];
        Empty[t] = !TEX_Loaded(t) || std::all_of(tile.Picture, tile.Picture + tile.Size,
                                                 [](uint8_t texel) { return texel == 0; });
    }
}

uint16_t TEX_Loaded(int t) {
    if (t < 0 || t >= TexturesNumber || t >= TEX_SLOTS) return 0;
    return Textures[t].Picture != nullptr;
}
