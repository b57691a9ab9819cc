// video.cpp: the video device: start-up dialogue, mode set, frame buffer,
// presentation and palette, all through the host's BIOS, VBE, DPMI and
// port services.
#include "video/video.h"

#include "math/arith.h"
#include "platform/host.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

uint8_t *SCREENBUFFER = nullptr;
ModeInfoBlock MODEINFO;
uint32_t MEMORYSIZE = 0;
uint16_t CANUSELFB = 1;
uint16_t VIEW_LX = 0, VIEW_LY = 0, VIEW_RX = 0, VIEW_RY = 0;

// How frames reach the display: one linear copy to LINEARFRAMEBUFFER, or
// NUMBANKS full banks and one of LASTSIZE bytes through the window.
static uint16_t USELFB = 0;
static uint32_t LINEARFRAMEBUFFER = 0;
static uint32_t NUMBANKS = 0;
static uint32_t LASTSIZE = 0;

static const uint32_t VgaWindow = 0xA0000;
static const uint32_t BankBytes = 65536;

// ---------------------------------------------------------------------------
// Platform services

// The adapter's blocks are little-endian, as a PC's memory is: on a
// big-endian host their 16- and 32-bit fields are turned to the host's order
// once read.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
static void VidHostOrder(uint16_t &v) {
    v = __builtin_bswap16(v);
}
static void VidHostOrder(uint32_t &v) {
    v = __builtin_bswap32(v);
}
#else
static void VidHostOrder(uint16_t &) {}
static void VidHostOrder(uint32_t &) {}
#endif

static void VidHostOrder(VbeInfoBlock *b) {
    for (uint16_t *f : {&b->VbeVersion, &b->OemStringPtrOff, &b->OemStringPtrSeg,
                        &b->VideoModePtrOff, &b->VideoModePtrSeg, &b->TotalMemory})
        VidHostOrder(*f);
}

static void VidHostOrder(ModeInfoBlock *m) {
    for (uint16_t *f :
         {&m->ModeAttributes, &m->WinGranularity, &m->WinSize, &m->WinASegment, &m->WinBSegment,
          &m->BytesPerScanLine, &m->XResolution, &m->YResolution, &m->OffScreenMemSize})
        VidHostOrder(*f);
    for (uint32_t *f : {&m->WinFuncPtr, &m->PhysBasePtr, &m->OffScreenMemOffset}) VidHostOrder(*f);
}

void VID_GetVbeInfo(VbeInfoBlock *info) {
    HOST_Regs regs = {};
    regs.eax = 0x4F00;
    regs.es = HOST_TransferSegment();
    regs.edi = 0;
    HOST_RealModeInt(0x10, &regs);
    HOST_ReadConventional((uint32_t)regs.es * 16, info, sizeof *info);
    VidHostOrder(info);
}

void VID_GetModeInfo(int mode, ModeInfoBlock *info) {
    HOST_Regs regs = {};
    regs.eax = 0x4F01;
    regs.ecx = (uint32_t)mode & 0xFFFF;
    regs.es = HOST_TransferSegment();
    regs.edi = 0;
    HOST_RealModeInt(0x10, &regs);
    HOST_ReadConventional((uint32_t)regs.es * 16, info, sizeof *info);
    VidHostOrder(info);
}

void VID_SetMode(int mode) {
    HOST_Regs regs = {};
    uint32_t number = (uint32_t)mode & 0xFFFF;
    if (number <= 255) {
        regs.eax = number; // AH 0: set video mode
    } else {
        regs.eax = 0x4F02;
        regs.ebx = number + (USELFB == 1 ? 0x4000 : 0);
    }
    HOST_RealModeInt(0x10, &regs);
}

// Moves window A to `position` (in units of the mode's granularity).
static void SetWindow(uint16_t position) {
    HOST_Regs regs = {};
    regs.eax = 0x4F05;
    regs.ebx = 0; // BH 0: set; BL 0: window A
    regs.edx = position;
    HOST_RealModeInt(0x10, &regs);
}

void VID_PutBuffer(const uint8_t *buffer) {
    if (USELFB == 1) {
        HOST_WriteWords(LINEARFRAMEBUFFER, buffer, MEMORYSIZE / 4);
        return;
    }
    uint16_t position = 0;
    uint16_t step = (uint16_t)ARITH_Div(64, MODEINFO.WinGranularity);
    // An 8-bit bank counter, as the device has it; VID_Init refuses modes
    // with more full banks than it can count.
    for (uint8_t k = 0; k < NUMBANKS; k++) {
        SetWindow(position);
        HOST_WriteWords(VgaWindow, buffer + (uint32_t)k * BankBytes, BankBytes / 4);
        position = (uint16_t)(position + step);
    }
    SetWindow(position);
    HOST_WriteWords(VgaWindow, buffer + NUMBANKS * BankBytes, LASTSIZE / 4);
}

void VID_Display() {
    VID_PutBuffer(SCREENBUFFER);
}

bool VID_PresentsInParts() {
    return USELFB == 1 && MODEINFO.XResolution % 4 == 0;
}

