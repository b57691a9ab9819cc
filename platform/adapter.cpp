// adapter.cpp: the emulated display adapter and the memory around it.
//
// A VBE 2.0 adapter with 4 MB of display memory: BIOS modes 3 (text) and
// 13h, five 8-bit VBE modes (up to 1280x1024, which takes 1.25 MB), window A at A0000h moved by 4F05h in units of
// the mode's granularity, a linear frame buffer reached through the DPMI
// physical mapping, and the DAC behind ports 3C8h/3C9h. Conventional memory
// holds the extender's transfer buffer and the adapter's ROM (OEM name and
// mode list), which VBE 4F00h points into.
#include "platform/pc_local.h"

#include <cstring>
#include <mutex>

namespace {
const uint32_t DisplayBytes = 4u << 20;
const uint32_t ConventionalBytes = 1u << 20;
const uint32_t WindowBase = 0xA0000, WindowBytes = 0x10000;
const uint32_t LfbPhysical = 0xE0000000u; // the adapter's aperture: LfbPhysical up to 4 GB
const uint32_t LfbLinear = 0x40000000u;   // where DPMI 0800h maps the aperture
const uint16_t TransferSegment = 0x9000;
const uint16_t RomSegment = 0xC000, RomOemName = 0x0100, RomModeList = 0x0140;
const char OemName[] = "flyarnd emulated VBE adapter";
const int LogMax = 64;

struct VbeMode {
    uint16_t Number, Width, Height;
};
const VbeMode VbeModes[] = {{0x100, 640, 400},
                            {0x101, 640, 480},
                            {0x103, 800, 600},
                            {0x105, 1024, 768},
                            {0x107, 1280, 1024}};

struct Adapter {
    bool Ready = false;
    HOST_TestAdapter Config;
    int Mode = 3;
    bool Linear = false;
    int Width = 0, Height = 0;
    uint16_t Window = 0; // window A position in granularity units
    uint8_t DacIndex = 0;
    int DacComponent = 0;
    bool DisplayChanged = false, DacChanged = false;
    int Writes = 0;
    HOST_TestWrite Log[LogMax];
};
Adapter State;
uint8_t Display[DisplayBytes];
uint8_t Dac[768];
uint8_t Conventional[ConventionalBytes];
} // namespace

// ---------------------------------------------------------------------------
// Power-on state

static void Put16(uint32_t linear, uint16_t value) {
    Conventional[linear] = (uint8_t)value;
    Conventional[linear + 1] = (uint8_t)(value >> 8);
}

static void Put32(uint32_t linear, uint32_t value) {
    Put16(linear, (uint16_t)value);
    Put16(linear + 2, (uint16_t)(value >> 16));
}

static void LoadRom() {
    uint32_t rom = (uint32_t)RomSegment * 16;
    std::memcpy(&Conventional[rom + RomOemName], OemName, sizeof OemName);
    uint32_t list = rom + RomModeList;
    for (const VbeMode &m : VbeModes) {
        Put16(list, m.Number);
        list += 2;
    }
    Put16(list, 0xFFFF);
}

// The palette a mode set loads: the 16 text colours, then a grey ramp.
static void LoadDefaultDac() {
    for (int i = 0; i < 16; i++) {
        int bright = (i & 8) ? 21 : 0;
        Dac[i * 3 + 0] = (uint8_t)(((i & 4) ? 42 : 0) + bright);
        Dac[i * 3 + 1] = (uint8_t)(((i & 2) ? 42 : 0) + bright);
        Dac[i * 3 + 2] = (uint8_t)(((i & 1) ? 42 : 0) + bright);
    }
    Dac[6 * 3 + 1] = 21; // brown, as the text palette has it
    for (int i = 16; i < 256; i++) {
        uint8_t grey = (uint8_t)((i - 16) * 63 / 239);
        Dac[i * 3 + 0] = Dac[i * 3 + 1] = Dac[i * 3 + 2] = grey;
    }
    State.DacChanged = true;
}

