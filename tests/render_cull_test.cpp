// Tests of the fast frame's culling by bounds (render/fast/viewcull.cpp):
// random worlds seen from random cameras (inside and outside the world, on
// the corners and edges of block boxes, looking along their faces), in
// several views. Every polygon of a block the culling hides must come out
// of the straightforward near clipping, projection and view clipping with
// no points, and every frame must be the straightforward path's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "math/transfrm.h"
#include "world/objtransform.h"
#include "render/eng3d.h"
#include "render/fast/geometry.h"
#include "render/fast/raster.h"
#include "tools/datagen/datagen.h"
#include "video/video.h"

namespace {

// A rolling grid of n x n cells, 40 units apart, of random heights and
// textures, laid out as the height-map builder lays out its terrain.
void RandomTerrain(Object_t *object, int n, std::mt19937 &rng) {
    std::uniform_real_distribution<float> height(-150, 150);
    std::uniform_int_distribution<int> texture(0, TexturesNumber - 1);
    int side = n + 1;
    W3D_InitObject(object, side * side, n * n);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            object->Vertex[x + y * side].Local = {x * 40.0f - n * 20, height(rng),
                                                  y * 40.0f - n * 20};
    for (int p = 0; p < n * n; p++) {
        Polygon_t *poly = &object->Polygon[p];
        W3D_InitPolygon(poly, 4);
        int a = p % n + p / n * side, b = a + side;
        W3D_SetVert(poly, 4, a, b, b + 1, a + 1);
        poly->Texture = texture(rng);
        TEX_Setup(poly, object);
    }
    object->Scaling = {1, 1, 1}, object->Angle = {128, 0, 0}, object->Position = {0, 0, 0};
    object->NeedUpdate = 1;
}

// Polygons of 3 to 8 corners (one of 24 now and then, more than near
// clipping takes) scattered around a point, each on its own corners.
void RandomSoup(Object_t *object, std::mt19937 &rng) {
    std::uniform_real_distribution<float> at(-300, 300), angle(0, 6.2831853f);
    int polygons = 40, corners = 0;
    std::vector<int> count(polygons);
    for (int p = 0; p < polygons; p++) corners += count[p] = p == 7 ? 24 : 3 + (int)(rng() % 6);
    W3D_InitObject(object, corners, polygons);
    int next = 0;
    for (int p = 0; p < polygons; p++) {
        Polygon_t *poly = &object->Polygon[p];
        W3D_InitPolygon(poly, count[p]);
        float cx = at(rng), cy = at(rng) / 3, cz = at(rng), r = 20 + at(rng) / 10,
              tilt = angle(rng);
        for (int c = 0; c < count[p]; c++) {
            float a = 6.2831853f * c / count[p];
            object->Vertex[next].Local = {cx + r * std::cos(a),
                                          cy + r * std::sin(a) * std::cos(tilt),
                                          cz + r * std::sin(a) * std::sin(tilt)};
            poly->Vertex[c] = next++;
        }
        poly->Texture = (int)(rng() % TexturesNumber);
        TEX_Setup(poly, object);
    }
    object->Scaling = {1, 1, 1}, object->Angle = {0, 0, 0};
    object->Position = {at(rng), -200, at(rng)};
    object->NeedUpdate = 1;
}

// A world of a terrain of 32 x 32 cells (16 blocks), a polygon soup and
// cubes, placed by the update.
void RandomWorld(World_t *world, std::mt19937 &rng) {
    const int cubes = 30;
    W3D_Init(world, 2 + cubes);
    RandomTerrain(&world->Object[0], 32, rng);
    RandomSoup(&world->Object[1], rng);
    std::uniform_real_distribution<float> at(-700, 700), scale(0.5f, 6), turn(0, 256);
    for (int o = 2; o < world->Count; o++) {
        W3D_AddCube(world, o, (int)(rng() % TexturesNumber));
        Object_t &cube = world->Object[o];
        float s = scale(rng);
        cube.Scaling = {s, s * 2, s};
        cube.Angle = {turn(rng), turn(rng), 0};
        cube.Position = {at(rng), -150 - 10 * s, at(rng)};
    }
    W3D_Update(world);
}

// The view: rectangle, focal distance and near plane.
struct ViewCase {
    _2D TopLeft, DownRight;
    uint16_t Focal, ZMin;
};

const ViewCase Views[] = {
    {{0, 0}, {320, 200}, 200, 20},  // the flythrough's
    {{40, 30}, {250, 160}, 120, 5}, // a smaller window off the centre
    {{0, 0}, {320, 200}, 2000, 1},  // a long focal distance: points past 16 bits
    {{100, 80}, {100, 80}, 200, 0}, // one pixel, a near plane through the eye
};

class RenderCull : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        dir = ::testing::TempDir() + "render_cull_" + std::to_string(getpid()) + "/";
        ASSERT_EQ(0, system(("mkdir -p " + dir).c_str()));
        ASSERT_EQ(1, GEN_WriteAll(dir.c_str()));
        TopLeft = {0, 0}, DownRight = {0, 0};
        ENG3D_Start((dir + "porsh.pcx").c_str(), (dir + "porsh.tab").c_str());
        ASSERT_EQ(1, ENG3D_Ready());
    }
    void TearDown() override {
        ENG3D_End();
        FAST_Roads.Fast = 1;
        for (const char *f : {"porsh.pcx", "porsh.tab", "castle.txt"})
            std::remove((dir + f).c_str());
        rmdir(dir.c_str());
        TopLeft = {0, 0}, DownRight = {0, 0};
        Focal_Distance = 200, ZMin = 20;
    }
};

