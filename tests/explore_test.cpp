// The explorer: steering by time and held keys, its keys, the floor under
// the camera, and the status line's view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/explore.h"
#include "app/floor.h"
#include "platform/host.h"

namespace {

// Drives the explorer by direct calls on a local Explorer_t and View_t and compares the resulting
// position, angles and flags with numbers worked out by hand. Which keys are held is state of the
// host, not of the explorer, so it would leak from one test into the next; the fixture clears it
// before and after its tests. The floor and status text tests hold no keys and do without the
// fixture: one probes a small hand-built world, the other parses the printed view back.
class Explore : public testing::Test {
  protected:
    void SetUp() override { HOST_TestClearKeys(); }
    void TearDown() override { HOST_TestClearKeys(); }
};

// Seconds of flight with `key` held, in frames of `step` seconds.
View_t FlyHolding(Explorer_t &e, int key, double seconds, double step) {
    View_t view = {{0, -600, 0}, {0, 0, 0}};
    HOST_SetKeyHeld(key, true);
    // The margin of 1e-9 absorbs the rounding of the summed steps. Sixty steps of 1/30 may add up
    // to slightly under 2, and without the margin a 61st frame would be flown.
    for (double t = 0; t < seconds - 1e-9; t += step) EXPLORE_Steer(&e, &view, 0, 0, 0, step);
    HOST_SetKeyHeld(key, false);
    return view;
}

TEST_F(Explore, DistanceASecondWhateverTheFrameRate) {
    for (double step : {1 / 30.0, 1 / 70.0, 1 / 144.0, 1 / 1000.0}) {
        Explorer_t e;
        e.Speed = 500;
        View_t view = FlyHolding(e, 'w', 2, step);
        EXPECT_NEAR(view.Position.z, 1000, 1) << "frames of " << step << " s";
        EXPECT_EQ(view.Position.x, 0);
        EXPECT_EQ(view.Position.y, -600);
    }
}

TEST_F(Explore, EachKeyItsDirection) {
    struct Case {
        int Key;
        float Dx, Dy, Dz;
    } cases[] = {
        {'w', 0, 0, 100},
        {HOST_KEY_UP, 0, 0, 100},
        {'s', 0, 0, -100},
        {'d', 100, 0, 0},
        {HOST_KEY_LEFT, -100, 0, 0},
        {'r', 0, -100, 0},
        {HOST_KEY_PAGEDOWN, 0, 100, 0},
    };
    // Y grows downward, so 'r', which climbs, has a negative Dy. The 600 added back takes out the
    // start height that FlyHolding gives the view.
    for (const Case &c : cases) {
        Explorer_t e;
        e.Speed = 100;
        View_t view = FlyHolding(e, c.Key, 1, 0.25);
        EXPECT_NEAR(view.Position.x, c.Dx, 1e-3) << c.Key;
        EXPECT_NEAR(view.Position.y + 600, c.Dy, 1e-3) << c.Key;
        EXPECT_NEAR(view.Position.z, c.Dz, 1e-3) << c.Key;
    }
    Explorer_t e;
    e.Speed = 100;
    HOST_SetKeyHeld(HOST_KEY_SHIFT, true);
    EXPECT_NEAR(FlyHolding(e, 'w', 1, 0.25).Position.z, 400, 1e-3) << "Shift: four times as fast";
    e.Paused = true;
    EXPECT_EQ(FlyHolding(e, 'w', 1, 0.25).Position.z, 0) << "paused";
    e.Paused = false;
    // Shift is still held from above, as FlyHolding releases only its own key. The single frame of
    // 10 s counts as 1/4 s, so 100 * 4 * 0.25 gives 100.
    EXPECT_NEAR(FlyHolding(e, 'w', 1, 10).Position.z, 100, 1e-3) << "a stall of 10 s flies 1/4 s";
}

TEST_F(Explore, MouseLooksWithinLimits) {
    Explorer_t e;
    e.Sensitivity = 0.5;
    View_t view = {{0, 0, 0}, {0, 250, 0}};
    // With a time step of 0 only the mouse acts. 20 counts at 0.5 turn by 10, and 250 + 10 wraps
    // to 4; -10 counts tilt up by 5.
    EXPLORE_Steer(&e, &view, 20, -10, 0, 0); // right and away: turn right, tilt up
    EXPECT_EQ(view.Angle.y, 4);
    EXPECT_EQ(view.Angle.x, 5);
    EXPLORE_Steer(&e, &view, 0, 1000, 0, 0); // far toward the user: down to the limit
    // 5 - 500 stops at -60, stored wrapped as 196. With InvertY the next 20 counts raise it by 10,
    // to 206.
    EXPECT_EQ(view.Angle.x, 256 - 60);
    e.InvertY = true;
    EXPLORE_Steer(&e, &view, 0, 20, 0, 0);
    EXPECT_EQ(view.Angle.x, 256 - 50);
}

TEST_F(Explore, KeysThatEndPauseAndGoHome) {
    Explorer_t e;
    e.Start = {{1, 2, 3}, {4, 5, 0}};
    View_t view = {{9, 9, 9}, {9, 9, 0}};
    for (int key : {HOST_KEY_UP, HOST_KEY_F1, (int)'x', (int)' ', 13, HOST_KEY_F2})
        EXPLORE_Key(&e, &view, key);
    EXPECT_FALSE(e.Ended);
    EXPECT_TRUE(e.Help);
    EXPECT_TRUE(e.Status);
    EXPLORE_Key(&e, &view, 9);
    EXPECT_FALSE(e.Status) << "F2, then Tab: off again";
    EXPLORE_Key(&e, &view, 'p');
    EXPECT_TRUE(e.Paused);
    EXPLORE_Key(&e, &view, HOST_KEY_PAUSE);
    EXPECT_FALSE(e.Paused);
    EXPLORE_Key(&e, &view, HOST_KEY_FOCUSLOST);
    EXPECT_TRUE(e.Paused);
    EXPLORE_Key(&e, &view, HOST_KEY_RESUME); // the page has the pointer back
    EXPECT_FALSE(e.Paused);
    EXPLORE_Key(&e, &view, HOST_KEY_HOME);
    EXPECT_EQ(view.Position.z, 3);
    EXPECT_EQ(view.Angle.y, 5);
    float speed = e.Speed;
    EXPLORE_Key(&e, &view, '+');
    EXPECT_FLOAT_EQ(e.Speed, speed * 1.25f);
    // A notch up multiplies by 1.25, so two after the '+' make three factors; the notch down takes
    // one out again.
    EXPLORE_Wheel(&e, -2); // two notches up
    EXPECT_FLOAT_EQ(e.Speed, speed * 1.25f * 1.25f * 1.25f);
    EXPLORE_Wheel(&e, 1);
    EXPECT_FLOAT_EQ(e.Speed, speed * 1.25f * 1.25f);
    for (int key : {27, (int)'q'}) {
        Explorer_t f;
        EXPLORE_Key(&f, &view, key);
        EXPECT_TRUE(f.Ended) << key;
    }
}

// A world of two flat squares, a ground at y 0 from -100 to 100 and a roof
// at y -200 over its +x half, and a wall.
struct Fixture {
    World_t World;
    Fixture() {
        W3D_Init(&World, 1);
        Object_t &o = World.Object[0];
        const _3D corners[] = {{-100, 0, -100}, {100, 0, -100},    {100, 0, 100},    {-100, 0, 100},
                               {0, -200, -100}, {100, -200, -100}, {100, -200, 100}, {0, -200, 100},
                               {0, 0, 0},       {0, -500, 0},      {0, -500, 50}};
        o.VertexCount = 11;
        o.PolygonCount = 3;
        o.Vertex = (Vertex_t *)std::calloc(11, sizeof(Vertex_t));
        o.Polygon = (Polygon_t *)std::calloc(3, sizeof(Polygon_t));
        for (int i = 0; i < 11; i++) o.Vertex[i].World = corners[i];
        // The third face is a triangle: its count is 3, and the repeated 10 only pads the row. It
        // stands in the plane x 0, so seen from above it has no area.
        static int faces[3][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 10}};
        int counts[3] = {4, 4, 3};
        for (int p = 0; p < 3; p++) {
            o.Polygon[p].Count = counts[p];
            o.Polygon[p].Vertex = (int *)std::malloc(4 * sizeof(int));
            for (int k = 0; k < 4; k++) o.Polygon[p].Vertex[k] = faces[p][k];
        }
    }
    ~Fixture() { W3D_Free(&World); }
};

