// The example worlds (the demo world and the harbour) as the flythrough
// flies them with --world: built from their committed scenes, saved, loaded
// back with the flythrough's checks, and flown along their committed
// flights through both renderer paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/flyworld.h"
#include "app/mouse.h"
#include "app/move.h"
#include "app/options.h"
#include "math/maths3d.h"
#include "platform/host.h"
#include "render/eng3d.h"
#include "render/mapping.h"
#include "render/roads.h"
#include "tools/datagen/datagen.h"
#include "tools/worldtool/scene.h"
#include "video/video.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
const size_t CheckedFrames = 150; // the sanitizer build is many times slower
#else
const size_t CheckedFrames = 100000;
#endif

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The flight's frames (mx, my, buttons) and its "# start" view.
struct DemoFlight_t {
    std::vector<int> Lines;
    View_t Start;
};

DemoFlight_t ReadFlight(const std::string &Name) {
    DemoFlight_t flight = {};
    std::istringstream in(ReadText(ENGINE_SOURCE_DIR "/bench/flights/" + Name + ".txt"));
    std::string line;
    while (std::getline(in, line)) {
        _3D &p = flight.Start.Position, &a = flight.Start.Angle;
        if (std::sscanf(line.c_str(), "# start %f %f %f %f %f %f", &p.x, &p.y, &p.z, &a.x, &a.y,
                        &a.z) == 6 ||
            line[0] == '#')
            continue;
        int mx, my, b;
        if (std::sscanf(line.c_str(), "%d %d %d", &mx, &my, &b) == 3)
            flight.Lines.insert(flight.Lines.end(), {mx, my, b});
    }
    return flight;
}

// The example worlds, each built from tools/worldtool/NAME.scene (with the
// files it names) and flown along bench/flights/NAME.txt.
class DemoWorld : public ::testing::TestWithParam<const char *> {
  protected:
    std::string dir, name = GetParam();
    World_t world{};
    DemoFlight_t ReadFlight() { return ::ReadFlight(name); }

    void SetUp() override {
        dir = ::testing::TempDir() + name + "_world_" + std::to_string(getpid()) + "/";
        ASSERT_EQ(0, std::system(("mkdir -p " + dir).c_str()));
        ASSERT_EQ(1, GEN_WriteAll(dir.c_str()));
        for (std::string file : {name + ".scene", std::string("harbour.png"), std::string("boat.obj")})
            std::ofstream(dir + file, std::ios::binary)
                << ReadText(ENGINE_SOURCE_DIR "/tools/worldtool/" + file);
        WtScene_t scene;
        std::string error;
        ASSERT_EQ(1, WT_ReadScene((dir + name + ".scene").c_str(), &scene, error)) << error;
        World_t built;
        ASSERT_EQ(1, WT_BuildWorld(&scene, &built, error)) << error;
        ASSERT_EQ(1, W3D_Save((dir + name + ".w3d").c_str(), &built));
        W3D_Free(&built);
        ASSERT_EQ(1, FLYWORLD_Load((dir + name + ".w3d").c_str(), &world, error)) << error;
        TopLeft = {0, 0}, DownRight = {0, 0};
        MOUSE_Init();
        ENG3D_Start((dir + "porsh.pcx").c_str(), (dir + "porsh.tab").c_str());
        ASSERT_EQ(1, ENG3D_Ready());
    }
    void TearDown() override {
        if (world.Object) W3D_Free(&world);
        ENG3D_End();
        FAST_Roads.Fast = 1;
        EXPECT_EQ(0, std::system(("rm -rf '" + dir + "'").c_str()));
    }

    // The flythrough's loop from View over the flight; calls Frame after
    // every frame is drawn.
    template <typename F> void Fly(const DemoFlight_t &flight, View_t view, F Frame) {
        for (int o = 0; o < world.Count; o++) world.Object[o].NeedUpdate = 1;
        for (size_t f = 0; f < flight.Lines.size() / 3 && f < CheckedFrames; f++) {
            short mx, my, buttons;
            HOST_MouseMotion(flight.Lines[3 * f], flight.Lines[3 * f + 1]);
            HOST_MouseButtons(flight.Lines[3 * f + 2]);
            MOUSE_Get(&mx, &my, &buttons);
            MOUSE_Relative(&mx, &my);
            MOVE_Steer(&view, mx, my, buttons);
            W3D_Update(&world);
            VID_ClearScreen();
            ENG3D_DisplayView(&world, &view);
            VID_Display();
            Frame();
        }
    }

    static uint64_t FrameHash() {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t i = 0; i < MEMORYSIZE; i++) h = (h ^ SCREENBUFFER[i]) * 1099511628211ull;
        return h;
    }
};

