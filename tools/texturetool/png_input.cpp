// png_input.cpp: reading the PNG sheet or the folder of PNG tiles.
#include "tools/texturetool/texture.h"
#include "tools/pngread.h"
#include "world/replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <png.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Whether the file starts with the PNG signature; false with Error set when
// it cannot be read or does not.
bool TT_IsPng(const std::string &Path, std::string &Error) {
    FILE *f = std::fopen(Path.c_str(), "rb");
    if (!f) {
        Error = Path + ": " + std::strerror(errno);
        return false;
    }
    png_byte signature[8];
    size_t got = std::fread(signature, 1, sizeof signature, f);
    int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (error)
        Error = Path + ": " + std::strerror(error);
    else if (got < sizeof signature || png_sig_cmp(signature, 0, sizeof signature))
        Error = Path + ": not a PNG file";
    return Error.empty();
}

// A paletted PNG's pixels must index its palette: libpng reads an index
// beyond it as opaque black without a word. Returns 1 for a PNG without a
// palette or whose every index has an entry, or 0 with Error naming the
// first pixel that has none.
int TT_CheckPaletteIndexes(const std::string &Path, std::string &Error) {
    FILE *f = std::fopen(Path.c_str(), "rb");
    if (!f) {
        Error = Path + ": " + std::strerror(errno);
        return 0;
    }
    PNGREAD_Errors_t read = {};
    png_structp png = PNGREAD_Create(&read);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row;
    std::string fault;
    if (!png || !info) {
        fault = "out of memory";
    } else if (setjmp(png_jmpbuf(png))) {
        fault = std::string("the picture cannot be read (") + read.Message + ")";
    } else {
        png_init_io(png, f);
        png_read_info(png, info);
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
            png_get_PLTE(png, info, &palette, &entries)) {
            png_set_packing(png); // one byte a pixel, the index itself
            int passes = png_set_interlace_handling(png);
            png_read_update_info(png, info);
            png_uint_32 width = png_get_image_width(png, info);
            png_uint_32 height = png_get_image_height(png, info);
            row.resize(png_get_rowbytes(png, info));
            for (int pass = 0; pass < passes && fault.empty(); pass++)
                for (png_uint_32 y = 0; y < height && fault.empty(); y++) {
                    png_read_row(png, row.data(), nullptr);
                    for (png_uint_32 x = 0; x < width && fault.empty(); x++)
                        if (row[x] >= entries)
                            fault = "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                    ") has palette index " + std::to_string(row[x]) +
                                    ", beyond the picture's " + std::to_string(entries) +
                                    " palette entries";
                }
        }
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(f);
    if (!fault.empty()) Error = Path + ": " + fault;
    return fault.empty();
}

// Reads a whole PNG as 8-bit RGBA of the given size. Returns 1, or 0 with
// Error naming the file and the cause.
int TT_ReadPng(const std::string &Path, int Width, int Height, const char *What,
               std::vector<uint8_t> &Rgba, std::string &Error) {
    Error.clear();
    REPLACE_NoteInput(Path.c_str()); // no output may write over it
    if (!TT_IsPng(Path, Error)) return 0;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, Path.c_str())) {
        Error = Path + ": " + image.message;
        png_image_free(&image);
        return 0;
    }
    if ((int)image.width != Width || (int)image.height != Height) {
        Error = Path + ": " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                " pixels, " + What + " is " + std::to_string(Width) + "x" + std::to_string(Height);
        png_image_free(&image);
        return 0;
    }
    if (!TT_CheckPaletteIndexes(Path, Error)) {
        png_image_free(&image);
        return 0;
    }
    image.format = PNG_FORMAT_RGBA;
    Rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, Rgba.data(), 0, nullptr)) {
        Error = Path + ": the picture data cannot be read (" + image.message + ")";
        png_image_free(&image);
        return 0;
    }
    return 1;
}

// Copies a 64x64 tile into grid cell t of the sheet.
void TT_PlaceTile(const std::vector<uint8_t> &Tile, int t, TtSheet_t *Sheet) {
    int left = GEN_TILE * (t % GEN_TILES_PER_ROW), top = GEN_TILE * (t / GEN_TILES_PER_ROW);
    for (int y = 0; y < GEN_TILE; y++)
        std::memcpy(Sheet->Rgba + ((top + y) * GEN_IMAGE_WIDTH + left) * 4,
                    Tile.data() + y * GEN_TILE * 4, GEN_TILE * 4);
}

