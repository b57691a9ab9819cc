// picture.cpp: heights from a grey PNG picture, for the terrain statement.
#include "tools/worldtool/scene.h"
#include "tools/pngread.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace {

// The picture's size and kind, checked; when Heights is not null, its
// samples too, as heights Low (black) to High (white), Heights[x * height +
// y] for the pixel in column x, row y. Returns 1, or 0 with Error set.
int WT_ReadPicture(const std::string &Path, int *Width, int *Height, float Low, float High,
                   std::vector<float> *Heights, std::string &Error) {
    FILE *f = std::fopen(Path.c_str(), "rb");
    if (!f) {
        Error = Path + ": " + std::strerror(errno);
        return 0;
    }
    // These eight bytes are read before libpng is set up, so a file that is no PNG gets its own
    // message. A file shorter than eight bytes counts as no PNG unless the read itself failed.
    png_byte signature[8];
    if (std::fread(signature, 1, 8, f) != 8 || png_sig_cmp(signature, 0, 8)) {
        Error = Path + (std::ferror(f) ? ": " + std::string(std::strerror(errno))
                                       : std::string(": not a PNG file"));
        std::fclose(f);
        return 0;
    }
    PNGREAD_Errors_t read = {};
    png_structp png = PNGREAD_Create(&read);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row;
    std::string fault;
    // An error libpng raises in the calls further down jumps back to this setjmp, which then
    // returns nonzero, so the fault is set here and the shared cleanup below still runs.
    if (!png || !info) {
        fault = "out of memory";
    } else if (setjmp(png_jmpbuf(png))) {
        fault = std::string("the picture cannot be read (") + read.Message + ")";
    } else {
        png_init_io(png, f);
        // The signature has already been taken from the file; without this call libpng would look
        // for it in the bytes that follow.
        png_set_sig_bytes(png, 8);
        png_read_info(png, info);
        int width = (int)png_get_image_width(png, info),
            height = (int)png_get_image_height(png, info);
        int kind = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
        // Grey samples of 1, 2 or 4 bits are packed several to a byte, which the row size and the
        // indexing below cannot handle.
        if (kind != PNG_COLOR_TYPE_GRAY || (depth != 8 && depth != 16)) {
            fault = "not an 8- or 16-bit grey picture without alpha (colour type " +
                    std::to_string(kind) + ", " + std::to_string(depth) + " bits); save it " +
                    (kind == PNG_COLOR_TYPE_GRAY ? "with 8 or 16 bits a sample" : "as greyscale");
        } else if (width < 2 || height < 2 || width > WT_MAX_POINTS || height > WT_MAX_POINTS) {
            fault = std::to_string(width) + "x" + std::to_string(height) +
                    " pixels: a height picture is 2 to " + std::to_string(WT_MAX_POINTS) +
                    " pixels a side";
        } else if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
            // The loop below reads each row once from top to bottom, which yields finished rows
            // only without interlacing.
            fault = "an interlaced picture; save it without interlacing";
        } else {
            *Width = width, *Height = height;
            if (Heights) {
                // Samples read as they are stored (no gamma): 0 is Low,
                // the largest value High, linearly between.
                double top = depth == 16 ? 65535.0 : 255.0;
                row.resize((size_t)width * (depth / 8));
                Heights->assign((size_t)width * height, 0.0f);
                for (int y = 0; y < height; y++) {
                    png_read_row(png, row.data(), nullptr);
                    for (int x = 0; x < width; x++) {
                        // PNG stores 16-bit samples high byte first: bytes 0x12 0x34 give 0x1234,
                        // or 4660. With Low 0 and High 100, an 8-bit sample of 51 is 51 / 255 =
                        // 0.2 of the way, so height 20.
                        int v = depth == 16 ? row[2 * x] << 8 | row[2 * x + 1] : row[x];
                        (*Heights)[(size_t)x * height + y] =
                            (float)(Low + ((double)High - Low) * (v / top));
                    }
                }
            }
        }
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(f);
    if (!fault.empty()) Error = Path + ": " + fault;
    return fault.empty();
}

} // namespace

int WT_PictureSize(const std::string &Path, int *Width, int *Height, std::string &Error) {
    // With no Heights the read stops after the header checks, so the two zero heights are never
    // used.
    return WT_ReadPicture(Path, Width, Height, 0, 0, nullptr, Error);
}

int WT_PictureHeights(const WtObject_t &Scene, std::vector<float> &Heights, std::string &Error) {
    int width = 0, height = 0;
    if (!WT_ReadPicture(Scene.MapPath, &width, &height, Scene.HeightLow, Scene.HeightHigh, &Heights,
                        Error))
        return 0;
    // The file is opened afresh here, so its size may differ from the scene's grid. Equal sample
    // counts would not do: 4x3 and 3x4 both hold 12, but the index x * height + y steps
    // differently.
    if (width != Scene.PointsX || height != Scene.PointsY) {
        Error = Scene.MapPath + ": the picture changed while the scene was read";
        return 0;
    }
    return 1;
}