void HOST_TestResetAdapter(const HOST_TestAdapter &config) {
    State = Adapter();
    State.Ready = true;
    State.Config = config;
    std::memset(Display, 0, sizeof Display);
    std::memset(Conventional, 0, sizeof Conventional);
    LoadRom();
    LoadDefaultDac();
    State.DacChanged = false;
}

static void Ready() {
    if (!State.Ready) HOST_TestResetAdapter(HOST_TestAdapter());
}

// ---------------------------------------------------------------------------
// Interrupt 10h

// Replaces the low 16 bits of a register.
static void SetLow16(uint32_t &reg, uint32_t value) {
    reg = (reg & 0xFFFF0000u) | (value & 0xFFFFu);
}

static const VbeMode *FindVbeMode(uint32_t number) {
    for (const VbeMode &m : VbeModes)
        if (m.Number == number) return &m;
    return nullptr;
}

// The resolution of a VBE mode, or the one a test put in its place.
static void ModeSize(const VbeMode &m, uint16_t &width, uint16_t &height) {
    width = m.Width;
    height = m.Height;
    if (State.Config.Width && State.Config.Height) {
        width = State.Config.Width;
        height = State.Config.Height;
    }
}

static bool HasLinearBuffer() {
    return State.Config.Version >= 0x0200;
}

static void SwitchMode(int mode, bool linear, int width, int height, bool keepMemory) {
    State.Mode = mode;
    State.Linear = linear;
    State.Width = width;
    State.Height = height;
    State.Window = 0;
    if (!keepMemory) std::memset(Display, 0, sizeof Display);
    if (!keepMemory) CONSOLE_Clear();
    if (mode != 3) LoadDefaultDac();
    BACKEND_ModeChanged(mode);
}

// Sets a BIOS mode: 3 and 13h exist; other numbers leave the mode as it is.
// Returns false for those.
static bool SetBiosMode(uint32_t number, bool keepMemory) {
    if (number == 3)
        SwitchMode(3, false, 0, 0, keepMemory);
    else if (number == 0x13)
        SwitchMode(0x13, false, 320, 200, keepMemory);
    else
        return false;
    return true;
}

static void VbeControllerInfo(uint32_t buffer) {
    std::memset(&Conventional[buffer], 0, 256);
    std::memcpy(&Conventional[buffer], "VESA", 4);
    Put16(buffer + 4, State.Config.Version);
    Put16(buffer + 6, RomOemName);
    Put16(buffer + 8, RomSegment);
    Put16(buffer + 14, RomModeList);
    Put16(buffer + 16, RomSegment);
    Put16(buffer + 18, (uint16_t)(DisplayBytes >> 16));
}

// Fills the mode information block; false (block zeroed) for an unknown mode.
static bool VbeModeInfo(uint32_t number, uint32_t block) {
    std::memset(&Conventional[block], 0, 256);
    const VbeMode *m = FindVbeMode(number);
    if (!m) return false;
    uint16_t width, height;
    ModeSize(*m, width, height);
    bool lfb = HasLinearBuffer();
    Put16(block + 0, lfb ? 0x9B : 0x1B); // supported, colour graphics (+ linear buffer)
    Conventional[block + 2] = 7;         // window A: exists, readable, writable
    Put16(block + 4, State.Config.Granularity);
    Put16(block + 6, 64);
    Put16(block + 8, 0xA000);
    Put16(block + 16, width);
    Put16(block + 18, width);
    Put16(block + 20, height);
    Conventional[block + 22] = 8;
    Conventional[block + 23] = 16;
    Conventional[block + 24] = 1; // planes
    Conventional[block + 25] = 8; // bits per pixel
    Conventional[block + 26] = 1; // banks
    Conventional[block + 27] = 4; // packed pixel
    Conventional[block + 30] = 1;
    if (lfb) Put32(block + 40, LfbPhysical);
    return true;
}

