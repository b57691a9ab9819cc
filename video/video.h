// video.h: the video device and the frame buffer.
#pragma once

// Fills the frame buffer with colour index 0.
void VID_ClearScreen();

// Copies the frame buffer to the display.
void VID_Display();
