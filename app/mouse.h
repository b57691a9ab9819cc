// mouse.h: the mouse, through the mouse driver's interrupt 33h.
#pragma once

// Resets the mouse driver; its answer is not examined.
void MOUSE_Init();

// Pointer position in the driver's coordinates and the buttons held
// (bit 0 left, bit 1 right, bit 2 middle).
void MOUSE_Get(short *MouseX, short *MouseY, short *MouseB);

// Turns on the driver's wheel extension: MOUSE_Get's buttons then carry the
// wheel's notches since the previous MOUSE_Get in bits 8 to 15 (a signed
// byte, negative away from the user).
void MOUSE_EnableWheel();

// Motion in mickeys since the previous call: x positive to the right, y
// positive toward the user. The driver counts afresh from each call.
void MOUSE_Relative(short *MouseX, short *MouseY);