static bool VbeSetMode(uint32_t bx) {
    uint32_t number = bx & 0x1FF;
    bool linear = (bx & 0x4000) != 0, keep = (bx & 0x8000) != 0;
    if (number < 0x100) return !linear && SetBiosMode(number, keep);
    const VbeMode *m = FindVbeMode(number);
    if (!m || (linear && !HasLinearBuffer())) return false;
    uint16_t width, height;
    ModeSize(*m, width, height);
    SwitchMode((int)number, linear, width, height, keep);
    return true;
}

// 4F05h, window A only: BH 0 sets the position from DX, BH 1 returns it in DX.
static bool VbeWindow(HOST_Regs *regs) {
    if ((regs->ebx & 0xFF) != 0 || State.Mode < 0x100) return false;
    if ((regs->ebx & 0xFF00) == 0x0100) {
        SetLow16(regs->edx, State.Window);
        return true;
    }
    uint32_t position = regs->edx & 0xFFFF;
    if (position * State.Config.Granularity * 1024u >= DisplayBytes) return false;
    State.Window = (uint16_t)position;
    return true;
}

static uint32_t RealModeAddress(uint16_t segment, uint32_t offset) {
    return (uint32_t)segment * 16 + (offset & 0xFFFF);
}

static void VbeFunction(HOST_Regs *regs) {
    uint32_t buffer = RealModeAddress(regs->es, regs->edi);
    bool ok = false;
    switch (regs->eax & 0xFF) {
    case 0x00:
        if (buffer + 256 <= ConventionalBytes) VbeControllerInfo(buffer), ok = true;
        break;
    case 0x01:
        if (buffer + 256 <= ConventionalBytes) ok = VbeModeInfo(regs->ecx & 0xFFFF, buffer);
        break;
    case 0x02:
        ok = VbeSetMode(regs->ebx & 0xFFFF);
        break;
    case 0x05:
        ok = VbeWindow(regs);
        break;
    default:
        break;
    }
    SetLow16(regs->eax, ok ? 0x004F : 0x014F);
}

void ADAPTER_Interrupt10(HOST_Regs *regs) {
    Ready();
    uint32_t ax = regs->eax & 0xFFFF;
    if ((ax & 0xFF00) == 0x4F00)
        VbeFunction(regs);
    else if ((ax & 0xFF00) == 0)
        SetBiosMode(ax & 0x7F, (ax & 0x80) != 0);
}

// ---------------------------------------------------------------------------
// The extender's services

uint16_t HOST_TransferSegment() {
    return TransferSegment;
}

void HOST_ReadConventional(uint32_t linear, void *dest, size_t size) {
    Ready();
    auto *bytes = (uint8_t *)dest;
    for (size_t i = 0; i < size; i++) {
        uint64_t at = (uint64_t)linear + i;
        bytes[i] = at < ConventionalBytes ? Conventional[at] : 0;
    }
}

uint32_t HOST_MapPhysical(uint32_t physical, uint32_t size) {
    Ready();
    if (State.Config.MapFails || physical < LfbPhysical) return 0xFFFFFFFFu;
    if ((uint64_t)physical + size > 0x100000000ull) return 0xFFFFFFFFu;
    return LfbLinear + (physical - LfbPhysical);
}

// The run of display memory that linear address `linear` reaches in the
// present mode: its offset, and how many bytes from there stay inside the
// same region (the window in mode 13h and in banked VBE modes, the mapped
// aperture in VBE modes set with the linear request). False when the
// address reaches no display memory.
static bool DisplayRun(uint32_t linear, uint64_t &offset, uint64_t &length) {
    if (linear >= WindowBase && linear < WindowBase + WindowBytes) {
        bool banked = State.Mode >= 0x100 && !State.Linear;
        if (State.Mode != 0x13 && !banked) return false;
        uint64_t window = banked ? (uint64_t)State.Window * State.Config.Granularity * 1024 : 0;
        offset = window + (linear - WindowBase);
        length = WindowBase + WindowBytes - linear;
        return true;
    }
    if (!State.Linear || linear < LfbLinear) return false;
    offset = linear - LfbLinear;
    length = 0x100000000ull - linear;
    return true;
}

