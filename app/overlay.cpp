// overlay.cpp: the explorer's overlays, panels of darkened picture with
// text of the engine's font, drawn with the drawing primitives.
#include "app/overlay.h"

#include <cstdio>
#include <cstring>

#include "app/sky.h"
#include "render/mapping.h"
#include "video/font.h"
#include "video/video.h"

namespace {
const int Margin = 4;     // pixels between a panel's edge and its text
const int PanelLight = 7; // the light level a panel darkens the picture to

const char *const HelpText = "W S, Up Down     forward, back\n"
                             "A D, Left Right  sideways\n"
                             "R F, PgUp PgDn   up, down\n"
                             "Shift            four times as fast\n"
                             "+ -, wheel       speed\n"
                             "mouse            look; buttons fly\n"
                             "Tab, F2          status line\n"
                             "P, Pause         pause\n"
                             "Home             back to the start\n"
                             "Esc, q           end the flight\n"
                             "F1               this help";

struct Colours {
    int Text, Heading, Edge;
};

// The colours are palette indexes searched afresh on each call, so they follow whatever palette
// TEXTURESPAL holds at that moment.
Colours PanelColours() {
    return {SKY_Nearest(TEXTURESPAL, 63, 63, 63), SKY_Nearest(TEXTURESPAL, 63, 54, 16),
            SKY_Nearest(TEXTURESPAL, 40, 40, 40)};
}

// Darkens the rectangle through the light table (clipped to the screen),
// then outlines it.
void Panel(int x1, int y1, int x2, int y2, int edge) {
    int width = MODEINFO.XResolution, rows = MODEINFO.YResolution;
    // Both far edges are inclusive. The clipping keeps the writes inside SCREENBUFFER when a panel
    // is larger than the screen or starts at a negative corner.
    for (int y = y1 < 0 ? 0 : y1; y <= y2 && y < rows; y++)
        for (int x = x1 < 0 ? 0 : x1; x <= x2 && x < width; x++) {
            uint8_t &pixel = SCREENBUFFER[(size_t)y * width + x];
            // The old pixel picks the entry in the light table's row, so the picture still shows
            // through; panels that overlap darken it twice.
            pixel = LightTable[PanelLight][pixel];
        }
    VID_Rectangle(x1, y1, x2, y2, edge);
}

// A panel around `text` with its top-left corner at (x, y).
void TextPanel(int x, int y, const char *text, int colour, int edge) {
    // One more than the newlines, so a text that ended in a newline would get an empty last line.
    int lines = 1;
    for (const char *p = text; *p; p++) lines += *p == '\n';
    Panel(x, y, x + FONT_Width(text) + 2 * Margin, y + lines * FONT_CellHeight + 2 * Margin - 2,
          edge);
    // Drawn after the panel, which would otherwise darken the text too.
    FONT_Draw(x + Margin, y + Margin, text, colour);
}

void Centred(const char *text, int y, int colour, int edge) {
    // TextPanel adds Margin back, so the text itself is centred: 100 pixels of text on a 320 wide
    // screen give x = 106 and text from 110.
    int x = (MODEINFO.XResolution - FONT_Width(text)) / 2 - Margin;
    TextPanel(x, y, text, colour, edge);
}
} // namespace

void OVERLAY_StatusText(const Explorer_t *Explorer, const View_t *View, char *Text, int Size) {
    char view[160];
    EXPLORE_ViewText(View, view, sizeof view);
    // The newline makes the status panel two lines high; text beyond Size, which counts the
    // closing zero, is cut off.
    std::snprintf(Text, (size_t)Size, "%.1f fps  speed %.0f%s\n%s", Explorer->Rate,
                  (double)Explorer->Speed, Explorer->Paused ? "  paused" : "", view);
}

// Must run after the world is drawn, since the panels darken pixels already in the frame. The
// status can join the help or the pause notice, but of help, pause and hint the first that applies
// wins.
void OVERLAY_Draw(const Explorer_t *Explorer, const View_t *View) {
    Colours c = PanelColours();
    int rows = MODEINFO.YResolution;
    if (Explorer->Status) {
        char status[256];
        OVERLAY_StatusText(Explorer, View, status, sizeof status);
        TextPanel(0, 0, status, c.Text, c.Edge);
    }
    if (Explorer->Help) {
        // This height only places the panel; TextPanel counts the lines again for its size.
        int lines = 12, height = lines * FONT_CellHeight + 2 * Margin;
        int y = (rows - height) / 2;
        // The heading's panel ends at y - 2, which leaves one row of picture above the help.
        Centred("The explorer's keys", y - FONT_CellHeight - 2 * Margin, c.Heading, c.Edge);
        Centred(HelpText, y, c.Text, c.Edge);
    } else if (Explorer->Paused) {
        Centred("Paused: P goes on", rows / 2 - FONT_CellHeight, c.Heading, c.Edge);
    } else if (Explorer->Flown < OVERLAY_HintSeconds && !Explorer->Status) {
        Centred("F1: the keys   q: end", rows - FONT_CellHeight - 2 * Margin - 2, c.Text, c.Edge);
    }
}
