// glyphs.h: the glyphs of the engine's bitmap font, printable ASCII in 5x7
// pixels: the emulated display's text screen and the frame buffer's text
// (video/font.h) are drawn in them.
#pragma once

#include <cstdint>

// A glyph is FONT_GlyphWidth x FONT_GlyphHeight pixels.
const int FONT_GlyphWidth = 5, FONT_GlyphHeight = 7;

// The rows of character c's glyph, top first, bit 4 the leftmost pixel.
// Characters outside 32..126 give the glyph of '?'.
const uint8_t *FONT_Glyph(int c);
