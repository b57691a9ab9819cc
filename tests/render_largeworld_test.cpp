// The large benchmark world (bench/largeworld) flown low along
// bench/flights/large_low.txt: corners near the eye and far to the side
// project beyond 16 bits, and clipping them in 32 bits keeps every polygon
// where it belongs, through both paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/mouse.h"
#include "app/move.h"
#include "platform/headless/script.h"
#include "platform/host.h"
#include "render/clipping.h"
#include "render/eng3d.h"
#include "render/fast/geometry.h"
#include "render/plane.h"
#include "render/zclip3d.h"
#include "render_fixture.h"
#include "tools/datagen/datagen.h"
#include "video/video.h"
#include "world/world3d.h"

namespace {

// Every how many frames of the flight one is drawn and checked.
const size_t FrameStep = 12;

struct LargeFlight {
    std::vector<ScriptLine_t> Lines;
    View_t Start = {{0, 0, 0}, {0, 0, 0}};
};

LargeFlight ReadLargeFlight(const char *name) {
    LargeFlight flight;
    std::string path = std::string(ENGINE_SOURCE_DIR "/bench/flights/") + name, error;
    EXPECT_TRUE(HEADLESS_ReadScript(path.c_str(), flight.Lines, error)) << error;
    std::ifstream in(path);
    std::string line, key;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        if (words >> key && key == "#" && words >> key && key == "start") {
            _3D &p = flight.Start.Position, &a = flight.Start.Angle;
            words >> p.x >> p.y >> p.z >> a.x >> a.y >> a.z;
        }
    }
    return flight;
}

// What became of the projected polygons of the frames checked.
struct WrapCount {
    long Beyond16 = 0;   // projected points beyond 16 bits
    long Polygons = 0;   // polygons with such a point
    long WrappedOld = 0; // of those, clipped in 16 bits to points off the polygon
    long WrappedNew = 0; // the same, clipped in 32 bits
    long Frames = 0, FramesWrappedOld = 0;
};

// Whether every point of Clip lies in the box around the polygon as
// projected without rounding, give or take the truncations' pixel: what
// clipping leaves of a polygon always does.
bool InsideProjectedBox(const CPolygon_t &z, const Polygon2D_t &clip) {
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (int i = 0; i < z.Count; i++) {
        const _3D &v = z.Vertex[i];
        double p[2] = {(double)Focal_Distance * v.x / v.z + Origin.x,
                       (double)Focal_Distance * v.y / v.z + Origin.y};
        for (int k = 0; k < 2; k++) lo[k] = std::fmin(lo[k], p[k]), hi[k] = std::fmax(hi[k], p[k]);
    }
    for (int i = 0; i < clip.PointsCount; i++) {
        double p[2] = {(double)clip.Points[i].x, (double)clip.Points[i].y};
        for (int k = 0; k < 2; k++)
            if (p[k] < lo[k] - 2 || p[k] > hi[k] + 2) return false;
    }
    return true;
}

// The straightforward pipeline's polygons of the frame of View, each
// projected and clipped in 16 bits and in 32.
void CountWraps(World_t *world, View_t *view, WrapCount &count) {
    long before = count.WrappedOld;
    ENG3D_AlignWorld(world, view);
    for (int o = 0; o < world->Count; o++) {
        Object_t *object = &world->Object[o];
        for (int p = 0; p < object->PolygonCount; p++) {
            Polygon_t *polygon = &object->Polygon[p];
            if (!TEX_Loaded(polygon->Texture)) continue;
            ENG3D_SetPlane(polygon, object);
            if (backface || edgeon) continue;
            CPolygon_t z;
            CLIP_Z(polygon, object, &z);
            if (z.Count == 0) continue;
            WidePolygon2D_t wide;
            Polygon2D_t narrow, clipOld, clipNew;
            M3D_ProjectWide(&z, &wide, Focal_Distance);
            M3D_Project(&z, &narrow, Focal_Distance);
            int beyond = 0;
            for (int i = 0; i < wide.PointsCount; i++)
                for (int32_t c : {wide.Points[i].x, wide.Points[i].y}) beyond += c != (int16_t)c;
            if (!beyond) continue;
            count.Beyond16 += beyond;
            count.Polygons++;
            CLIP_Polygon(&narrow, &clipOld);
            CLIP_PolygonWide(&wide, &clipNew);
            count.WrappedOld += !InsideProjectedBox(z, clipOld);
            count.WrappedNew += !InsideProjectedBox(z, clipNew);
        }
    }
    count.Frames++;
    count.FramesWrappedOld += count.WrappedOld > before;
}

