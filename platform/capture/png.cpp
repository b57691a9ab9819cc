// png.cpp: PNG pictures of the emulated display, through the DAC.
#include "platform/capture/capture.h"
#include "world/replace.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

// The visible frame as a PNG file's bytes, encoded in memory so that a
// failed write can be told apart from a failed encoding and reported with
// its cause.
static bool EncodePng(const HOST_Display &d, std::vector<uint8_t> &encoded, std::string &error) {
    std::vector<uint8_t> rgb((size_t)d.Width * d.Height * 3);
    for (size_t i = 0; i < (size_t)d.Width * d.Height; i++) {
        const uint8_t *entry = &d.Dac[d.Memory[i] * 3];
        for (int c = 0; c < 3; c++) rgb[i * 3 + c] = HOST_DacTo8(entry[c]);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)d.Width;
    image.height = (png_uint_32)d.Height;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    bool ok = png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr);
    if (ok) {
        encoded.resize(size);
        ok = png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr);
        encoded.resize(size);
    }
    if (!ok) error = image.message;
    png_image_free(&image);
    return ok;
}

bool CAPTURE_Removable(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Writes the PNG of `d` to the open descriptor `fd` and closes it; on a
// failure removes `path` and sets `error` to its name and the cause.
static bool WriteAndClose(int fd, const std::string &path, const HOST_Display &d,
                          std::string &error) {
    std::vector<uint8_t> bytes;
    std::string why;
    int cause = 0;
    bool removable = CAPTURE_Removable(fd);
    if (EncodePng(d, bytes, why)) {
        size_t done = 0;
        // No retry after EINTR: only a signal that ends the program
        // interrupts a write, and a stalled reader must not hold it.
        while (done < bytes.size() && !cause) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0) cause = errno;
            if (n > 0) done += (size_t)n;
        }
    }
    if (close(fd) != 0 && !cause) cause = errno;
    if (cause) why = std::strerror(cause);
    if (why.empty()) return true;
    if (removable) unlink(path.c_str());
    error = path + ": " + why;
    return false;
}

bool CAPTURE_WritePngFile(const std::string &path, const HOST_Display &d, std::string &error) {
    std::string taken;
    if (!REPLACE_CheckOutput(path.c_str(), taken)) {
        error = path + ": " + taken;
        return false;
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return WriteAndClose(fd, path, d, error);
}

std::string CAPTURE_Screenshot(const char *prefix, std::string &error) {
    HOST_Display d;
    HOST_GetDisplay(&d);
    if (d.Width == 0) {
        error = "no screenshot in text mode";
        return "";
    }
    for (int number = 0; number <= 9999; number++) {
        char name[300];
        std::snprintf(name, sizeof name, "%s-%04d.png", prefix, number);
        // O_EXCL claims the name: a file of that name, or one written by
        // another copy of the program at the same moment, is never touched.
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error = std::string(name) + ": " + std::strerror(errno);
            return "";
        }
        return WriteAndClose(fd, name, d, error) ? name : "";
    }
    error = std::string(prefix) + "-0000.png to -9999.png all exist";
    return "";
}