// Whether a file name ends in ".png", in any case.
bool TT_IsPngName(const std::string &Name) {
    return Name.size() >= 4 && !strcasecmp(Name.c_str() + Name.size() - 4, ".png");
}

// The tile number of a file name "N.png" (any case, N of one to six
// digits, leading zeros allowed), or -1 for any other name.
int TT_TileNumber(const std::string &Name) {
    size_t dot = Name.size() - 4;
    if (!TT_IsPngName(Name) || dot == 0 || dot > 6) return -1;
    int n = 0;
    for (size_t i = 0; i < dot; i++) {
        if (Name[i] < '0' || Name[i] > '9') return -1;
        n = n * 10 + (Name[i] - '0');
    }
    return n;
}

// The tiles of a folder: every "N.png", numbered from 0 without a gap. A
// PNG file of another name is refused (it may be a tile named wrongly);
// other files and hidden ones are not looked at.
int TT_ReadFolder(const std::string &Folder, TtSheet_t *Sheet, std::string &Error) {
    DIR *d = opendir(Folder.c_str());
    if (!d) {
        Error = Folder + ": " + std::strerror(errno);
        return 0;
    }
    std::map<int, std::string> names;
    std::string clash, stray;
    while (dirent *e = readdir(d)) {
        int t = TT_TileNumber(e->d_name);
        if (t < 0 && stray.empty() && e->d_name[0] != '.' && TT_IsPngName(e->d_name))
            stray = e->d_name;
        if (t < 0) continue;
        if (names.count(t))
            clash = names[t] + " and " + e->d_name + " both name tile " + std::to_string(t);
        names[t] = e->d_name;
    }
    closedir(d);
    std::string prefix = Folder + (Folder.back() == '/' ? "" : "/");
    if (!stray.empty()) {
        Error = prefix + stray + ": not a tile name (tiles are 0.png, 1.png, ... up to " +
                std::to_string(GEN_TILES - 1) + ".png)";
        return 0;
    }
    if (!clash.empty()) {
        Error = Folder + ": " + clash;
        return 0;
    }
    if (names.empty()) {
        Error = Folder + ": no tiles (PNG files named 0.png, 1.png, ... up to 14.png)";
        return 0;
    }
    if (names.rbegin()->first >= GEN_TILES) {
        Error = prefix + names.rbegin()->second + ": the texture set has " +
                std::to_string(GEN_TILES) + " tiles, 0 to " + std::to_string(GEN_TILES - 1);
        return 0;
    }
    for (int t = 0; t < (int)names.size(); t++)
        if (!names.count(t)) {
            Error = Folder + ": tile " + std::to_string(t) + " is missing (" + std::to_string(t) +
                    ".png), tiles are numbered from 0 without a gap";
            return 0;
        }
    std::memset(Sheet->Rgba, 0, sizeof Sheet->Rgba); // cells without a tile: transparent
    for (const auto &entry : names) {
        std::vector<uint8_t> tile;
        if (!TT_ReadPng(prefix + entry.second, GEN_TILE, GEN_TILE, "a tile", tile, Error)) return 0;
        TT_PlaceTile(tile, entry.first, Sheet);
    }
    Sheet->Tiles = (int)names.size();
    return 1;
}

} // namespace

int TT_ReadInput(const char *Path, TtSheet_t *Sheet, std::string &Error) {
    struct stat st;
    if (stat(Path, &st) != 0) {
        Error = std::string(Path) + ": " + std::strerror(errno);
        return 0;
    }
    if (S_ISDIR(st.st_mode)) return TT_ReadFolder(Path, Sheet, Error);
    std::vector<uint8_t> rgba;
    if (!TT_ReadPng(Path, GEN_IMAGE_WIDTH, GEN_IMAGE_HEIGHT, "a texture sheet", rgba, Error))
        return 0;
    std::memcpy(Sheet->Rgba, rgba.data(), sizeof Sheet->Rgba);
    Sheet->Tiles = GEN_TILES;
    return 1;
}
