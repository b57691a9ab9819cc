// The presentation clock: which pace each backend takes, and frame times.
#include "platform/host.h"
#include "platform/pace.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(Pace, EachBackendsSettingFollowsTheProgramsRate) {
    const struct {
        int Rate, Mode;
        PACE_Setting Window, Headless;
    } cases[] = {
        // The display's retrace in the window; unpaced headless, frames
        // timed as the window would present them.
        {HOST_DisplayRate, 0x13, {70, 0}, {0, 70}},
        {HOST_DisplayRate, 0x101, {60, 0}, {0, 60}},
        // --fps 0: unpaced everywhere.
        {0, 0x13, {0, 0}, {0, 70}},
        // --fps N: N everywhere, frames timed at N.
        {35, 0x105, {35, 0}, {35, 35}},
    };
    for (const auto &c : cases) {
        HOST_SetFrameRate(c.Rate);
        EXPECT_EQ(HOST_FrameRate(), c.Rate);
        PACE_Setting w = PACE_WindowSetting(c.Mode), h = PACE_HeadlessSetting(c.Mode);
        EXPECT_EQ(w.Rate, c.Window.Rate) << c.Rate << " in mode " << c.Mode;
        EXPECT_EQ(w.Timeline, c.Window.Timeline) << c.Rate << " in mode " << c.Mode;
        EXPECT_EQ(h.Rate, c.Headless.Rate) << c.Rate << " in mode " << c.Mode;
        EXPECT_EQ(h.Timeline, c.Headless.Timeline) << c.Rate << " in mode " << c.Mode;
    }
    HOST_SetFrameRate(HOST_DisplayRate);
}

TEST(Pace, ATimelineCountsFramesWithoutWaiting) {
    PACE_Start({0, 70});
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 100; k++) EXPECT_DOUBLE_EQ(PACE_Frame(), k / 70.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// Only lower bounds: frame k never comes before k/N after the first (a
// busy machine may make it later, and a stall moves the later deadlines on).
TEST(Pace, PacedFramesWaitForTheirDeadline) {
    const int rate = 400, frames = 20;
    PACE_Start({rate, 0});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PACE_Frame(), 0);
    for (int k = 1; k < frames; k++) EXPECT_GE(PACE_Frame(), k / (double)rate - 1e-6) << k;
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed.count(), (frames - 1) / (double)rate - 1e-4);
}
} // namespace
