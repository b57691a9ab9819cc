// video.h: the video device, the frame buffer and its presentation.
//
// Everything draws into SCREENBUFFER in ordinary memory; VID_Display copies
// the whole buffer to the display in one pass, linearly or bank by bank
// through the 64 KB window at A0000h.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Fills the frame buffer with colour index 0.
void VID_ClearScreen();

// Loads all 256 DAC entries from `palette`: 768 bytes of red, green and
// blue, 0 to 63 each.
void VID_SetPalette(const uint8_t *palette);