uint64_t FrameHash() {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t i = 0; i < MEMORYSIZE; i++) h = (h ^ SCREENBUFFER[i]) * 1099511628211ull;
    return h;
}

class LargeWorld : public ::testing::Test {
  protected:
    std::string dir;
    World_t world{};
    FAST_RoadsScope keepRoads;
    Keep<_2D> keepTopLeft{TopLeft}, keepDownRight{DownRight};

    void SetUp() override {
        dir = ::testing::TempDir() + "large_world_" + std::to_string(getpid()) + "/";
        ASSERT_EQ(0, std::system(("mkdir -p " + dir).c_str()));
        ASSERT_EQ(1, GEN_WriteAll(dir.c_str()));
        TopLeft = {0, 0}, DownRight = {0, 0};
        ENG3D_Start((dir + "porsh.pcx").c_str(), (dir + "porsh.tab").c_str());
        ASSERT_EQ(1, ENG3D_Ready());
        ASSERT_EQ(1, W3D_Load(ENGINE_BINARY_DIR "/large.w3d", &world)) << W3D_Error();
    }
    void TearDown() override {
        if (world.Object) W3D_Free(&world);
        ENG3D_End();
        EXPECT_EQ(0, std::system(("rm -rf '" + dir + "'").c_str()));
    }

    // Flies the whole flight; every FrameStep-th frame is drawn through
    // both paths and through the fast one in bands by 2 and 4 threads (their
    // hashes into sums) and its polygons counted.
    void Fly(const LargeFlight &flight, std::vector<uint64_t> sums[4], WrapCount &count) {
        View_t view = flight.Start;
        for (size_t f = 0; f < flight.Lines.size(); f++) {
            const ScriptLine_t &line = flight.Lines[f];
            short mx = 0, my = 0, buttons = 0;
            HOST_MouseMotion(line.Mx, line.My);
            HOST_MouseButtons(line.Buttons);
            MOUSE_Get(&mx, &my, &buttons);
            MOUSE_Relative(&mx, &my);
            MOVE_Steer(&view, mx, my, buttons);
            W3D_Update(&world);
            if (f % FrameStep) continue;
            for (int run = 0; run < 4; run++) {
                FAST_Roads.Fast = run > 0;
                FAST_Roads.Threads = run < 2 ? 1 : 2 * (run - 1);
                VID_ClearScreen();
                ENG3D_DisplayView(&world, &view);
                sums[run].push_back(FrameHash());
            }
            FAST_Roads.Threads = 1;
            CountWraps(&world, &view, count);
        }
    }
};

} // namespace

// Along the low flight points leave 16 bits in many frames; clipped in 16
// bits some of their polygons would come out across the screen, clipped in
// 32 none does, and both paths draw the same frames, with one thread or
// in bands by two and four.
TEST_F(LargeWorld, LowFlightClipsFarPointsInsteadOfWrapping) {
    LargeFlight flight = ReadLargeFlight("large_low.txt");
    ASSERT_GT(flight.Lines.size(), 1000u);
    std::vector<uint64_t> sums[4];
    WrapCount count;
    Fly(flight, sums, count);
    std::printf("%ld frames: points beyond 16 bits: %ld in %ld polygons; wrapped in 16 bits: %ld "
                "(in %ld frames), in 32: %ld\n",
                count.Frames, count.Beyond16, count.Polygons, count.WrappedOld,
                count.FramesWrappedOld, count.WrappedNew);
    EXPECT_GT(count.Polygons, 100);
    EXPECT_GT(count.WrappedOld, 10);
    EXPECT_EQ(0, count.WrappedNew);
    for (int run = 1; run < 4; run++) {
        ASSERT_EQ(sums[0].size(), sums[run].size());
        for (size_t f = 0; f < sums[0].size(); f++)
            ASSERT_EQ(sums[0][f], sums[run][f]) << "run " << run << ", frame " << f * FrameStep;
    }
}
