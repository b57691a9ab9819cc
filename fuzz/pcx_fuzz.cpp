// pcx_fuzz.cpp: libFuzzer target of the PCX reader. Each input is written to
// a scratch file and read by all three operations: a decoded picture must be
// Width x Height bytes, a refused file must leave the bitmap or palette as
// it was and give its fault, a palette found whole behind the picture data
// must load, and nothing may leak.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_seeds.h"
#include "image/pcx.h"

static std::string ScratchPath;

static void RemoveScratch() {
    std::remove(ScratchPath.c_str());
}

// A PCX header (8 bits, one plane, run-length encoded) with the fields the
// reader uses.
static std::string Header(uint16_t ymin, uint16_t ymax, uint16_t bytesPerLine) {
    std::string h(128, '\0');
    h[0] = 0x0A, h[1] = 5, h[2] = 1, h[3] = 8, h[65] = 1;
    auto put = [&](int at, uint16_t v) { h[at] = (char)(v & 0xFF), h[at + 1] = (char)(v >> 8); };
    put(6, ymin);
    put(10, ymax);
    put(66, bytesPerLine);
    return h;
}

// The palette marker and a palette of rising components.
static std::string Palette() {
    std::string p(1, '\x0C');
    for (int i = 0; i < 768; i++) p += (char)(i % 256);
    return p;
}

static std::string Literals(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += (char)(i % 150);
    return s;
}

static void WriteSeeds(const char *folder) {
    FUZZ_WriteSeed(folder, "small",
                   Header(0, 3, 4) + "\xC5\x07\x01\x02\xC0\xC3\x09\x04\x05\x06\x07" + Palette());
    FUZZ_WriteSeed(folder, "runs",
                   Header(0, 9, 16) + "\xFF\x03\xE1\xC8\xFF\x03\xE1\xC8\xFF\x03" + Literals(20) +
                       Palette());
    FUZZ_WriteSeed(folder, "ymin10", Header(10, 19, 8) + Literals(80) + Palette());
    // A run marker as the last byte of the first 1024-byte load.
    FUZZ_WriteSeed(folder, "markerAtLoadEnd",
                   Header(0, 0, 1100) + Literals(1023) + "\xC4\x33" + Literals(80) + Palette());
    FUZZ_WriteSeed(folder, "endsEarly", Header(0, 1, 4) + "\x01\x02");
    FUZZ_WriteSeed(folder, "zeroHeight", Header(0, 65535, 4) + Literals(8));
    FUZZ_WriteSeed(folder, "paletteOnly", Palette().substr(1));
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    if (const char *folder = FUZZ_SeedFolder(*argc, *argv)) {
        WriteSeeds(folder);
        std::exit(0);
    }
    ScratchPath = FUZZ_NewScratch("pcx_fuzz");
    std::atexit(RemoveScratch);
    return 0;
}

static void Check(bool ok) {
    if (!ok) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_WriteFile(ScratchPath, data, size);

    uint8_t sentinel[4] = {1, 2, 3, 4};
    bitmap_t bmp = {sentinel, 2, 2, 4};
    if (PCX_LoadBMP(ScratchPath.c_str(), &bmp)) {
        Check(bmp.Picture != sentinel && bmp.Size != 0);
        Check(bmp.Size == (uint32_t)bmp.Width * bmp.Height);
        // Every pixel of the block is there (AddressSanitizer checks it).
        uint64_t sum = 0;
        for (uint32_t i = 0; i < bmp.Size; i++) sum += bmp.Picture[i];
        Check(sum <= 255ull * bmp.Size);
        BMP_Free(&bmp);
    } else {
        Check(bmp.Picture == sentinel && bmp.Width == 2 && bmp.Height == 2 && bmp.Size == 4);
        Check(PCX_Error()[0] != '\0');
    }
    // A palette found whole behind the picture data can be loaded.
    uint16_t whole = PCX_CheckPalette(ScratchPath.c_str());
    Check(whole == (PCX_Error()[0] == '\0'));

    // 0xFF is never a component of a loaded palette, so it marks untouched.
    uint8_t pal[768];
    std::memset(pal, 0xFF, sizeof pal);
    uint16_t loaded = PCX_LoadPAL(ScratchPath.c_str(), pal);
    for (uint8_t c : pal) Check(loaded ? c <= 63 : c == 0xFF);
    Check(loaded || !whole);
    return 0;
}