// FLOOR_Hold keeps the camera 40 above the ground found: at -190, just under the roof, it goes to
// -200 - 40 = -240. At -100 the roof is too far overhead to count, so the ground is 0 and the
// camera stays. Off the map nothing moves it.
TEST(Floor, HighestSurfaceBelowTheCamera) {
    Fixture f;
    struct Case {
        float X, Y, Z;
        bool Found;
        float Ground, Held; // the camera's y after FLOOR_Hold
    } cases[] = {
        {-50, -600, 0, true, 0, -600},   // high over the ground: left alone
        {-50, 30, 0, true, 0, -40},      // under the ground: lifted above it
        {50, -600, 0, true, -200, -600}, // over the roof
        {50, -190, 0, true, -200, -240}, // just under the roof: on top of it
        {50, -100, 0, true, 0, -100},    // well under the roof: the ground counts
        {150, 30, 0, false, 0, 30},      // off the map
    };
    for (const Case &c : cases) {
        // No case expects 1234, so a call that reports a surface without storing its height fails.
        float ground = 1234;
        EXPECT_EQ(c.Found, FLOOR_Ground(&f.World, c.X, c.Y, c.Z, &ground)) << c.X << " " << c.Y;
        if (c.Found) {
            EXPECT_EQ(c.Ground, ground) << c.X << " " << c.Y;
        }
        View_t view = {{c.X, c.Y, c.Z}, {0, 0, 0}};
        FLOOR_Hold(&f.World, &view);
        EXPECT_EQ(c.Held, view.Position.y) << c.X << " " << c.Y;
    }
}

TEST(ExploreView, StatusNumbersReadBackExactly) {
    // Values that a short fixed format would spoil: 255.999 printed as 256, for one, would be an
    // angle that the --view option refuses.
    View_t views[] = {{{0, -600, 0}, {0, 0, 0}},
                      {{-1234.5678f, 0.1f, 1e-7f}, {236.25f, 0.75f, 0}},
                      {{999999.9f, -3.0e-5f, 7}, {255.999f, 128, 0}}};
    for (const View_t &v : views) {
        char text[200];
        EXPLORE_ViewText(&v, text, sizeof text);
        float n[6];
        ASSERT_EQ(6, std::sscanf(text, "--view %f %f %f %f %f %f", &n[0], &n[1], &n[2], &n[3],
                                 &n[4], &n[5]))
            << text;
        const float want[6] = {v.Position.x, v.Position.y, v.Position.z,
                               v.Angle.x,    v.Angle.y,    v.Angle.z};
        for (int i = 0; i < 6; i++) EXPECT_EQ(want[i], n[i]) << text;
    }
    View_t start = {{0, -600, 0}, {0, 0, 0}};
    char text[200];
    EXPLORE_ViewText(&start, text, sizeof text);
    EXPECT_STREQ("--view 0 -600 0 0 0 0", text);
}

} // namespace
