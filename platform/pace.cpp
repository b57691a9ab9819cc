// pace.cpp: the presentation clock, and the program's frame rate setting.
#include "platform/pace.h"

#include "platform/host.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

int FrameRate = HOST_DisplayRate;

struct PaceState {
    PACE_Setting Setting = {0, 0};
    int64_t Frame = 0;       // frames presented since the start
    int64_t CountFrom = 0;   // the frame that the deadlines count from
    Clock::time_point First; // when frame 0 was presented
    Clock::time_point Base;  // when frame CountFrom was presented
};
PaceState Pace;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}
} // namespace

void HOST_SetFrameRate(int FramesPerSecond) {
    FrameRate = FramesPerSecond;
}

int HOST_FrameRate() {
    return FrameRate;
}

int HOST_RefreshRate(int mode) {
    return mode >= 0x100 ? 60 : 70;
}

PACE_Setting PACE_WindowSetting(int mode) {
    int rate = FrameRate == HOST_DisplayRate ? HOST_RefreshRate(mode) : FrameRate;
    return {rate, 0};
}

PACE_Setting PACE_HeadlessSetting(int mode) {
    int rate = FrameRate == HOST_DisplayRate ? 0 : FrameRate;
    return {rate, rate > 0 ? rate : HOST_RefreshRate(mode)};
}

void PACE_Start(PACE_Setting setting) {
    Pace = PaceState();
    Pace.Setting = setting;
}

// Counts the next frame and returns when it is due: `now` when it is late
// (and, after a stall, the count starts afresh from it).
static Clock::time_point PaceCount(Clock::time_point now) {
    int64_t frame = Pace.Frame++;
    if (frame == 0) Pace.First = Pace.Base = now;
    if (Pace.Setting.Rate <= 0 || frame == 0) return now;
    auto period = std::chrono::duration<double>(1.0 / Pace.Setting.Rate);
    auto due = Pace.Base + std::chrono::duration_cast<Clock::duration>(
                               period * (double)(frame - Pace.CountFrom));
    if (now < due) return due;
    if (now - due > period) { // a stall: count afresh from here
        Pace.CountFrom = frame;
        Pace.Base = now;
    }
    return now;
}

double PACE_Frame() {
    int64_t frame = Pace.Frame;
    Clock::time_point now = Clock::now();
    Clock::time_point shown = PaceCount(now);
    if (shown > now) std::this_thread::sleep_until(shown);
    if (Pace.Setting.Timeline > 0) return (double)frame / Pace.Setting.Timeline;
    return Seconds(shown - Pace.First);
}

double PACE_Delay() {
    Clock::time_point now = Clock::now();
    return Seconds(PaceCount(now) - now);
}
