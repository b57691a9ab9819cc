// interrupts.cpp: routes simulated real-mode interrupts to the emulated devices.
#include "platform/pc_local.h"

void HOST_RealModeInt(int intno, HOST_Regs *regs) {
    switch (intno) {
    case 0x10:
        ADAPTER_Interrupt10(regs);
        break;
    case 0x33:
        MOUSEDRV_Interrupt(regs);
        break;
    default:
        break;
    }
}
