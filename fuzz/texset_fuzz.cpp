// texset_fuzz.cpp: libFuzzer target of the texture set's loading: the light
// table and the texture image as TEX_Init reads them.
//
// The first byte chooses what the rest is. Even: the light-table file, with
// a fixed valid image; the table must hold the file's first 8448 bytes and
// keep its previous contents behind a shorter file. Odd: the texture image,
// with a fixed valid light table and (first byte / 2) mod 17 tiles; a loaded
// set must hold exactly the tiles of the decoded image, a refused one must
// name the image in its error line. Nothing may leak.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_seeds.h"
#include "image/pcx.h"
#include "render/mapping.h"
#include "video/video.h"

static std::string TabPath, PcxPath, FixedTab, FixedPcx;

static void RemoveScratch() {
    for (const std::string *p : {&TabPath, &PcxPath, &FixedTab, &FixedPcx}) std::remove(p->c_str());
}

static void Check(bool ok) {
    if (!ok) std::abort();
}

// A PCX file of width x height, pixel (x, y) = (x + 3y) & 255, every pixel
// a run of one, then the palette marker and palette.
static std::string Pcx(int width, int height) {
    std::string b(128, '\0');
    b[0] = 0x0A, b[1] = 5, b[2] = 1, b[3] = 8, b[65] = 1;
    auto put = [&](int at, int v) { b[at] = (char)(v & 0xFF), b[at + 1] = (char)(v >> 8); };
    put(8, width - 1);
    put(10, height - 1);
    put(66, width);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) b += "\xC1", b += (char)((x + 3 * y) & 255);
    b += '\x0C';
    for (int i = 0; i < 768; i++) b += (char)(i % 256);
    return b;
}

static std::string Table(size_t size) {
    std::string t;
    for (size_t i = 0; i < size; i++) t += (char)(7 * i + 3);
    return t;
}

static void WriteSeeds(const char *folder) {
    FUZZ_WriteSeed(folder, "table", "\x00" + Table(8448));
    FUZZ_WriteSeed(folder, "tableShort", "\x00" + Table(300));
    FUZZ_WriteSeed(folder, "tableLong", "\x00" + Table(9000));
    FUZZ_WriteSeed(folder, "tableEmpty", std::string(1, '\0'));
    FUZZ_WriteSeed(folder, "image15", "\x1F" + Pcx(320, 192));
    FUZZ_WriteSeed(folder, "image5", "\x0B" + Pcx(320, 64));
    FUZZ_WriteSeed(folder, "image2", "\x05" + Pcx(128, 64));
    FUZZ_WriteSeed(folder, "imageNarrow", "\x1F" + Pcx(256, 192));
    FUZZ_WriteSeed(folder, "imageLow", "\x1F" + Pcx(320, 128));
    FUZZ_WriteSeed(folder, "imageCut", "\x1F" + Pcx(320, 192).substr(0, 5000));
    std::string image = Pcx(320, 192);
    FUZZ_WriteSeed(folder, "paletteCut", "\x1F" + image.substr(0, image.size() - 300));
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    if (const char *folder = FUZZ_SeedFolder(*argc, *argv)) {
        WriteSeeds(folder);
        std::exit(0);
    }
    TabPath = FUZZ_NewScratch("texset_fuzz_tab");
    PcxPath = FUZZ_NewScratch("texset_fuzz_pcx");
    FixedTab = FUZZ_NewScratch("texset_fuzz_fixed_tab");
    FixedPcx = FUZZ_NewScratch("texset_fuzz_fixed_pcx");
    std::atexit(RemoveScratch);
    std::string tab = Table(8448), pcx = Pcx(320, 256);
    FUZZ_WriteFile(FixedTab, (const uint8_t *)tab.data(), tab.size());
    FUZZ_WriteFile(FixedPcx, (const uint8_t *)pcx.data(), pcx.size());
    MEMORYSIZE = 64000;
    return 0;
}

// The table holds the file's first bytes, the rest its previous contents.
static void FuzzLightTable(const uint8_t *data, size_t size) {
    FUZZ_WriteFile(TabPath, data, size);
    TexturesNumber = 15;
    std::memset(LightTable, 0xA5, sizeof LightTable);
    Check(TEX_Init(FixedPcx.c_str(), TabPath.c_str()) == 1);
    const uint8_t *table = &LightTable[0][0];
    size_t got = size < sizeof LightTable ? size : sizeof LightTable;
    Check(std::memcmp(table, data, got) == 0);
    for (size_t i = got; i < sizeof LightTable; i++) Check(table[i] == 0xA5);
    Check(zbuffer != nullptr);
    zbuffer[MEMORYSIZE - 1] = 0;
    TEX_Free();
}

// Every loaded tile is its 64 x 64 cell of the image as the reader decodes it.
static void CheckTiles(const char *path) {
    bitmap_t whole;
    Check(PCX_LoadBMP(path, &whole) == 1);
    for (int t = 0; t < TexturesNumber; t++) {
        Check(TEX_Loaded(t) == 1 && Textures[t].Width == 64 && Textures[t].Height == 64);
        int x0 = 64 * (t % 5), y0 = 64 * (t / 5);
        for (int y = 0; y < 64; y++)
            Check(std::memcmp(Textures[t].Picture + 64 * y,
                              whole.Picture + (size_t)(y0 + y) * whole.Width + x0, 64) == 0);
    }
    BMP_Free(&whole);
}

static void FuzzImage(int tiles, const uint8_t *data, size_t size) {
    FUZZ_WriteFile(PcxPath, data, size);
    TexturesNumber = (uint16_t)tiles;
    if (TEX_Init(PcxPath.c_str(), FixedTab.c_str())) {
        Check(TEX_Error()[0] == '\0');
        CheckTiles(PcxPath.c_str());
        for (int c = 0; c < 768; c++) Check(TEXTURESPAL[c] <= 63);
    } else {
        Check(std::strncmp(TEX_Error(), PcxPath.c_str(), PcxPath.size()) == 0);
        for (int t = 0; t < TEX_SLOTS; t++) Check(Textures[t].Picture == nullptr);
    }
    TEX_Free();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1)
        FuzzImage((data[0] >> 1) % 17, data + 1, size - 1);
    else
        FuzzLightTable(data + 1, size - 1);
    return 0;
}
