// Worlds of the world builder's statements drawn through both paths: split
// terrain cells over the castle's map along the castle flight (every frame
// the same, and no hole in the ground where a four-cornered cell that is
// not flat would lose its face), and the shapes seen from around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "render/stats.h"
#include "render_flight.h"
#include "tools/worldtool/scene.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
const int SplitFrames = 150; // the sanitizer build is many times slower
#else
const int SplitFrames = 3000;
#endif

// The pixels of the frame's depth buffer that hold a depth, a bit each.
std::vector<uint64_t> DrawnMask() {
    std::vector<uint64_t> mask((MEMORYSIZE + 63) / 64, 0);
    for (uint32_t i = 0; i < MEMORYSIZE; i++)
        if (zbuffer[i] != TEX_ZEMPTY) mask[i / 64] |= 1ull << (i % 64);
    return mask;
}

// Every face of the object turned to face the other way, its texture
// anchored anew: the ground seen from below.
void TurnFaces(Object_t *Object) {
    for (int p = 0; p < Object->PolygonCount; p++) {
        Polygon_t *poly = &Object->Polygon[p];
        std::reverse(poly->Vertex, poly->Vertex + poly->Count);
        TEX_Setup(poly, Object);
    }
    Object->NeedUpdate = 1;
}

class SplitTerrain : public CastleFlight {
  protected:
    // The castle terrain as the scene builds it, with or without split.
    void UseScene(const char *options) {
        std::ofstream(dir + "split.scene")
            << "terrain castle.txt points 33 33 spacing 50 " << options << "\n";
        WtScene_t scene;
        std::string error;
        ASSERT_EQ(1, WT_ReadScene((dir + "split.scene").c_str(), &scene, error)) << error;
        W3D_Free(&world);
        ASSERT_EQ(1, WT_BuildWorld(&scene, &world, error)) << error;
        std::remove((dir + "split.scene").c_str());
    }
    // Whether the camera at p is above the terrain's 33 x 33 grid and above
    // every corner of the cell below it. From there the ground's underside
    // cannot be seen: a ray that goes below the ground crosses it from above
    // first, and one that leaves the grid does not come back to it.
    bool AboveTheGround(_3D p) const {
        double gx = (p.x + 825) / 50, gy = (825 - p.z) / 50;
        if (gx < 0 || gy < 0 || gx >= 32 || gy >= 32) return false;
        int x = (int)gx, y = (int)gy;
        const Vertex_t *v = world.Object[0].Vertex;
        for (int corner : {0, 1, 33, 34})
            if (p.y >= v[x + y * 33 + corner].World.y) return false; // up is -y
        return true;
    }
    // The blocks of 2x2 pixels of each frame of the flight that the
    // terrain's faces turned the other way cover while its own faces leave
    // them undrawn: the terrain's outline seen from both sides, less what its
    // faces draw. (Single pixels along shared edges differ by the
    // rasterizer's rounding between any two polygons.)
    std::vector<int> Holes(const std::vector<int> &lines, uint16_t fast,
                           std::vector<uint64_t> *sums) {
        std::vector<std::vector<uint64_t>> front;
        *sums = Fly(lines, fast, [&](size_t) { front.push_back(DrawnMask()); });
        TurnFaces(world.Object);
        std::vector<int> holes;
        Fly(lines, fast, [&](size_t f) {
            if (!AboveTheGround(flown.Position)) return holes.push_back(-1);
            std::vector<uint64_t> back = DrawnMask();
            int w = MODEINFO.XResolution, h = MODEINFO.YResolution, n = 0;
            auto hole = [&](int x, int y) {
                size_t i = (size_t)y * w + x;
                return (back[i / 64] & ~front[f][i / 64]) >> (i % 64) & 1;
            };
            for (int y = 0; y + 1 < h; y++)
                for (int x = 0; x + 1 < w; x++)
                    n += hole(x, y) && hole(x + 1, y) && hole(x, y + 1) && hole(x + 1, y + 1);
            holes.push_back(n);
        });
        TurnFaces(world.Object);
        return holes;
    }
};

// Seen from above, the ground's faces turned the other way cover nothing
// that its own faces leave undrawn, unless a face is lost: four-cornered
// cells that are not flat lose some, split cells none, in every frame of
// the flight whose camera is above the ground (most of them; -1 marks the
// others).
TEST_F(SplitTerrain, NoFrameOfTheCastleFlightShowsAHole) {
    std::vector<int> lines = Flight(SplitFrames);
    std::vector<uint64_t> sums[2];
    UseScene("");
    std::vector<int> quads = Holes(lines, 1, &sums[0]);
    EXPECT_GT(*std::max_element(quads.begin(), quads.end()), 100);
    int above = (int)std::count_if(quads.begin(), quads.end(), [](int n) { return n >= 0; });
    EXPECT_GT(above, SplitFrames / 2);

    UseScene("split");
    ASSERT_EQ(2048, world.Object[0].PolygonCount);
    std::vector<int> holes[2];
    for (uint16_t fast = 0; fast < 2; fast++) holes[fast] = Holes(lines, fast, &sums[fast]);
    for (int f = 0; f < SplitFrames; f++) {
        ASSERT_EQ(sums[0][f], sums[1][f]) << "frame " << f;
        ASSERT_LE(holes[0][f], 0) << "frame " << f;
        ASSERT_LE(holes[1][f], 0) << "frame " << f << ", fast path";
    }
}

