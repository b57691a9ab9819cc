// littiles.cpp: what the fast span drawers know of the tiles: whether a
// tile holds a transparent texel, and the lit copies of opaque tiles.

#include <cstring>

#include "render/fast/raster.h"
#include "render/stats.h"

// Whether a tile holds no texel 0: the eight-pixel drawer then writes each
// group's depths together with its depth test and its colours right after,
// in one loop, and fetches each colour from the tile's lit copy: its texels
// through the polygon's light table row, one byte a pixel instead of a
// texel and its light.
//
// What is known of a tile (its opacity, its lit copies) and of a row holds
// as long as they hold the bytes they held when it was made, which are kept
// beside: within a frame (between FAST_TilesBeginFrame and FAST_TilesEndFrame,
// while nothing can change the tiles or the table) each tile and each row
// is compared with its copy once, outside one for every polygon.
struct TileMemory_t {
    alignas(64) uint8_t Lit[TEX_SLOTS][TEX_LEVELS][64 * 64];
    alignas(64) uint8_t Tile[TEX_SLOTS][64 * 64]; // the tiles when last looked at
    alignas(64) uint8_t Row[TEX_LEVELS][256];     // the rows when last looked at
    bool Made[TEX_SLOTS][TEX_LEVELS];             // Lit holds Tile through Row
    uint8_t Opacity[TEX_SLOTS]; // of Tile: 0 never looked at, 1 transparent texels, 2 opaque
    bool TileSeen[TEX_SLOTS], RowSeen[TEX_LEVELS]; // compared in this frame
};
static TileMemory_t Tiles;
static bool InFrame = false;

static void TilesUnseen() {
    std::memset(Tiles.TileSeen, 0, sizeof Tiles.TileSeen);
    std::memset(Tiles.RowSeen, 0, sizeof Tiles.RowSeen);
}

void FAST_TilesBeginFrame() {
    TilesUnseen();
    InFrame = true;
}

void FAST_TilesEndFrame() {
    TilesUnseen();
    InFrame = false;
}

#if FAST_X86
FAST_AVX2 static bool TileOpaqueNow(const uint8_t *tile) {
    __m256i least = _mm256_set1_epi8(-1);
    for (int k = 0; k < 64 * 64; k += 32)
        least = _mm256_min_epu8(least, _mm256_loadu_si256((const __m256i *)(tile + k)));
    return !_mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256()));
}
#else
static bool TileOpaqueNow(const uint8_t *tile) {
    return !std::memchr(tile, 0, 64 * 64);
}
#endif

// Tile t compared with its copy; where it differs, what was known of it is
// made afresh or forgotten.
static void TileLook(int t, const uint8_t *tile) {
    if (Tiles.Opacity[t] && !std::memcmp(tile, Tiles.Tile[t], sizeof Tiles.Tile[t])) return;
    std::memcpy(Tiles.Tile[t], tile, sizeof Tiles.Tile[t]);
    Tiles.Opacity[t] = TileOpaqueNow(tile) ? 2 : 1;
    std::memset(Tiles.Made[t], 0, sizeof Tiles.Made[t]);
}

bool FAST_TileOpaque(int texture, bool scan) {
    if (texture >= TEX_SLOTS || !(scan || InFrame)) return false;
    const uint8_t *tile = Textures[texture].Picture;
    if (!tile) return false;
    if (!Tiles.TileSeen[texture]) TileLook(texture, tile), Tiles.TileSeen[texture] = InFrame;
    return Tiles.Opacity[texture] == 2;
}

const uint8_t *FAST_TileLit(int texture, int level) {
    if (!Tiles.RowSeen[level]) {
        if (std::memcmp(LightTable[level], Tiles.Row[level], 256)) {
            std::memcpy(Tiles.Row[level], LightTable[level], 256);
            for (int t = 0; t < TEX_SLOTS; t++) Tiles.Made[t][level] = false;
        }
        Tiles.RowSeen[level] = InFrame;
    }
    uint8_t *lit = Tiles.Lit[texture][level];
    if (!Tiles.Made[texture][level]) {
        const uint8_t *tile = Tiles.Tile[texture], *row = Tiles.Row[level];
        for (int k = 0; k < 64 * 64; k++) lit[k] = row[tile[k]];
        Tiles.Made[texture][level] = true;
        ENG3D_Counted(ENG3D_COUNT_LITCOPIES);
    }
    return lit;
}
