// Camera steering: the per-frame turn with its one-pass angle wrap, and the
// step along the line of sight.
#include <gtest/gtest.h>

#include "app/move.h"

namespace {

struct TurnCase {
    float StartX, StartY;
    short Mx, My;
    float EndX, EndY;
};

class MoveTurn : public testing::TestWithParam<TurnCase> {};

TEST_P(MoveTurn, WrapsOncePerFrame) {
    const TurnCase &c = GetParam();
    View_t view = {{0, 0, 0}, {c.StartX, c.StartY, 0}};
    MOVE_Turn(&view, c.Mx, c.My);
    EXPECT_EQ(view.Angle.x, c.EndX);
    EXPECT_EQ(view.Angle.y, c.EndY);
    EXPECT_EQ(view.Angle.z, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveTurn,
                         testing::Values(TurnCase{0, 250, 10, 0, 0, 4},      // 260 wraps to 4
                                         TurnCase{3, 0, 0, -10, 249, 0},     // -7 wraps to 249
                                         TurnCase{255, 255, 0, 0, 255, 255}, // 255 stays
                                         TurnCase{256, 0, 0, 0, 0, 0},       // 256 becomes 0
                                         TurnCase{0, 0, 600, 0, 0, 344},     // one wrap only
                                         TurnCase{0, 0.5f, 0, 0, 0, 0.5f}));

TEST(MoveTurn, BigJumpSettlesOnTheNextFrame) {
    View_t view = {{0, 0, 0}, {0, 0, 0}};
    MOVE_Turn(&view, 600, 0);
    EXPECT_EQ(view.Angle.y, 344);
    MOVE_Turn(&view, 0, 0);
    EXPECT_EQ(view.Angle.y, 88);
}

struct StepCase {
    float AngleX, AngleY, HowMuch;
    float Dx, Dy, Dz; // expected change of the position
};

class MoveForward : public testing::TestWithParam<StepCase> {};

TEST_P(MoveForward, StepsAlongTheLineOfSight) {
    const StepCase &c = GetParam();
    View_t view = {{100, -600, 50}, {c.AngleX, c.AngleY, 0}};
    MOVE_Forward(&view, c.HowMuch);
    EXPECT_NEAR(view.Position.x - 100, c.Dx, 1e-4);
    EXPECT_NEAR(view.Position.y + 600, c.Dy, 1e-4);
    EXPECT_NEAR(view.Position.z - 50, c.Dz, 1e-4);
    EXPECT_EQ(view.Angle.x, c.AngleX);
    EXPECT_EQ(view.Angle.y, c.AngleY);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveForward,
                         testing::Values(StepCase{0, 0, 20, 0, 0, 20},
                                         StepCase{0, 64, 20, 20, 0, 0},  // quarter turn right
                                         StepCase{64, 0, 20, 0, -20, 0}, // tilted up
                                         StepCase{192, 0, 20, 0, 20, 0},
                                         StepCase{0, 0, -20, 0, 0, -20}));

TEST(MoveForward, StraightAheadChangesOnlyZExactly) {
    View_t view = {{0, -600, 0}, {0, 0, 0}};
    MOVE_Forward(&view, 20);
    EXPECT_EQ(view.Position.x, 0);
    EXPECT_EQ(view.Position.y, -600);
    EXPECT_EQ(view.Position.z, 20);
}

TEST(MoveForward, BackStepUndoesForwardUpToRounding) {
    View_t view = {{12.5f, -600, 33}, {17.25f, 201.5f, 0}};
    MOVE_Forward(&view, 20);
    MOVE_Forward(&view, -20);
    EXPECT_NEAR(view.Position.x, 12.5f, 1e-3);
    EXPECT_NEAR(view.Position.y, -600, 1e-3);
    EXPECT_NEAR(view.Position.z, 33, 1e-3);
}

// The buttons as the flythrough reads them: right forward, left back (both:
// forward first, then back), the middle and other bits nothing; the turn
// comes first, so a step follows the angles of the same frame.
TEST(MoveSteer, ButtonsStepAfterTheTurn) {
    const struct {
        int Buttons;
        float Z;
    } cases[] = {{0, 0}, {2, 20}, {1, -20}, {4, 0}, {8 | 4, 0}};
    for (const auto &c : cases) {
        View_t view = {{0, -600, 0}, {0, 0, 0}};
        MOVE_Steer(&view, 0, 0, c.Buttons);
        EXPECT_EQ(view.Position.z, c.Z) << c.Buttons;
        EXPECT_EQ(view.Position.x, 0) << c.Buttons;
    }
    View_t both = {{12.5f, -600, 33}, {17.25f, 201.5f, 0}}, stepped = both;
    MOVE_Steer(&both, 0, 0, 3);
    MOVE_Forward(&stepped, 20);
    MOVE_Forward(&stepped, -20);
    EXPECT_EQ(both.Position.x, stepped.Position.x);
    EXPECT_EQ(both.Position.y, stepped.Position.y);
    EXPECT_EQ(both.Position.z, stepped.Position.z);

    View_t turned = {{0, -600, 0}, {0, 0, 0}};
    MOVE_Steer(&turned, 64, 0, 2); // a quarter turn right, then ahead: along +x
    EXPECT_EQ(turned.Angle.y, 64);
    EXPECT_NEAR(turned.Position.x, 20, 1e-4);
    EXPECT_NEAR(turned.Position.z, 0, 1e-4);
}

} // namespace
