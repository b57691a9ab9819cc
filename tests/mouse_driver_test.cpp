// Tests of the emulated mouse driver behind interrupt 33h.
#include "platform/host.h"

#include <gtest/gtest.h>

namespace {

HOST_Regs MouseCall(uint32_t ax) {
    HOST_Regs regs = {};
    regs.eax = ax;
    HOST_RealModeInt(0x33, &regs);
    return regs;
}

TEST(MouseDriver, ResetReportsADriverWithThreeButtons) {
    HOST_Regs r = MouseCall(0x00);
    EXPECT_EQ(r.eax & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(r.ebx & 0xFFFF, 3u);
}

// The wheel counts only once the program turned it on (11h), as a signed
// byte in BH of 03h, and the recorder keeps it with the buttons.
TEST(MouseDriver, WheelOnceTurnedOn) {
    MouseCall(0x00);
    HOST_MouseWheel(-2);
    HOST_MouseButtons(2);
    EXPECT_EQ(MouseCall(0x03).ebx & 0xFFFF, 2u) << "a driver without the extension";
    HOST_Regs on = MouseCall(0x11);
    EXPECT_EQ(on.eax & 0xFFFF, 0x574Du);
    HOST_MouseWheel(-3);
    HOST_MouseWheel(-500); // stops at the byte's end
    int mx, my, buttons;
    HOST_TakeMouseReadings(&mx, &my, &buttons);
    EXPECT_EQ(MouseCall(0x03).ebx & 0xFFFF, 0x8002u);
    HOST_TakeMouseReadings(&mx, &my, &buttons);
    EXPECT_EQ(buttons, 0x8002);
    EXPECT_EQ(MouseCall(0x03).ebx & 0xFFFF, 2u) << "counted afresh from each reading";
    MouseCall(0x00);
    HOST_MouseButtons(0);
}

// The flight recorder's readings are what the program got, so that a
// replayed script line gives the same 16-bit values back.
TEST(MouseDriver, ReadingsAreWhatTheProgramRead) {
    MouseCall(0x00);
    int mx, my, buttons;
    HOST_TakeMouseReadings(&mx, &my, &buttons);
    HOST_MouseMotion(40000, -7); // read as -25536
    HOST_MouseButtons(2);
    HOST_TakeMouseReadings(&mx, &my, &buttons);
    EXPECT_EQ(mx, 0) << "motion not read yet is no reading";
    EXPECT_EQ(buttons, 0);
    MouseCall(0x03);
    MouseCall(0x0B);
    HOST_MouseMotion(3, 4);
    MouseCall(0x0B);
    HOST_MouseButtons(1); // held now, but not read
    HOST_TakeMouseReadings(&mx, &my, &buttons);
    EXPECT_EQ(mx, 40000 - 65536 + 3);
    EXPECT_EQ(my, -7 + 4);
    EXPECT_EQ(buttons, 2);
    HOST_TakeMouseReadings(&mx, &my, &buttons);
    EXPECT_EQ(mx, 0) << "each reading is taken once";
    EXPECT_EQ(buttons, 2) << "the buttons stay as last read";
}

TEST(MouseDriver, MotionCountersRestartAtEachRead) {
    MouseCall(0x00);
    HOST_MouseMotion(5, -3);
    HOST_MouseMotion(2, 10);
    HOST_Regs r = MouseCall(0x0B);
    EXPECT_EQ((int16_t)r.ecx, 7);
    EXPECT_EQ((int16_t)r.edx, 7);
    r = MouseCall(0x0B);
    EXPECT_EQ((int16_t)r.ecx, 0) << "no motion since the last read";
    EXPECT_EQ((int16_t)r.edx, 0);
    // Counts beyond 16 bits keep their low 16 bits, as the registers do.
    HOST_MouseMotion(40000, -40000);
    r = MouseCall(0x0B);
    EXPECT_EQ(r.ecx & 0xFFFF, 40000u);
    EXPECT_EQ((int16_t)r.edx, -40000 + 65536);
    HOST_MouseMotion(5, 5);
    MouseCall(0x00);
    r = MouseCall(0x0B);
    EXPECT_EQ(r.ecx & 0xFFFF, 0u) << "a reset clears the counters";
}

TEST(MouseDriver, PositionFollowsMotionWithinTheScreenAndButtonsAreReported) {
    MouseCall(0x00);
    HOST_Regs r = MouseCall(0x03);
    int x = (int16_t)r.ecx, y = (int16_t)r.edx;
    HOST_MouseMotion(10, -4);
    r = MouseCall(0x03);
    EXPECT_EQ((int16_t)r.ecx, x + 10);
    EXPECT_EQ((int16_t)r.edx, y - 4);
    HOST_MouseMotion(-100000, 2000000000);
    HOST_MouseMotion(0, 2000000000); // no overflow on the way
    r = MouseCall(0x03);
    EXPECT_EQ((int16_t)r.ecx, 0);
    EXPECT_EQ((int16_t)r.edx, 199);
    for (int buttons : {1, 2, 4, 3, 0}) {
        HOST_MouseButtons(buttons);
        EXPECT_EQ(MouseCall(0x03).ebx & 0xFFFF, (uint32_t)buttons);
    }
    MouseCall(0x0B);
}

} // namespace