// Every shape statement, hidden faces and a plate that starts in the middle
// of an edge among them, and models (a house of two materials, a cube of
// triangles of two, a pyramid), over a split terrain: both paths draw the
// same frames from cameras all around and among them.
TEST_F(SplitTerrain, ShapesLookTheSameThroughBothPaths) {
    std::ofstream(dir + "house.obj")
        << "v -2 0 1\nv 2 0 1\nv 2 2 1\nv -2 2 1\nv -2 0 -1\nv 2 0 -1\nv 2 2 -1\nv -2 2 -1\n"
           "v 0 3 1\nv 0 3 -1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl wall\n"
           "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\nf 6/1 5/2 8/3\nf 6/1 8/3 7/4\nf 2/1 6/2 7/3 3/4\n"
           "f 5/1 1/2 4/3 8/4\nf 4/1 3/2 9/3\nf 7/1 8/2 10/3\nusemtl roof\n"
           "f 3/1 7/2 10/3 9/4\nf 8/1 4/2 9/3 10/4\n";
    std::ofstream(dir + "cube.obj")
        << "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl stone\n"
           "f 5/1 6/2 7/3\nf 5/1 7/3 8/4\nf 2/1 1/2 4/3\nf 2/1 4/3 3/4\nf 6/1 2/2 3/3\n"
           "f 6/1 3/3 7/4\nf 1/1 5/2 8/3\nf 1/1 8/3 4/4\nusemtl roof\nf 8/1 7/2 3/3\n"
           "f 8/1 3/3 4/4\nf 1/1 2/2 6/3\nf 1/1 6/3 5/4\n";
    std::ofstream(dir + "pyramid.obj") << "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nv 0 2 0\n"
                                          "f 4 3 2 1\nf 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\n";
    std::ofstream(dir + "shapes.scene")
        << "terrain castle.txt points 33 33 spacing 50 split at 0 300 0\n"
           "cube 0 at -60 0 0 scale 2 2 2 hide top\n"
           "cube 2 at -60 -40 0 scale 2 2 2 hide bottom top 12\n"
           "wedge 3 at 0 -10 0 scale 2 1 2 bottom 0 sides 2\n"
           "wedge 4 at 0 -50 0 scale 2 1 2 angle 0 64 0 ramp\n"
           "pyramid 12 at 60 -10 0 scale 2 1 2 bottom 0\n"
           "prism 0 sides 8 at 120 -10 0 scale 2 1 2 top 3 repeat 3 0 0 40\n"
           "prism 2 sides 3 at 180 -10 0 scale 2 1 2 angle 10 20 30\n"
           "plate 11 points -50 0 60  0 0 60  50 0 60  50 -40 60  -50 -40 60\n"
           "model house.obj at 40 10 80 scale 15 15 15 angle 128 40 0\n"
           "material wall 2\nmaterial roof 3\n"
           "model cube.obj at -120 -10 -60 scale 15 15 15 angle 10 30 0 texture 4\n"
           "material roof 12\n"
           "model pyramid.obj at 100 0 -80 scale 20 20 20 texture 3\n";
    WtScene_t scene;
    std::string error;
    ASSERT_EQ(1, WT_ReadScene((dir + "shapes.scene").c_str(), &scene, error)) << error;
    W3D_Free(&world);
    int built = WT_BuildWorld(&scene, &world, error);
    std::remove((dir + "shapes.scene").c_str());
    for (const char *model : {"house.obj", "cube.obj", "pyramid.obj"})
        std::remove((dir + model).c_str());
    ASSERT_EQ(1, built) << error;
    W3D_Update(&world);
    std::mt19937 rng(30);
    std::uniform_real_distribution<float> x(-150, 250), y(-150, 0), z(-250, 100), a(0, 256);
    int drawn = 0;
    for (int n = 0; n < 120; n++) {
        View_t view = {{x(rng), y(rng), z(rng)}, {a(rng) / 4 - 32, a(rng), 0}};
        std::vector<uint8_t> frame[2];
        for (uint16_t fast = 0; fast < 2; fast++) {
            FAST_Roads.Fast = fast;
            VID_ClearScreen();
            ENG3D_DisplayView(&world, &view);
            frame[fast].assign(SCREENBUFFER, SCREENBUFFER + MEMORYSIZE);
        }
        ASSERT_TRUE(frame[0] == frame[1]) << "view " << n;
        drawn += ENG3D_Counters.Count[ENG3D_COUNT_DRAWN] > 20;
    }
    EXPECT_GT(drawn, 40);
}

} // namespace