// The flight starts where --world puts the camera when no --view is given,
// and from there the whole world lies inside the frame: something drawn,
// nothing on its border.
TEST_P(DemoWorld, FlightStartsAtTheWholeWorld) {
    DemoFlight_t flight = ReadFlight();
    View_t start;
    FLYWORLD_StartView(&world, &start);
    EXPECT_EQ(0, std::memcmp(&start, &flight.Start, sizeof start))
        << start.Position.x << " " << start.Position.y << " " << start.Position.z;
    VID_ClearScreen();
    ENG3D_DisplayView(&world, &start);
    int drawn = 0, border = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            bool edge = x == 0 || y == 0 || x == 319 || y == 199;
            drawn += SCREENBUFFER[y * 320 + x] != 0;
            border += edge && SCREENBUFFER[y * 320 + x] != 0;
        }
    EXPECT_GT(drawn, 5000);
    EXPECT_EQ(0, border);
}

// No polygon of the world starts with three corners on one line: the
// angle at each polygon's second corner (its tile's corner) is far from 0
// and from a straight angle.
TEST_P(DemoWorld, NoPolygonStartsWithThreeCornersOnALine) {
    for (int o = 0; o < world.Count; o++) {
        const Object_t &obj = world.Object[o];
        for (int p = 0; p < obj.PolygonCount; p++) {
            const int *c = obj.Polygon[p].Vertex;
            const _3D &a = obj.Vertex[c[0]].Local, &b = obj.Vertex[c[1]].Local;
            const _3D &d = obj.Vertex[c[2]].Local;
            double ux = a.x - b.x, uy = a.y - b.y, uz = a.z - b.z;
            double vx = d.x - b.x, vy = d.y - b.y, vz = d.z - b.z;
            double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
            double sine2 = (cx * cx + cy * cy + cz * cz) /
                           ((ux * ux + uy * uy + uz * uz) * (vx * vx + vy * vy + vz * vz));
            ASSERT_GT(sine2, 0.05 * 0.05) << "object " << o << " polygon " << p;
        }
    }
}

// Both paths draw the same frames, and those are the committed ones (one
// hash a frame, in tests/NAME_flight.sums). Where a change of the renderer
// or of the world changes them on purpose, DEMO_SUMS_OUT=FILE (for the
// harbour HARBOUR_SUMS_OUT) writes the new ones.
TEST_P(DemoWorld, FramesOfBothPathsMatchTheCommittedSums) {
    DemoFlight_t flight = ReadFlight();
    ASSERT_GT(flight.Lines.size(), 1500u);
    std::vector<uint64_t> sums[2];
    for (uint16_t fast = 0; fast < 2; fast++) {
        FAST_Roads.Fast = fast;
        Fly(flight, flight.Start, [&] { sums[fast].push_back(FrameHash()); });
    }
    ASSERT_EQ(sums[0].size(), sums[1].size());
    for (size_t f = 0; f < sums[0].size(); f++) ASSERT_EQ(sums[0][f], sums[1][f]) << "frame " << f;
    std::string variable = name == "demo" ? "DEMO_SUMS_OUT" : "HARBOUR_SUMS_OUT";
    if (const char *out = std::getenv(variable.c_str())) {
        FILE *f = std::fopen(out, "w");
        ASSERT_NE(nullptr, f);
        for (uint64_t h : sums[0]) std::fprintf(f, "%016llx\n", (unsigned long long)h);
        std::fclose(f);
    }
    std::istringstream committed(
        ReadText(std::string(ENGINE_SOURCE_DIR "/tests/") + name + "_flight.sums"));
    for (size_t f = 0; f < sums[0].size(); f++) {
        std::string word;
        ASSERT_TRUE(committed >> word) << "the committed sums end at frame " << f;
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", (unsigned long long)sums[0][f]);
        ASSERT_EQ(word, hash) << "frame " << f;
    }
}

// Drawn in bands by two and four threads, the frames are one thread's.
TEST_P(DemoWorld, FramesDrawnInBandsBySeveralThreadsAreOneThreads) {
    DemoFlight_t flight = ReadFlight();
    FAST_RoadsScope keep;
    FAST_Roads.Fast = 1;
    std::vector<uint64_t> sums[3];
    const uint16_t threads[3] = {1, 2, 4};
    for (int t = 0; t < 3; t++) {
        FAST_Roads.Threads = threads[t];
        Fly(flight, flight.Start, [&] { sums[t].push_back(FrameHash()); });
    }
    for (int t = 1; t < 3; t++) {
        ASSERT_EQ(sums[0].size(), sums[t].size());
        for (size_t f = 0; f < sums[0].size(); f++)
            ASSERT_EQ(sums[0][f], sums[t][f]) << threads[t] << " threads, frame " << f;
    }
}

