// video.cpp: the video device (placeholder until the adapter lands).
#include "video/video.h"

void VID_ClearScreen() {}

void VID_Display() {}