// The log and the changed mark, which the threads that present a frame in
// parts share.
static std::mutex WriteLock;

static void LogWrite(uint32_t linear, uint32_t words) {
    std::lock_guard<std::mutex> hold(WriteLock);
    if (State.Writes < LogMax) State.Log[State.Writes] = {linear, words, State.Window};
    if (State.Writes < 0x7FFFFFFF) State.Writes++;
}

void HOST_WriteWords(uint32_t linear, const void *source, uint32_t words) {
    Ready();
    LogWrite(linear, words);
    const auto *bytes = (const uint8_t *)source;
    uint64_t address = linear, left = (uint64_t)words * 4;
    bool changed = false;
    while (left > 0 && address <= 0xFFFFFFFFu) {
        uint64_t offset, length;
        if (!DisplayRun((uint32_t)address, offset, length)) {
            // Nothing there: skip to the next region that may hold memory.
            uint64_t next = address < WindowBase  ? WindowBase
                            : address < LfbLinear ? LfbLinear
                                                  : 0x100000000ull;
            if (next - address >= left) break;
            bytes += next - address;
            left -= next - address;
            address = next;
            continue;
        }
        uint64_t n = length < left ? length : left;
        if (offset < DisplayBytes) {
            uint64_t kept = DisplayBytes - offset < n ? DisplayBytes - offset : n;
            std::memcpy(&Display[offset], bytes, kept);
            changed = true;
        }
        bytes += n;
        left -= n;
        address += n;
    }
    if (!changed) return;
    std::lock_guard<std::mutex> hold(WriteLock);
    State.DisplayChanged = true;
}

// The DAC: 3C8h sets the entry written next, 3C9h takes red, green and blue
// in turn (6 bits each) and then moves to the next entry.
void HOST_OutPort(uint16_t port, uint8_t value) {
    Ready();
    if (port == 0x3C8) {
        State.DacIndex = value;
        State.DacComponent = 0;
    } else if (port == 0x3C9) {
        Dac[State.DacIndex * 3 + State.DacComponent] = value & 63;
        State.DacChanged = true;
        if (++State.DacComponent == 3) {
            State.DacComponent = 0;
            State.DacIndex++;
        }
    }
}

// ---------------------------------------------------------------------------
// What the backends and tests read back

void HOST_GetDisplay(HOST_Display *display) {
    Ready();
    display->Mode = State.Mode;
    display->Linear = State.Linear;
    display->Width = State.Width;
    display->Height = State.Height;
    // A mode larger than display memory shows only the rows it holds.
    if (State.Width > 0 && (uint64_t)State.Width * State.Height > DisplayBytes)
        display->Height = (int)(DisplayBytes / (uint32_t)State.Width);
    display->Memory = Display;
    display->MemorySize = DisplayBytes;
    display->Dac = Dac;
}

bool HOST_TakeDisplayChanged() {
    bool changed = State.DisplayChanged;
    State.DisplayChanged = false;
    return changed;
}

bool HOST_TakeDacChanged() {
    bool changed = State.DacChanged;
    State.DacChanged = false;
    return changed;
}

int HOST_TestWriteLog(HOST_TestWrite *log, int max) {
    int n = State.Writes < LogMax ? State.Writes : LogMax;
    for (int i = 0; i < n && i < max; i++) log[i] = State.Log[i];
    return State.Writes;
}

void HOST_TestFillDisplay(uint8_t value) {
    Ready();
    std::memset(Display, value, sizeof Display);
}