// The flight shows most of the texture set: with every tile one flat
// colour of its own and no lighting, each pixel names the tile it shows.
TEST_P(DemoWorld, FlightShowsAtLeastTenTextures) {
    for (int t = 0; t < TexturesNumber; t++)
        std::memset(Textures[t].Picture, t + 1, (size_t)Textures[t].Width * Textures[t].Height);
    for (int level = 0; level < TEX_LEVELS; level++)
        for (int c = 0; c < 256; c++) LightTable[level][c] = (uint8_t)c;
    DemoFlight_t flight = ReadFlight();
    std::set<int> seen;
    FAST_Roads.Fast = 0;
    Fly(flight, flight.Start, [&] {
        for (uint32_t i = 0; i < MEMORYSIZE; i++)
            if (SCREENBUFFER[i]) seen.insert(SCREENBUFFER[i] - 1);
    });
    std::string list;
    for (int t : seen) list += " " + std::to_string(t);
    EXPECT_GE(seen.size(), 10u) << "textures in view:" << list;
    std::printf("textures in view along the %s flight:%s\n", name.c_str(), list.c_str());
}

INSTANTIATE_TEST_SUITE_P(Examples, DemoWorld, ::testing::Values("demo", "harbour"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// A world whose polygon names a texture without a tile is refused with the
// object and the polygon; a malformed file with the loader's reason.
TEST(FlyWorld, RefusesWhatTheRendererCannotDraw) {
    std::string path = ::testing::TempDir() + "flyworld_" + std::to_string(getpid()) + ".w3d";
    World_t world;
    W3D_Init(&world, 2);
    W3D_AddCube(&world, 0, 3);
    W3D_AddCube(&world, 1, 14);
    world.Object[1].Polygon[4].Texture = TexturesNumber;
    ASSERT_EQ(1, W3D_Save(path.c_str(), &world));
    W3D_Free(&world);
    std::string error;
    World_t loaded = {7, nullptr};
    EXPECT_EQ(0, FLYWORLD_Load(path.c_str(), &loaded, error));
    EXPECT_EQ(path + ": object 1, polygon 4: texture 15 has no tile (the texture set has 15, 0 to "
                     "14)",
              error);
    EXPECT_EQ(7, loaded.Count);
    std::ofstream(path, std::ios::binary) << "\x01";
    EXPECT_EQ(0, FLYWORLD_Load(path.c_str(), &loaded, error));
    EXPECT_EQ(path + ": the file ends within the object count", error);
    std::remove(path.c_str());
}

// Whatever the world, its start view is one the option parser takes back:
// the replay line of a record made from it replays. Worlds at the edge of
// the coordinates are seen from nearer; coordinates beyond them (a world
// file made by other means) or infinite ones still give a view in range.
TEST(FlyWorld, StartViewAlwaysReplays) {
    M3D_Init();
    const float inf = INFINITY;
    struct {
        const char *name;
        _3D first, second, scaling; // two cubes' positions, their scaling
    } cases[] = {
        {"apart along x", {-999990, 0, 0}, {999990, 0, 0}, {1, 1, 1}},
        {"apart along z", {0, 0, -999990}, {0, 0, 999990}, {1, 1, 1}},
        {"up high", {0, -999990, 0}, {0, -999980, 0}, {1, 1, 1}},
        {"beyond the range", {2000000, 0, 0}, {2000100, 0, 0}, {1, 1, 1}},
        {"infinite", {-3e38f, 0, 0}, {3e38f, 0, 0}, {inf, 1, 1}},
    };
    for (const auto &c : cases) {
        World_t world;
        W3D_Init(&world, 2);
        W3D_AddCube(&world, 0, 1);
        W3D_AddCube(&world, 1, 1);
        world.Object[0].Position = c.first, world.Object[1].Position = c.second;
        world.Object[0].Scaling = world.Object[1].Scaling = c.scaling;
        Options_t options;
        FLYWORLD_StartView(&world, &options.View);
        W3D_Free(&world);
        std::istringstream words(OPT_ReplayArguments(&options));
        std::vector<std::string> args = {"flyarnd-headless"};
        for (std::string w; words >> w;) args.push_back(w);
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(&a[0]);
        Options_t replayed;
        std::string message;
        ASSERT_EQ(OPT_Run, OPT_Parse((int)argv.size(), argv.data(), &replayed, &message))
            << c.name << ": " << message;
        EXPECT_EQ(0, std::memcmp(&options.View, &replayed.View, sizeof replayed.View)) << c.name;
    }
}

} // namespace
