// output.cpp: writing the texture image and the light table.
#include "tools/texturetool/texture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Writes Size bytes to a new temporary file in Path's folder. Returns its
// name, or "" with Error set.
std::string TT_WriteTemp(const std::string &Path, const void *Data, size_t Size,
                         std::string &Error) {
    std::string temp = Path + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        Error = Path + ": cannot create: " + std::strerror(errno);
        return "";
    }
    // mkstemp makes the file private; the result gets the mode a plain
    // create would give it.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE *f = fdopen(fd, "wb");
    bool ok = f && std::fwrite(Data, 1, Size, f) == Size;
    ok = f && std::fclose(f) == 0 && ok;
    if (!f) close(fd);
    if (!ok) {
        Error = Path + ": write failed";
        unlink(temp.c_str());
        return "";
    }
    return temp;
}

// A target that is a folder would take the first file and refuse the
// second; it is refused before anything is written.
bool TT_Writable(const char *Path, std::string &Error) {
    struct stat st;
    if (stat(Path, &st) == 0 && S_ISDIR(st.st_mode)) {
        Error = std::string(Path) + ": cannot write: " + std::strerror(EISDIR);
        return false;
    }
    return true;
}

} // namespace

// Both files are written in full before either takes its name.
int TT_WriteFiles(const TtTextures_t *Textures, const char *PcxFile, const char *TableFile,
                  std::string &Error) {
    if (!TT_Writable(PcxFile, Error) || !TT_Writable(TableFile, Error)) return 0;
    std::vector<uint8_t> pcx = GEN_EncodePcx8(&Textures->Image, Textures->Rgb);
    static GenLightTable_t light;
    TT_MakeLightTable(Textures, &light);
    std::string pcxTemp = TT_WriteTemp(PcxFile, pcx.data(), pcx.size(), Error);
    if (pcxTemp.empty()) return 0;
    std::string tableTemp = TT_WriteTemp(TableFile, light.Table, sizeof light.Table, Error);
    if (tableTemp.empty()) {
        unlink(pcxTemp.c_str());
        return 0;
    }
    const char *failed = std::rename(pcxTemp.c_str(), PcxFile) != 0       ? PcxFile
                         : std::rename(tableTemp.c_str(), TableFile) != 0 ? TableFile
                                                                          : nullptr;
    if (failed) {
        Error = std::string(failed) + ": cannot write: " + std::strerror(errno);
        unlink(pcxTemp.c_str());
        unlink(tableTemp.c_str());
        return 0;
    }
    return 1;
}
