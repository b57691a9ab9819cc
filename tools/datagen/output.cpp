// output.cpp: writes the three data files.
#include "tools/datagen/datagen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Writes Size bytes to Folder/Name; on failure prints one line naming the
// file and returns 0.
static int GEN_WriteFile(const char *Folder, const char *Name, const void *Data, size_t Size) {
    std::string path = std::string(Folder) + "/" + Name;
    // An existing file is emptied here, but a missing folder is not created and ends in the error
    // below.
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "%s: %s: cannot create: %s\n", program_invocation_short_name,
                     path.c_str(), std::strerror(errno));
        return 0;
    }
    size_t written = std::fwrite(Data, 1, Size, f);
    // Buffered bytes may reach the disk only at the close, so its result counts as much as the
    // written size.
    int closed = std::fclose(f);
    if (written != Size || closed != 0) {
        std::fprintf(stderr, "%s: %s: write failed\n", program_invocation_short_name, path.c_str());
        return 0;
    }
    return 1;
}

int GEN_WriteAll(const char *Folder) {
    static GenPalette_t palette;
    static GenImage_t image;
    static GenLightTable_t light;
    static GenHeightMap_t map;
    // The palette comes first because the light table and the PCX encoder both read it.
    GEN_MakePalette(&palette);
    GEN_MakeImage(&image);
    GEN_MakeLightTable(&palette, &light);
    GEN_MakeHeightMap(&map);
    std::vector<uint8_t> pcx = GEN_EncodePcx(&image, &palette);
    std::string text = GEN_FormatHeightMap(&map);
    // The first failure stops the chain and leaves earlier files in place. The light table goes
    // out as raw rows, 33 * 256 = 8448 bytes.
    return GEN_WriteFile(Folder, "porsh.pcx", pcx.data(), pcx.size()) &&
           GEN_WriteFile(Folder, "porsh.tab", light.Table, sizeof light.Table) &&
           GEN_WriteFile(Folder, "castle.txt", text.data(), text.size());
}
