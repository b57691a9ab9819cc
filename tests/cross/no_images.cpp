// no_images.cpp: the capture layer's PNG and GIF writers for a build without
// libpng and giflib (the builds for other processors, scripts/test-arch.sh):
// each refuses with one reason, so FLY_PNG, --gif and screenshots fail as a
// file that cannot be written fails, and everything else runs as it does.
#include <sys/stat.h>

#include "platform/capture/capture.h"
#include "platform/capture/gif.h"

static const char NoImages[] = "not built with PNG and GIF support";

bool CAPTURE_Removable(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool CAPTURE_WritePngFile(const std::string &path, const HOST_Display &, std::string &error) {
    error = path + ": " + NoImages;
    return false;
}

std::string CAPTURE_Screenshot(const char *prefix, std::string &error) {
    error = std::string(prefix) + ": " + NoImages;
    return "";
}

bool GIF_Open(GifWriter_t *Writer, const char *path) {
    Writer->Error = std::string(path) + ": " + NoImages;
    return false;
}

bool GIF_AddFrame(GifWriter_t *, const HOST_Display &, double) {
    return false;
}

bool GIF_Close(GifWriter_t *) {
    return true;
}
