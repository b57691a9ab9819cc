// pcx_fuzz.cpp: libFuzzer target of the PCX reader. Each input is written to
// a scratch file and read by both operations; the picture must match what
// the reader promises (Size = Width x Height) and nothing may leak.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "image/pcx.h"

// The scratch file of this process, in TMPDIR (or the system's folder for
// temporary files).
static const std::string &ScratchPath() {
    static std::string path = [] {
        const char *dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : P_tmpdir) + "/pcx_fuzz_XXXXXX";
        int fd = mkstemp(&name[0]);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit([] { std::remove(ScratchPath().c_str()); });
        return name;
    }();
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &path = ScratchPath();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    bitmap_t bmp = {nullptr, 0, 0, 0};
    if (PCX_LoadBMP(path.c_str(), &bmp)) {
        if (bmp.Size != (uint32_t)bmp.Width * bmp.Height || bmp.Size == 0) std::abort();
        // Every pixel of the block is there (AddressSanitizer checks it).
        static volatile uint8_t sink;
        for (uint32_t i = 0; i < bmp.Size; i++) sink = bmp.Picture[i];
        BMP_Free(&bmp);
    } else if (bmp.Picture || bmp.Size) {
        std::abort();
    }

    // A refused palette leaves the buffer as it was: 0xFF is never a result.
    uint8_t pal[768];
    for (uint8_t &c : pal) c = 0xFF;
    uint16_t loaded = PCX_LoadPAL(path.c_str(), pal);
    for (uint8_t c : pal)
        if (loaded ? c > 63 : c != 0xFF) std::abort();
    return 0;
}
