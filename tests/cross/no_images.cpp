// no_images.cpp: the PNG and GIF writers of the capture layer and the world
// builder's PNG height pictures, for a build without libpng and giflib (the
// builds for other processors, scripts/test-arch.sh): each refuses with one
// reason, so FLY_PNG, --gif, screenshots and height pictures fail as a file
// that cannot be written or read fails, and everything else runs as it does.
// It stands for platform/capture/png.cpp, platform/capture/gif.cpp and
// tools/worldtool/picture.cpp: a function added there needs its refusal here.
#include <sys/stat.h>

#include "platform/capture/capture.h"
#include "platform/capture/gif.h"
#include "tools/worldtool/scene.h"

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

// No GIF is ever opened here, so there is none to remove.
void GIF_Abandon(GifWriter_t *) {}

// The world builder's height pictures: refused as a picture it cannot read.
int WT_PictureSize(const std::string &Path, int *, int *, std::string &Error) {
    Error = Path + ": " + NoImages;
    return 0;
}

int WT_PictureHeights(const WtObject_t &Scene, std::vector<float> &, std::string &Error) {
    Error = Scene.MapPath + ": " + NoImages;
    return 0;
}