// A camera of the n-th kind: inside the world, far outside it, on a
// corner or an edge of a block's box (a hair inside or outside of it), or
// on a box's face looking along it.
View_t Camera(int n, const World_t &world, std::mt19937 &rng) {
    std::uniform_real_distribution<float> unit(-1, 1), turn(0, 256);
    View_t view = {{700 * unit(rng), -300 + 250 * unit(rng), 700 * unit(rng)},
                   {turn(rng) / 4 - 32, turn(rng), n % 7 ? 0 : turn(rng)}};
    int kind = n % 4;
    if (kind == 1) {
        view.Position = {3000 * unit(rng), -1500 + 1500 * unit(rng), 3000 * unit(rng)};
        return view;
    }
    if (kind == 0) return view;
    // A block of a random object, and a corner of its box.
    const Object_t &object = world.Object[rng() % world.Count];
    const FAST_CullObject_t *c = FAST_CullFind(&object);
    if (!c) return view;
    const FAST_CullBlock_t &b = c->Block[rng() % c->BlockCount];
    float hair = (float)(rng() % 3) - 1; // -1, 0 or 1 unit off
    double corner[3];
    for (int i = 0; i < 3; i++) corner[i] = b.C[i] + (rng() % 2 ? b.E[i] : -b.E[i]) + hair;
    if (kind == 2) { // an edge: one coordinate anywhere along it
        int along = rng() % 3;
        corner[along] = b.C[along] + b.E[along] * unit(rng);
    }
    view.Position = {(float)corner[0], (float)corner[1], (float)corner[2]};
    if (kind == 3) view.Angle = {0, (float)(64 * (rng() % 4)), 0}; // along a face
    return view;
}

// Every polygon of every hidden block of World's objects (and every object
// of a hidden group is hidden itself), through the
// straightforward clipping with the vertices aligned as the reference
// aligns them: no points. Counts the hidden polygons, and those of them
// hidden beside the view (some corner in front of the near plane).
void CheckHiddenBlocks(World_t *world, View_t *view, long &hidden, long &beside) {
    Matrix_t matrix;
    ENG3D_CameraMatrix(view, matrix);
    for (int o = 0; o < world->Count; o++) TR_AlignObject(world->Object[o], matrix);
    FAST_CullBeginFrame(matrix);
    FAST_CullBeginWorld(world);
    CPolygon_t near;
    Polygon2D_t flat, clip;
    for (int o = 0; o < world->Count; o++) {
        Object_t *object = &world->Object[o];
        FAST_CullObject_t *c = FAST_CullFind(object);
        ASSERT_NE(c, nullptr) << "object " << o;
        bool whole = FAST_CullTestBlocks(c) == 0;
        // A group out of view holds only objects out of view.
        if (FAST_CullGroupHidden(world, o)) {
            ASSERT_TRUE(whole) << "object " << o;
        }
        for (int r = 0; r < c->RunCount; r++) {
            const FAST_CullRun_t &run = c->Run[r];
            if (!whole && c->Visible[run.Block]) continue;
            for (int p = run.First; p < run.First + run.Count; p++) {
                Polygon_t *poly = &object->Polygon[p];
                hidden++;
                bool front = false;
                for (int k = 0; k < poly->Count; k++)
                    front |= object->Vertex[poly->Vertex[k]].Aligned.z >= ZMin;
                beside += front;
                CLIP_Z(poly, object, &near);
                if (near.Count == 0) continue;
                M3D_Project(&near, &flat, Focal_Distance);
                CLIP_Polygon(&flat, &clip);
                ASSERT_EQ(clip.PointsCount, 0) << "object " << o << " polygon " << p;
            }
        }
    }
}

