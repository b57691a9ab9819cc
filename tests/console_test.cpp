// The console's text screen: what HOST_Print puts where, wrapping,
// scrolling, and the clearing of a mode set.
#include <gtest/gtest.h>

#include <string>

#include "platform/host.h"

namespace {

// Trailing blanks are cut. On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so
// the result is "".
std::string Row(int row) {
    HOST_TextScreen t;
    HOST_GetTextScreen(&t);
    std::string text(t.Cells + row * t.Columns, (size_t)t.Columns);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Interrupt 10h takes its function from AH; a mode below 256 leaves AH at 0, which is the mode
// set.
void SetMode(int mode) {
    HOST_Regs regs = {};
    regs.eax = (uint32_t)mode;
    HOST_RealModeInt(0x10, &regs);
}

TEST(Console, TeletypeOutputOnTheTextScreen) {
    SetMode(3);
    HOST_TakeTextChanged();
    testing::internal::CaptureStdout();
    HOST_Print("%d frames\n", 12);
    HOST_Print("%s", std::string(85, 'x').c_str());
    EXPECT_EQ("12 frames\n" + std::string(85, 'x'), testing::internal::GetCapturedStdout())
        << "standard output gets the text as printf would";
    EXPECT_TRUE(HOST_TakeTextChanged());
    EXPECT_EQ("12 frames", Row(0));
    EXPECT_EQ(std::string(80, 'x'), Row(1)) << "wrapped at the 80th column";
    EXPECT_EQ("xxxxx", Row(2));
    HOST_TextScreen t;
    HOST_GetTextScreen(&t);
    EXPECT_EQ(5, t.CursorColumn);
    EXPECT_EQ(2, t.CursorRow);

    testing::internal::CaptureStdout();
    for (int i = 0; i < 30; i++) HOST_Print("\nline %d", i);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("line 29", Row(24)) << "the screen scrolls at its last row";
    EXPECT_EQ("line 5", Row(0));

    SetMode(0x13);
    EXPECT_EQ("", Row(24)) << "a mode set clears the text screen";
    HOST_GetTextScreen(&t);
    EXPECT_EQ(0, t.CursorRow);
    SetMode(3);
}

} // namespace
