// datadir.cpp: the installed data folder, found from the running program's
// own path, so that an installed tree works wherever it was unpacked.
#include "app/datadir.h"

#include <climits>
#include <unistd.h>

#ifndef FLYARND_DATA_FROM_BIN
#define FLYARND_DATA_FROM_BIN "../share/flyarnd"
#endif

std::string DATADIR_Installed(const char *File) {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "";
    std::string program(self, (size_t)length);
    size_t slash = program.rfind('/');
    if (slash == std::string::npos) return "";
    std::string folder = program.substr(0, slash + 1) + FLYARND_DATA_FROM_BIN;
    return access((folder + "/" + File).c_str(), R_OK) == 0 ? folder : "";
}
