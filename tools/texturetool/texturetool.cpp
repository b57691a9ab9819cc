// texturetool.cpp: a person's own textures for the engine.
//
//   texturetool SHEET.png|TILE_FOLDER OUT.pcx OUT.tab
//   texturetool chart PCX OUT.png    the fifteen tiles with their numbers
//   texturetool sheet PCX OUT.png    the texture image as a PNG sheet
//
// Reads a 320x192 PNG sheet of fifteen 64x64 tiles in rows of five, or a
// folder of 64x64 PNG tiles 0.png, 1.png, ..., and writes the texture image
// (an 8-bit PCX with its palette) and its light table. Every refusal is one
// line on standard error and exit status 1; nothing is half-written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "flyarnd/version.h"
#include "tools/texturetool/texture.h"

static int Refuse(const std::string &what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    return 1;
}

int main(int argc, char **argv) {
    const char *usage = "usage: texturetool SHEET.png|TILE_FOLDER OUT.pcx OUT.tab\n"
                        "       texturetool chart|sheet PCX OUT.png\n";
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("texturetool %s\n", FLYARND_VERSION);
        return 0;
    }
    bool chart = argc == 4 && !std::strcmp(argv[1], "chart");
    if (chart || (argc == 4 && !std::strcmp(argv[1], "sheet"))) {
        std::string error;
        int ok = chart ? TT_WriteChart(argv[2], argv[3], error)
                       : TT_WriteSheet(argv[2], argv[3], error);
        return ok ? 0 : Refuse(error);
    }
    if (argc != 4) {
        std::fprintf(stderr, "%s: %s", program_invocation_short_name, usage);
        return 2;
    }
    static TtSheet_t sheet;
    static TtTextures_t textures;
    std::string error;
    if (!TT_ReadInput(argv[1], &sheet, error)) return Refuse(error);
    if (!TT_Reduce(&sheet, &textures, error)) return Refuse(std::string(argv[1]) + ": " + error);
    if (!TT_WriteFiles(&textures, argv[2], argv[3], error)) return Refuse(error);
    if (textures.Exact)
        std::printf("%s: %d tiles, %d colours kept exactly\n", argv[1], sheet.Tiles,
                    textures.Colours);
    else
        std::printf("%s: %d tiles, %d colours reduced to %d, mean OKLab error %.4f\n", argv[1],
                    sheet.Tiles, textures.Colours, textures.Entries, textures.MeanError);
    return 0;
}
