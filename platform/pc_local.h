// pc_local.h: internals shared by the files of the emulated PC.
#pragma once

#include "platform/host.h"

// Interrupt 10h: video BIOS (mode set) and VBE functions (adapter.cpp).
void ADAPTER_Interrupt10(HOST_Regs *regs);

// Interrupt 33h: the mouse driver (mouse_driver.cpp).
void MOUSEDRV_Interrupt(HOST_Regs *regs);

// Clears the text screen, as a mode set does (console.cpp).
void CONSOLE_Clear();
