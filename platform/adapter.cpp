// adapter.cpp: the emulated display adapter (placeholder until the video
// device lands: mode changes are passed on, display memory is not kept).
#include "platform/pc_local.h"

void ADAPTER_Interrupt10(HOST_Regs *regs) {
    if ((regs->eax & 0xFF00) == 0) BACKEND_ModeChanged((int)(regs->eax & 0xFF));
}

uint16_t HOST_TransferSegment() { return 0x9000; }

void HOST_ReadConventional(uint32_t, void *dest, size_t size) {
    auto *bytes = (unsigned char *)dest;
    for (size_t i = 0; i < size; i++) bytes[i] = 0;
}

uint32_t HOST_MapPhysical(uint32_t, uint32_t) { return 0xFFFFFFFFu; }

void HOST_WriteWords(uint32_t, const void *, uint32_t) {}

void HOST_OutPort(uint16_t, uint8_t) {}
