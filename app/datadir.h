// datadir.h: where an installed flythrough finds its data files.
#pragma once

#include <string>

// The installed data folder (share/flyarnd, where cmake --install puts the
// data files, beside the running program's bin/) when it holds File; ""
// when it does not, as for a program run from the build folder.
std::string DATADIR_Installed(const char *File);
