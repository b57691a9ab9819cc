// headless_display.cpp: frame capture of the headless backend (placeholder
// until the emulated display memory lands).
#include "platform/headless/headless.h"

void HEADLESS_ShowDisplay() {}
