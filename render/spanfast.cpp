// spanfast.cpp: the fast span renderer and depth-buffer clear.
#include "render/mapping.h"
#include "video/video.h"

void TEX_ClearZBufferFast() {
    TEX_ClearZBuffer();
}

void TEX_PrepareSpans() {}

void TEX_HLineFast(int x1, int x2, int y, int texture) {
    TEX_HLine(x1, x2, y, texture);
}
