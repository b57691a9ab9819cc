// video.h: the video device, the frame buffer and its presentation.
//
// Everything draws into SCREENBUFFER in ordinary memory; VID_Display copies
// the whole buffer to the display in one pass, linearly or bank by bank
// through the 64 KB window at A0000h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "math/defs2d.h"

// VBE controller information (function 4F00h), 256 bytes as the adapter
// returns them; only the version and the OEM name pointer are read.
struct VbeInfoBlock {
    char VbeSignature[4];
    uint16_t VbeVersion; // major in the high byte: 0200h is 2.0
    uint16_t OemStringPtrOff;
    uint16_t OemStringPtrSeg;
    uint8_t Capabilities[4];
    uint16_t VideoModePtrOff;
    uint16_t VideoModePtrSeg;
    uint16_t TotalMemory; // in 64 KB units
    uint8_t Reserved[236];
};

// VBE mode information (function 4F01h), 256 bytes; only WinGranularity,
// the resolution and PhysBasePtr are read.
struct ModeInfoBlock {
    uint16_t ModeAttributes;
    uint8_t WinAAttributes;
    uint8_t WinBAttributes;
    uint16_t WinGranularity; // step of the window position, in KB
    uint16_t WinSize;
    uint16_t WinASegment;
    uint16_t WinBSegment;
    uint32_t WinFuncPtr;
    uint16_t BytesPerScanLine;
    uint16_t XResolution;
    uint16_t YResolution;
    uint8_t XCharSize, YCharSize, NumberOfPlanes, BitsPerPixel, NumberOfBanks;
    uint8_t MemoryModel, BankSize, NumberOfImagePages, Reserved1;
    uint8_t RedMaskSize, RedFieldPosition, GreenMaskSize, GreenFieldPosition;
    uint8_t BlueMaskSize, BlueFieldPosition, RsvdMaskSize, RsvdFieldPosition;
    uint8_t DirectColorModeInfo;
    uint32_t PhysBasePtr; // physical address of the linear frame buffer
    uint32_t OffScreenMemOffset;
    uint16_t OffScreenMemSize;
    uint8_t Reserved2[206];
};

static_assert(sizeof(VbeInfoBlock) == 256 && offsetof(VbeInfoBlock, VbeVersion) == 4 &&
                  offsetof(VbeInfoBlock, OemStringPtrOff) == 6 &&
                  offsetof(VbeInfoBlock, OemStringPtrSeg) == 8,
              "VbeInfoBlock layout");
static_assert(sizeof(ModeInfoBlock) == 256 && offsetof(ModeInfoBlock, WinGranularity) == 4 &&
                  offsetof(ModeInfoBlock, XResolution) == 18 &&
                  offsetof(ModeInfoBlock, YResolution) == 20 &&
                  offsetof(ModeInfoBlock, PhysBasePtr) == 40,
              "ModeInfoBlock layout");

// The frame buffer: MEMORYSIZE bytes of palette indexes, pixel (x, y) at
// y * MODEINFO.XResolution + x. Allocated by VID_Init, released by
// VID_Terminate.
extern uint8_t *SCREENBUFFER;

// The current mode; XResolution and YResolution are the frame's size.
extern ModeInfoBlock MODEINFO;

// Size of the frame buffer in bytes: XResolution * YResolution.
extern uint32_t MEMORYSIZE;

// Permission to present VBE modes through a linear frame buffer (1 at
// start); 0 before VID_Init makes them use bank switching.
extern uint16_t CANUSELFB;

// The drawing window: inclusive bounds, 16-bit unsigned. VID_Init sets the
// right and bottom edges to the screen's; the left and top stay where they
// are (0 at start).
extern uint16_t VIEW_LX, VIEW_LY, VIEW_RX, VIEW_RY;

// Prints the VBE version line and the key prompt, waits for a key and
// consumes it, then sets `mode` (13h, or a VBE mode of 100h and above) and
// allocates the frame buffer. Returns 1 on success, 0 when the mode is
// refused or cannot be presented (the display then stays as it was).
uint16_t VID_Init(int mode);

// Returns to text mode 3 and releases the frame buffer if there is one.
void VID_Terminate();

// Controller information (VBE 4F00h) into `info`.
void VID_GetVbeInfo(VbeInfoBlock *info);

// Mode information (VBE 4F01h) of `mode` into `info`.
void VID_GetModeInfo(int mode, ModeInfoBlock *info);

// Switches the display to `mode`: BIOS for modes up to 255, VBE above.
void VID_SetMode(int mode);

// Copies MEMORYSIZE bytes laid out like SCREENBUFFER to display memory.
void VID_PutBuffer(const uint8_t *buffer);

// Presents the frame: VID_PutBuffer(SCREENBUFFER).
void VID_Display();

// Whether VID_PutRows can present a frame in parts: where frames go to the
// display in one linear copy and a row is a whole number of words.
bool VID_PresentsInParts();

// Copies rows Top to Bottom of `buffer` (laid out like SCREENBUFFER) to the
// display, as VID_PutBuffer copies them: presented in parts that together
// hold every row, a frame reaches the display as VID_PutBuffer takes it.
// Several threads may present rows of their own at once. Only where
// VID_PresentsInParts.
void VID_PutRows(const uint8_t *buffer, uint32_t Top, uint32_t Bottom);

// Fills the frame buffer with colour index 0.
void VID_ClearScreen();

// Loads all 256 DAC entries from `palette`: 768 bytes of red, green and
// blue, 0 to 63 each.
void VID_SetPalette(const uint8_t *palette);

// ---------------------------------------------------------------------------
// Drawing in the frame buffer (draw.cpp), one colour index (the low 8 bits
// of the colour argument) at a time. VID_Init must have run.

// Sets the drawing window to the low 16 bits of the arguments; a right or
// bottom bound off the screen becomes the screen's last column or row. The
// window clips VID_HLine, VID_VLine and VID_Rectangle only.
void VID_SetView(int leftx, int lefty, int rightx, int righty);

// Writes pixel (x, y), x and y taken as 16-bit unsigned; a pixel off the
// screen is dropped. The window plays no part.
void VID_PutPixel(int x, int y, int c);

// Draws row y from x1 right to x2 (nothing when x1 > x2 after clipping),
// clipped to the window. Coordinates are taken as 16-bit signed.
void VID_HLine(int x1, int x2, int y, int Color);

// Draws column x from y1 down to y2, clipped to the window like VID_HLine.
void VID_VLine(int y1, int y2, int x, int Color);

// Draws the outline of the rectangle with corners (x1, y1), (x2, y2): top,
// right, bottom and left side, each clipped to the window by itself.
void VID_Rectangle(int x1, int y1, int x2, int y2, int Color);

// Draws the line from p1 to p2 on rows of 320 bytes whatever the mode, with
// an error term that starts at 0 (the minor coordinate steps late). Not
// clipped to the window; pixels off the 320-pixel rows or outside the frame
// buffer are dropped.
void VID_Line(_2D p1, _2D p2, int color);
