// datagen.cpp: writes the flythrough's data files "porsh.pcx", "porsh.tab"
// and "castle.txt" into the folder named on the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "flyarnd/version.h"
#include "tools/datagen/datagen.h"

int main(int argc, char **argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("datagen %s\n", FLYARND_VERSION);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "%s: usage: datagen FOLDER\n", program_invocation_short_name);
        return 2;
    }
    return GEN_WriteAll(argv[1]) ? 0 : 1;
}
