// render_flight.h: the flythrough's world on the generated data files,
// flown along the committed castle flight (bench/flights/castle.txt)
// through the engine's own frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/mouse.h"
#include "app/move.h"
#include "platform/host.h"
#include "render/eng3d.h"
#include "render/fast/geometry.h"
#include "render/fast/raster.h"
#include "render_fixture.h"
#include "tools/datagen/datagen.h"
#include "video/video.h"
#include "world/altitude.h"

class CastleFlight : public ::testing::Test {
  protected:
    std::string dir;
    World_t world{};
    Keep<_2D> keepTopLeft{TopLeft}, keepDownRight{DownRight};
    FAST_RoadsScope keepRoads;

    void SetUp() override {
        dir = ::testing::TempDir() + "castle_flight_" + std::to_string(getpid()) + "/";
        ASSERT_EQ(0, system(("mkdir -p " + dir).c_str()));
        ASSERT_EQ(1, GEN_WriteAll(dir.c_str()));
        TopLeft = {0, 0}, DownRight = {0, 0};
        MOUSE_Init();
        ENG3D_Start((dir + "porsh.pcx").c_str(), (dir + "porsh.tab").c_str());
        ASSERT_EQ(1, ENG3D_Ready());
        W3D_Init(&world, 1);
        ASSERT_EQ(1, ALT_LoadASCII((dir + "castle.txt").c_str(), world.Object, 33, 33, 50));
        world.Object[0].Scaling = {1, 1, 1};
        world.Object[0].Angle = {128, 0, 0};
    }
    void TearDown() override {
        if (world.Object) W3D_Free(&world);
        ENG3D_End();
        for (const char *f : {"porsh.pcx", "porsh.tab", "castle.txt"})
            std::remove((dir + f).c_str());
        rmdir(dir.c_str());
    }

    // The first `frames` lines of the flight, three numbers (mx, my,
    // buttons) a frame.
    static std::vector<int> Flight(int frames) {
        std::vector<int> lines;
        FILE *f = std::fopen(ENGINE_SOURCE_DIR "/bench/flights/castle.txt", "rb");
        EXPECT_NE(f, nullptr);
        int mx, my, b;
        while (f && (int)lines.size() < 3 * frames && std::fscanf(f, "%d %d %d", &mx, &my, &b) == 3)
            lines.insert(lines.end(), {mx, my, b});
        if (f) std::fclose(f);
        return lines;
    }

    static uint64_t FrameHash() {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t i = 0; i < MEMORYSIZE; i++) h = (h ^ SCREENBUFFER[i]) * 1099511628211ull;
        return h;
    }

    // Set to true while the frames are flown, where it is not null.
    bool *Counting = nullptr;

    // The flythrough's loop; one checksum per frame, and After(frame) once
    // the frame is drawn and presented. Counts the frames that the fast path draws in
    // reverse order (the vertices are still those of the frame then).
    int reversedFrames = 0;
    // The camera of the frame just drawn, while After runs.
    View_t flown{};
    std::vector<uint64_t> Fly(const std::vector<int> &lines, uint16_t fast) {
        return Fly(lines, fast, [](size_t) {});
    }
    template <typename After>
    std::vector<uint64_t> Fly(const std::vector<int> &lines, uint16_t fast, After after) {
        std::vector<uint64_t> sums(lines.size() / 3);
        reversedFrames = 0;
        View_t view = {{0, -600, 0}, {0, 0, 0}};
        world.Object[0].NeedUpdate = 1;
        FAST_Roads.Fast = fast;
        if (Counting) *Counting = true;
        for (size_t f = 0; f < sums.size(); f++) {
            short mx, my, buttons;
            HOST_MouseMotion(lines[3 * f], lines[3 * f + 1]);
            HOST_MouseButtons(lines[3 * f + 2]);
            MOUSE_Get(&mx, &my, &buttons);
            MOUSE_Relative(&mx, &my);
            MOVE_Steer(&view, mx, my, buttons);
            W3D_Update(&world);
            ENG3D_DisplayFrame(&world, &view);
            Matrix_t camera;
            ENG3D_CameraMatrix(&view, camera);
            reversedFrames += fast && FAST_ChooseReversed(&world, camera);
            sums[f] = FrameHash();
            flown = view;
            after(f);
        }
        if (Counting) *Counting = false;
        return sums;
    }
};
