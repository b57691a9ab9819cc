// Tests of the drawing primitives on the mode-13h frame buffer.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "video/video.h"

namespace {

using Pixels = std::set<std::pair<int, int>>; // (x, y)

// An inclusive rectangle of pixels.
struct Box {
    int X0, Y0, X1, Y1;
};

// The union of the boxes as a set, so a pixel shared by two boxes, such as the corner of a
// rectangle's outline, counts once. An empty list gives the empty set, which the cases use for
// "draws nothing".
Pixels Boxes(std::initializer_list<Box> boxes) {
    Pixels p;
    for (const Box &b : boxes)
        for (int y = b.Y0; y <= b.Y1; y++)
            for (int x = b.X0; x <= b.X1; x++) p.insert({x, y});
    return p;
}

class VidDraw : public ::testing::Test {
  protected:
    // The clip window and the frame buffer are globals that the tests change, so each test begins
    // by setting the full screen as window and clearing the buffer.
    void SetUp() override {
        ASSERT_EQ(VID_Init(0x13), 1);
        VID_SetView(0, 0, 319, 199);
        VID_ClearScreen();
    }
    void TearDown() override { VID_Terminate(); }

    // The pixels that are not colour 0.
    static Pixels Drawn() {
        // Scans the whole buffer rather than the expected area, so a stray pixel anywhere makes
        // the comparison fail. Only colours other than 0 are seen, which is why the cases draw in
        // 5, 6 or 9.
        Pixels p;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                if (SCREENBUFFER[y * 320 + x] != 0) p.insert({x, y});
        return p;
    }
};

struct ClipCase {
    const char *Name;
    Box Window;
    // Runs after Window is set, and must not change the window itself.
    std::function<void()> Draw;
    Pixels Want;
};

TEST_F(VidDraw, ClippedLinesAndRectangles) {
    const Box screen = {0, 0, 319, 199};
    const ClipCase cases[] = {
        {"HLinePastBothEnds", screen, [] { VID_HLine(-10, 400, 100, 5); },
         Boxes({{0, 100, 319, 100}})},
        {"HLineReversedEnds", screen, [] { VID_HLine(100, 50, 10, 5); }, {}},
        {"HLineOneEndRightOfScreen", screen, [] { VID_HLine(400, 319, 10, 5); },
         Boxes({{319, 10, 319, 10}})},
        {"HLineSinglePixel", screen, [] { VID_HLine(5, 5, 7, 5); }, Boxes({{5, 7, 5, 7}})},
        {"HLineAboveScreen", screen, [] { VID_HLine(0, 319, -1, 5); }, {}},
        {"HLineBelowScreen", screen, [] { VID_HLine(0, 319, 200, 5); }, {}},
        {"HLineBothLeftOfWindow", {10, 0, 319, 199}, [] { VID_HLine(0, 9, 5, 5); }, {}},
        {"VLinePastBothEnds", screen, [] { VID_VLine(-5, 500, 0, 5); }, Boxes({{0, 0, 0, 199}})},
        {"VLineReversedEnds", screen, [] { VID_VLine(50, 40, 3, 5); }, {}},
        {"VLineLeftOfWindow", {10, 10, 319, 199}, [] { VID_VLine(0, 100, 9, 5); }, {}},
        {"HLineInWindow",
         {10, 10, 1000, 1000},
         [] { VID_HLine(0, 319, 50, 5); },
         Boxes({{10, 50, 319, 50}})},
        {"Rectangle", screen, [] { VID_Rectangle(10, 10, 20, 15, 5); },
         Boxes({{10, 10, 20, 10}, {10, 15, 20, 15}, {10, 10, 10, 15}, {20, 10, 20, 15}})},
        {"RectangleCutByWindow",
         {0, 0, 15, 199},
         [] { VID_Rectangle(10, 10, 20, 15, 5); },
         Boxes({{10, 10, 15, 10}, {10, 15, 15, 15}, {10, 10, 10, 15}})},
        // A window turned inside out, or whose left bound is off the screen,
        // draws nothing.
        {"InvertedWindow", {50, 0, 40, 199}, [] { VID_HLine(0, 319, 5, 5); }, {}},
        {"WindowLeftOfScreenEdge", {400, 0, 1000, 199}, [] { VID_HLine(0, 319, 199, 5); }, {}},
        {"WindowTopBelowScreen", {0, 300, 319, 1000}, [] { VID_VLine(0, 199, 319, 5); }, {}},
    };
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one buffer, so what the previous case drew has to go before Drawn() is
        // compared.
        VID_ClearScreen();
        VID_SetView(c.Window.X0, c.Window.Y0, c.Window.X1, c.Window.Y1);
        c.Draw();
        EXPECT_EQ(Drawn(), c.Want);
    }
}

// Right and bottom are cut to the last column and row, 1000 to 319 and 199, while values already
// on the screen are kept as given.
TEST_F(VidDraw, SetViewKeepsRightAndBottomOnScreen) {
    VID_SetView(10, 20, 1000, 1000);
    EXPECT_EQ(VIEW_LX, 10);
    EXPECT_EQ(VIEW_LY, 20);
    EXPECT_EQ(VIEW_RX, 319);
    EXPECT_EQ(VIEW_RY, 199);
    VID_SetView(1, 2, 30, 40);
    EXPECT_EQ(VIEW_RX, 30);
    EXPECT_EQ(VIEW_RY, 40);
}

TEST_F(VidDraw, PutPixelIgnoresWindowAndDropsOffScreen) {
    VID_SetView(100, 100, 200, 150);
    VID_PutPixel(3, 4, 0x107); // only the low 8 bits are the colour
    VID_PutPixel(319, 199, 9);
    // Without a range check, x = 320 in row 0 would land at offset 320, the first pixel of row 1,
    // and y = 200 at offset 64000, just past the last pixel. 65535 has the same low 16 bits as -1.
    for (auto [x, y] : {std::pair{320, 0}, {-1, 0}, {0, 200}, {0, -1}, {65535, 0}})
        VID_PutPixel(x, y, 9);
    EXPECT_EQ(Drawn(), (Pixels{{3, 4}, {319, 199}}));
    EXPECT_EQ(SCREENBUFFER[4 * 320 + 3], 7);
}

struct LineCase {
    const char *Name;
    _2D From, To;
    Pixels Want;
};

TEST_F(VidDraw, LinePixels) {
    // Where the exact line passes midway between two pixels, the one nearer the start's side is
    // taken. From (0, 0) to (4, 2), x = 1 gives y = 0.5 and draws row 0; from (4, 2) back, the
    // same x draws row 1. So swapping the ends changes the pixels.
    const LineCase cases[] = {
        {"MostlyHorizontal", {0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {"Reversed", {4, 2}, {0, 0}, {{4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}},
        {"MostlyVertical", {0, 0}, {2, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        {"Diagonal", {5, 5}, {2, 8}, {{5, 5}, {4, 6}, {3, 7}, {2, 8}}},
        {"SinglePoint", {3, 3}, {3, 3}, {{3, 3}}},
        // Off-screen pixels are dropped, not wrapped onto the next row.
        {"PastRightEdge",
         {315, 100},
         {325, 100},
         {{315, 100}, {316, 100}, {317, 100}, {318, 100}, {319, 100}}},
        {"PastTopAndBottom", {7, -3}, {7, 202}, Boxes({{7, 0, 7, 199}})},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.Name);
        VID_ClearScreen();
        VID_Line(c.From, c.To, 6);
        EXPECT_EQ(Drawn(), c.Want);
    }
}

} // namespace
