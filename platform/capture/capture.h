// capture.h: pictures and records of what the emulated display presents,
// shared by the backends (the engine itself writes no image files).
#pragma once

#include "platform/host.h"

#include <string>

// Writes the visible frame of `display` through its DAC as an 8-bit RGB PNG
// to `path`. False with `error` ("PATH: cause") otherwise, and nothing is
// left at `path`.
bool CAPTURE_WritePngFile(const std::string &path, const HOST_Display &display,
                          std::string &error);

// Writes the present display as PREFIX-NNNN.png in the current folder, the
// first number whose file does not exist yet, and returns its name; "" with
// `error` when there is no graphics frame or the file cannot be written.
std::string CAPTURE_Screenshot(const char *prefix, std::string &error);
