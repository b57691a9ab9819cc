// fuzz_seeds.h: what the fuzz targets share: their seed-corpus mode and a
// scratch file for readers that take a file name.
//
// A target run as `NAME --make-seeds DIR` writes its seed inputs into DIR
// and exits instead of fuzzing; scripts/fuzz.sh makes every target's seed
// corpus that way. A target calls FUZZ_SeedFolder from its
// LLVMFuzzerInitialize, which libFuzzer runs before it reads its flags.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// The folder named after --make-seeds, or nullptr when fuzzing.
inline const char *FUZZ_SeedFolder(int argc, char **argv) {
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], "--make-seeds") == 0) return argv[i + 1];
    return nullptr;
}

// Writes one seed file; a seed that cannot be written ends the program.
inline void FUZZ_WriteSeed(const char *folder, const std::string &name, const void *data,
                           size_t size) {
    std::string path = std::string(folder) + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::fprintf(stderr, "fuzz: %s: cannot write the seed\n", path.c_str());
        std::exit(1);
    }
}

inline void FUZZ_WriteSeed(const char *folder, const std::string &name, const std::string &data) {
    FUZZ_WriteSeed(folder, name, data.data(), data.size());
}

// A new file of this process in TMPDIR (or the system's folder for
// temporary files), named after stem; the caller removes it.
inline std::string FUZZ_NewScratch(const char *stem) {
    const char *dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : P_tmpdir) + "/" + stem + "_XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0) {
        std::fprintf(stderr, "fuzz: %s: cannot create a scratch file: %s\n", name.c_str(),
                     std::strerror(errno));
        std::abort();
    }
    close(fd);
    return name;
}

// Replaces the content of the file at path with data.
inline void FUZZ_WriteFile(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "fuzz: %s: %s\n", path.c_str(), std::strerror(errno));
        std::abort();
    }
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}
