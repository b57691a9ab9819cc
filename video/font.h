// font.h: the engine's bitmap font: printable ASCII in 5x7 glyphs, drawn
// into the frame buffer with the drawing primitives (text for overlays).
#pragma once

#include "platform/glyphs.h"

// Text is set in cells one pixel wider and taller than the glyphs, so that
// glyphs never touch.
const int FONT_CellWidth = 6, FONT_CellHeight = 8;

// Draws `text` with its first cell's top-left corner at (x, y), one cell a
// character, in colour `Color`; a pixel off the frame buffer is dropped.
// '\n' starts a new line below x. Returns the x after the last character.
int FONT_Draw(int x, int y, const char *text, int Color);

// Width in pixels of the longest line of `text` (cells, less the last gap).
int FONT_Width(const char *text);
