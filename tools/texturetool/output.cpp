// output.cpp: writing the texture image and the light table.
#include "tools/texturetool/texture.h"

#include <vector>

#include "world/replace.h"

// Both files are written in full before either takes its name, and they
// take their names together: an output that cannot be written leaves both
// files as they were.
int TT_WriteFiles(const TtTextures_t *Textures, const char *PcxFile, const char *TableFile,
                  std::string &Error) {
    std::vector<uint8_t> pcx = GEN_EncodePcx8(&Textures->Image, Textures->Rgb);
    static GenLightTable_t light;
    TT_MakeLightTable(Textures, &light);
    Replace_t image, table;
    // A failed commit of both has its cause on the light table only when
    // the table's step failed; else the image's step did.
    const char *failed = !REPLACE_Open(PcxFile, &image)                            ? PcxFile
                         : !REPLACE_Open(TableFile, &table)                        ? TableFile
                         : !REPLACE_Write(&image, pcx.data(), pcx.size())          ? PcxFile
                         : !REPLACE_Write(&table, light.Table, sizeof light.Table) ? TableFile
                         : !REPLACE_CommitBoth(&image, &table)
                             ? (table.Error.empty() ? PcxFile : TableFile)
                             : nullptr;
    if (!failed) return 1;
    Error = std::string(failed) + ": cannot write: " + (failed == PcxFile ? image : table).Error;
    REPLACE_Abandon(&image);
    REPLACE_Abandon(&table);
    return 0;
}
