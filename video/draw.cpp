// draw.cpp: pixels, lines and rectangles in the frame buffer, in one colour.
#include "video/video.h"

#include <cstdlib>

#include "math/arith.h"

// Rows of the screen that lie wholly inside the frame buffer.
static uint32_t VID_Rows() {
    uint32_t width = MODEINFO.XResolution;
    if (!SCREENBUFFER || width == 0) return 0;
    return MEMORYSIZE / width < MODEINFO.YResolution ? MEMORYSIZE / width : MODEINFO.YResolution;
}

void VID_SetView(int leftx, int lefty, int rightx, int righty) {
    VIEW_LX = ARITH_ULow16(leftx);
    VIEW_LY = ARITH_ULow16(lefty);
    VIEW_RX = ARITH_ULow16(rightx);
    VIEW_RY = ARITH_ULow16(righty);
    if (VIEW_RX >= MODEINFO.XResolution) VIEW_RX = MODEINFO.XResolution - 1;
    if (VIEW_RY >= MODEINFO.YResolution) VIEW_RY = MODEINFO.YResolution - 1;
}

// Pixels off the screen are dropped.
void VID_PutPixel(int x, int y, int c) {
    uint32_t px = ARITH_ULow16(x), py = ARITH_ULow16(y);
    if (px >= MODEINFO.XResolution || py >= VID_Rows()) return;
    SCREENBUFFER[py * MODEINFO.XResolution + px] = (uint8_t)c;
}

// True when the window lies on the screen, in the frame buffer, and is not
// turned inside out (a left bound right of the right one, or a top bound
// below the bottom one): the clipped operations draw only then.
static bool VID_WindowUsable() {
    return VIEW_LX <= VIEW_RX && VIEW_LY <= VIEW_RY && VIEW_RX < MODEINFO.XResolution &&
           VIEW_RY < VID_Rows();
}

// Clips a line's end into [lo, hi]: first to hi, then to lo.
static int32_t VID_ClipEnd(int32_t v, int32_t lo, int32_t hi) {
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return v;
}

void VID_HLine(int x1, int x2, int y, int Color) {
    int32_t a = ARITH_Low16(x1), b = ARITH_Low16(x2), row = ARITH_Low16(y);
    if (!VID_WindowUsable() || row > VIEW_RY || row < VIEW_LY) return;
    if ((a < VIEW_LX && b < VIEW_LX) || (a > VIEW_RX && b > VIEW_RX)) return;
    a = VID_ClipEnd(a, VIEW_LX, VIEW_RX);
    b = VID_ClipEnd(b, VIEW_LX, VIEW_RX);
    uint8_t *p = SCREENBUFFER + row * MODEINFO.XResolution + a;
    for (int32_t x = a; x <= b; x++) *p++ = (uint8_t)Color;
}

void VID_VLine(int y1, int y2, int x, int Color) {
    int32_t a = ARITH_Low16(y1), b = ARITH_Low16(y2), col = ARITH_Low16(x);
    if (!VID_WindowUsable() || col > VIEW_RX || col < VIEW_LX) return;
    if ((a < VIEW_LY && b < VIEW_LY) || (a > VIEW_RY && b > VIEW_RY)) return;
    a = VID_ClipEnd(a, VIEW_LY, VIEW_RY);
    b = VID_ClipEnd(b, VIEW_LY, VIEW_RY);
    uint8_t *p = SCREENBUFFER + a * MODEINFO.XResolution + col;
    for (int32_t y = a; y <= b; y++, p += MODEINFO.XResolution) *p = (uint8_t)Color;
}

void VID_Rectangle(int x1, int y1, int x2, int y2, int Color) {
    VID_HLine(x1, x2, y1, Color);
    VID_VLine(y1, y2, x2, Color);
    VID_HLine(x1, x2, y2, Color);
    VID_VLine(y1, y2, x1, Color);
}

// The line walks rows of 320 bytes, the mode-13h width, whatever the mode.
// Its column is kept beside the address so that pixels off the 320-pixel rows
// or outside the frame buffer are dropped instead of landing elsewhere.
void VID_Line(_2D p1, _2D p2, int color) {
    int32_t dx = p2.x - p1.x, dy = p2.y - p1.y;
    int32_t xstep = dx < 0 ? -1 : 1, rowstep = dy < 0 ? -320 : 320;
    dx = std::abs(dx);
    dy = std::abs(dy);
    bool horizontal = dx > dy;
    int32_t major = horizontal ? dx : dy, minor = horizontal ? dy : dx;
    int32_t majorstep = horizontal ? xstep : rowstep, minorstep = horizontal ? rowstep : xstep;
    int32_t x = p1.x, address = p1.y * 320 + p1.x, error = 0;
    for (int32_t i = 0; i <= major; i++) {
        if (SCREENBUFFER && x >= 0 && x < 320 && address >= 0 && (uint32_t)address < MEMORYSIZE)
            SCREENBUFFER[address] = (uint8_t)color;
        address += majorstep;
        if (horizontal) x += xstep;
        // The minor coordinate steps late: once the error reaches a whole step.
        error += minor;
        if (error >= major) {
            error -= major;
            address += minorstep;
            if (!horizontal) x += xstep;
        }
    }
}
