// mouse.cpp: the three mouse driver calls; only AX is set, only the low 16
// bits of each result register are taken.
#include "app/mouse.h"

#include "platform/host.h"

static HOST_Regs MouseCall(int function) {
    HOST_Regs regs = {};
    regs.eax = (uint32_t)function;
    HOST_RealModeInt(0x33, &regs);
    return regs;
}

static short Low16(uint32_t reg) {
    return (short)(uint16_t)reg;
}

void MOUSE_Init() {
    MouseCall(0x00);
}

void MOUSE_EnableWheel() {
    MouseCall(0x11);
}

void MOUSE_Get(short *MouseX, short *MouseY, short *MouseB) {
    HOST_Regs regs = MouseCall(0x03);
    *MouseX = Low16(regs.ecx);
    *MouseY = Low16(regs.edx);
    *MouseB = Low16(regs.ebx);
}

void MOUSE_Relative(short *MouseX, short *MouseY) {
    HOST_Regs regs = MouseCall(0x0B);
    *MouseX = Low16(regs.ecx);
    *MouseY = Low16(regs.edx);
}