TEST_F(RenderCull, HiddenBlocksDrawNothingAndFramesMatch) {
    std::mt19937 rng(2026);
    long hidden = 0, beside = 0;
    for (int w = 0; w < 4; w++) {
        World_t world;
        RandomWorld(&world, rng);
        for (const ViewCase &v : Views) {
            TopLeft = v.TopLeft, DownRight = v.DownRight, Focal_Distance = v.Focal, ZMin = v.ZMin;
            Origin = {(int16_t)((TopLeft.x + DownRight.x) / 2),
                      (int16_t)((TopLeft.y + DownRight.y) / 2)};
            for (int n = 0; n < 40; n++) {
                SCOPED_TRACE("world " + std::to_string(w) + " view " + std::to_string(&v - Views) +
                             " camera " + std::to_string(n));
                View_t view = Camera(n, world, rng);
                CheckHiddenBlocks(&world, &view, hidden, beside);
                if (HasFatalFailure()) return;
                std::vector<uint8_t> frame[2];
                std::vector<ZBUFTYPE> depth[2];
                for (uint16_t fast = 0; fast < 2; fast++) {
                    FAST_Roads.Fast = fast;
                    VID_ClearScreen();
                    std::fill(zbuffer, zbuffer + MEMORYSIZE, (ZBUFTYPE)(n * 7919)); // the clear's
                    ENG3D_DisplayView(&world, &view);
                    frame[fast].assign(SCREENBUFFER, SCREENBUFFER + MEMORYSIZE);
                    depth[fast].assign(zbuffer, zbuffer + MEMORYSIZE);
                }
                ASSERT_TRUE(frame[0] == frame[1]);
                ASSERT_TRUE(depth[0] == depth[1]); // also where nothing was drawn
            }
        }
        W3D_Free(&world);
    }
    // The cameras meet both kinds of hidden block: behind the near plane
    // and beside the view.
    EXPECT_GT(hidden - beside, 10000);
    EXPECT_GT(beside, 10000);
}

// A cube a fiftieth of a unit across, 100 units ahead of the eye, swept in
// steps of 1/64 pixel across each side of the view and across the ends of
// the 16-bit screen coordinates: where it is hidden, no straightforward
// clipping of its faces keeps a point.
TEST_F(RenderCull, SliversAtTheSidesAreHiddenOnlyWhenNothingIsDrawn) {
    World_t world;
    W3D_Init(&world, 1);
    W3D_AddCube(&world, 0, 1);
    Object_t &cube = world.Object[0];
    cube.Scaling = {0.001f, 0.001f, 0.001f};
    View_t view = {{0, 0, 0}, {0, 0, 0}};
    long hidden = 0, beside = 0, placed = 0;
    for (const ViewCase &v : Views) {
        TopLeft = v.TopLeft, DownRight = v.DownRight, Focal_Distance = v.Focal, ZMin = v.ZMin;
        Origin = {(int16_t)((TopLeft.x + DownRight.x) / 2),
                  (int16_t)((TopLeft.y + DownRight.y) / 2)};
        // Screen coordinates around which to sweep, along x (0) and y (1).
        const double around[2][4] = {{(double)TopLeft.x, DownRight.x + 1.0, -32768, 32768},
                                     {(double)TopLeft.y, DownRight.y + 1.0, -32768, 32768}};
        for (int axis = 0; axis < 2; axis++)
            for (double centre : around[axis])
                for (int step = -128; step <= 64; step++) {
                    double screen = centre + step / 64.0, z = 100;
                    double at = (screen - (axis ? Origin.y : Origin.x)) * z / Focal_Distance;
                    cube.Position = {axis ? 0.0f : (float)at, axis ? (float)at : 0.0f, (float)z};
                    cube.NeedUpdate = 1;
                    W3D_Update(&world);
                    placed++;
                    CheckHiddenBlocks(&world, &view, hidden, beside);
                    ASSERT_FALSE(HasFatalFailure())
                        << "view " << &v - Views << " axis " << axis << " at " << screen;
                }
    }
    EXPECT_GT(beside, placed / 3); // 6 faces a cube
    W3D_Free(&world);
}

// An object whose World changes without an update keeps its blocks: the
// culling follows the update alone (Placed), which every placing of the
// world goes through. An update makes them afresh.
TEST_F(RenderCull, BlocksFollowTheUpdate) {
    std::mt19937 rng(7);
    World_t world;
    RandomWorld(&world, rng);
    Object_t &cube = world.Object[2];
    const FAST_CullObject_t *before = FAST_CullFind(&cube);
    ASSERT_NE(before, nullptr);
    double centre = before->Block[0].C[0];
    cube.Position.x += 1000;
    cube.NeedUpdate = 1;
    W3D_Update(&world);
    const FAST_CullObject_t *after = FAST_CullFind(&cube);
    ASSERT_NE(after, nullptr);
    EXPECT_NEAR(after->Block[0].C[0], centre + 1000, 1);
    // Objects never placed, or with coordinates that are not finite, are
    // not culled.
    Object_t unplaced = cube;
    unplaced.Placed = 0;
    EXPECT_EQ(FAST_CullFind(&unplaced), nullptr);
    cube.Vertex[0].Local.x = NAN;
    cube.NeedUpdate = 1;
    W3D_Update(&world);
    EXPECT_EQ(FAST_CullFind(&cube), nullptr);
    W3D_Free(&world);
}

} // namespace