void VID_PutRows(const uint8_t *buffer, uint32_t Top, uint32_t Bottom) {
    uint64_t width = MODEINFO.XResolution;
    uint64_t from = Top * width, to = std::min<uint64_t>((Bottom + 1ull) * width, MEMORYSIZE);
    to &= ~(uint64_t)3; // VID_PutBuffer's whole words
    if (from >= to) return;
    HOST_WriteWords(LINEARFRAMEBUFFER + (uint32_t)from, buffer + from, (uint32_t)((to - from) / 4));
}

void VID_ClearScreen() {
    std::memset(SCREENBUFFER, 0, MEMORYSIZE);
}

void VID_SetPalette(const uint8_t *palette) {
    HOST_OutPort(0x3C8, 0);
    for (int i = 0; i < 768; i++) HOST_OutPort(0x3C9, palette[i]);
}

// ---------------------------------------------------------------------------
// Start and end

// One line on standard error naming the mode and why it cannot be used;
// returns 0 for VID_Init to pass on.
__attribute__((format(printf, 2, 3))) static uint16_t Refuse(uint32_t mode, const char *format,
                                                             ...) {
    char what[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    std::fflush(stdout);
    std::fprintf(stderr, "%s: video mode %Xh: %s\n", program_invocation_short_name, mode, what);
    return 0;
}

static void WaitForKey() {
    while (!HOST_KeyWaiting()) {
    }
    HOST_ReadKey();
}

// Prepares a VBE mode: its information, its size and how it is presented.
// Returns 0 when it cannot be presented.
static uint16_t PrepareVbeMode(uint32_t mode, const VbeInfoBlock &vbe) {
    VID_GetModeInfo((int)mode, &MODEINFO);
    MEMORYSIZE = (uint32_t)MODEINFO.XResolution * MODEINFO.YResolution;
    if (MEMORYSIZE == 0)
        return Refuse(mode, "the mode information gives a resolution of %ux%u",
                      MODEINFO.XResolution, MODEINFO.YResolution);
    if (vbe.VbeVersion < 0x0200) USELFB = 0;
    if (USELFB == 1) {
        LINEARFRAMEBUFFER = HOST_MapPhysical(MODEINFO.PhysBasePtr, MEMORYSIZE);
        if (LINEARFRAMEBUFFER == 0xFFFFFFFFu)
            return Refuse(mode, "the linear frame buffer at %Xh cannot be mapped",
                          MODEINFO.PhysBasePtr);
        return 1;
    }
    NUMBANKS = MEMORYSIZE / BankBytes;
    LASTSIZE = MEMORYSIZE % BankBytes;
    if (LASTSIZE == 0) {
        NUMBANKS = NUMBANKS - 1;
        LASTSIZE = BankBytes;
    }
    // The window steps by 64 / granularity units per bank, which is exact
    // only for a granularity that divides 64 KB.
    uint16_t granularity = MODEINFO.WinGranularity;
    if (granularity == 0 || granularity > 64 || 64 % granularity != 0)
        return Refuse(mode, "window granularity of %u KB, not one that divides 64 KB", granularity);
    if (NUMBANKS > 255)
        return Refuse(mode, "%ux%u needs %u banks, more than 256", MODEINFO.XResolution,
                      MODEINFO.YResolution, NUMBANKS + 1);
    return 1;
}

uint16_t VID_Init(int mode) {
    static VbeInfoBlock VBEINFO;
    uint32_t number = (uint32_t)mode & 0xFFFF;
    USELFB = CANUSELFB;
    VID_GetVbeInfo(&VBEINFO);
    // The OEM name is cut at 256 bytes when it has no terminating zero.
    char name[257];
    HOST_ReadConventional((uint32_t)VBEINFO.OemStringPtrSeg * 16 + VBEINFO.OemStringPtrOff, name,
                          256);
    name[256] = '\0';
    HOST_Print("VESA driver version %i.%i installed (%s)\n", VBEINFO.VbeVersion >> 8,
               VBEINFO.VbeVersion & 0xFF, name);
    HOST_Print("Press any key to launch the application...\n");
    std::fflush(stdout);
    WaitForKey();

    if (number > 255) {
        if (!PrepareVbeMode(number, VBEINFO)) return 0;
    } else if (number == 0x13) {
        MODEINFO.XResolution = 320;
        MODEINFO.YResolution = 200;
        MEMORYSIZE = 64000;
        LINEARFRAMEBUFFER = VgaWindow;
        USELFB = 1;
    } else {
        return 0;
    }
    // Allocated before the mode switch so that a failure leaves the display
    // in text mode.
    SCREENBUFFER = (uint8_t *)std::malloc(MEMORYSIZE);
    if (!SCREENBUFFER) return Refuse(number, "no memory for the %u-byte frame buffer", MEMORYSIZE);
    VID_SetMode((int)number);
    VIEW_RX = (uint16_t)(MODEINFO.XResolution - 1);
    VIEW_RY = (uint16_t)(MODEINFO.YResolution - 1);
    return 1;
}

void VID_Terminate() {
    VID_SetMode(3);
    std::free(SCREENBUFFER);
    SCREENBUFFER = nullptr;
}
