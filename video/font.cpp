// font.cpp: text in the frame buffer, in the glyphs of platform/glyphs.h.
#include "video/font.h"

#include <cstring>

#include "video/video.h"

// The pixels of one glyph, each with VID_PutPixel, which drops the ones
// off the screen (as 16-bit unsigned coordinates, so negative ones too).
static void DrawGlyph(int x, int y, int c, int Color) {
    const uint8_t *rows = FONT_Glyph(c);
    for (int row = 0; row < FONT_GlyphHeight; row++)
        for (int col = 0; col < FONT_GlyphWidth; col++)
            if (rows[row] & (1 << (FONT_GlyphWidth - 1 - col))) VID_PutPixel(x + col, y + row, Color);
}

int FONT_Draw(int x, int y, const char *text, int Color) {
    int left = x;
    for (const char *p = text; *p; p++) {
        if (*p == '\n') {
            x = left;
            y += FONT_CellHeight;
            continue;
        }
        if (*p != ' ') DrawGlyph(x, y, (unsigned char)*p, Color);
        x += FONT_CellWidth;
    }
    return x;
}

int FONT_Width(const char *text) {
    int longest = 0, length = 0;
    for (const char *p = text;; p++) {
        if (*p == '\n' || *p == '\0') {
            if (length > longest) longest = length;
            length = 0;
            if (!*p) break;
            continue;
        }
        length++;
    }
    return longest ? longest * FONT_CellWidth - 1 : 0;
}
