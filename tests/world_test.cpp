// The world model: allocation, corner lists, the per-frame update, release.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "address_space.h"
#include "math/maths3d.h"
#include "math/transfrm.h"
#include "world/altitude.h"
#include "world/world3d.h"

namespace {

void ExpectSame(_3D got, _3D want) {
    EXPECT_EQ(want.x, got.x);
    EXPECT_EQ(want.y, got.y);
    EXPECT_EQ(want.z, got.z);
}

// A world of `count` objects, each with two vertices and one triangle whose
// texture points sit on its corners, at the identity transform.
void MakeWorld(World_t *world, int count) {
    W3D_Init(world, count);
    for (int i = 0; i < count; i++) {
        Object_t *obj = &world->Object[i];
        W3D_InitObject(obj, 2, 1);
        obj->Vertex[0].Local = {1, 2, 3};
        obj->Vertex[1].Local = {-4, 5, 0.5f};
        Polygon_t *poly = &obj->Polygon[0];
        W3D_InitPolygon(poly, 3);
        W3D_SetVert(poly, 3, 0, 1, 0);
        poly->Texture = 1;
        poly->P.Local = obj->Vertex[1].Local;
        poly->M.Local = obj->Vertex[0].Local;
        poly->N.Local = obj->Vertex[0].Local;
        obj->Scaling = {1, 1, 1};
        obj->Angle = {0, 0, 0};
        obj->Position = {0, 0, 0};
        obj->NeedUpdate = 1;
    }
}

class WorldTest : public ::testing::Test {
  protected:
    void SetUp() override { M3D_Init(); }
    void TearDown() override { W3D_Free(&world); }
    World_t world;
};

TEST_F(WorldTest, SetVertStoresCornersInOrder) {
    MakeWorld(&world, 1);
    Polygon_t *poly = &world.Object[0].Polygon[0];
    W3D_SetVert(poly, 0);
    EXPECT_EQ(0, poly->Vertex[0]);
    EXPECT_EQ(1, poly->Vertex[1]);
    std::free(poly->Vertex);
    W3D_InitPolygon(poly, 4);
    W3D_SetVert(poly, 4, 0, 1, 5, 4);
    EXPECT_EQ(4, poly->Count);
    EXPECT_EQ((std::vector<int>{0, 1, 5, 4}), std::vector<int>(poly->Vertex, poly->Vertex + 4));
}

TEST_F(WorldTest, EmptyWorld) {
    W3D_Init(&world, 0);
    EXPECT_EQ(0, world.Count);
    W3D_Update(&world);
}

// Scale, then rotate, then move: (0, 0, 1) scaled to (0, 0, 2), turned a
// quarter about y to (2, 0, 0), moved to (2, 0, 100).
TEST_F(WorldTest, UpdateScalesRotatesThenMoves) {
    MakeWorld(&world, 1);
    Object_t *obj = &world.Object[0];
    W3D_UpdateObject(obj);
    ExpectSame(obj->Vertex[0].World, obj->Vertex[0].Local);
    ExpectSame(obj->Polygon[0].P.World, obj->Vertex[1].Local);

    obj->Vertex[0].Local = {0, 0, 1};
    obj->Scaling = {2, 2, 2};
    obj->Angle = {0, 64, 0};
    obj->Position = {0, 0, 100};
    W3D_UpdateObject(obj);
    EXPECT_NEAR(2, obj->Vertex[0].World.x, 1e-5);
    EXPECT_NEAR(0, obj->Vertex[0].World.y, 1e-5);
    EXPECT_NEAR(100, obj->Vertex[0].World.z, 1e-5);
    ExpectSame(obj->Vertex[0].Local, {0, 0, 1});
}

// Fractional angles truncate toward zero before the rotation takes their
// low 8 bits; out-of-range ones are defined (they select step 0).
TEST_F(WorldTest, UpdateTruncatesAngles) {
    struct {
        float angle;
        int steps;
    } cases[] = {{1.9f, 1}, {-1.9f, -1}, {-0.5f, 0}, {64.99f, 64}, {300.5f, 44}, {3e9f, 0}};
    MakeWorld(&world, 1);
    Object_t *obj = &world.Object[0];
    for (const auto &c : cases) {
        obj->Angle = {c.angle, c.angle, c.angle};
        obj->Position = {7, -3, 2};
        W3D_UpdateObject(obj);
        Matrix_t m;
        MAT_Identity(m);
        TR_Rotate(m, c.steps, c.steps, c.steps);
        TR_Translate(m, 7, -3, 2);
        for (int v = 0; v < 2; v++) {
            _3D want;
            VEC_MultMatrix(obj->Vertex[v].Local, m, want);
            SCOPED_TRACE(c.angle);
            ExpectSame(obj->Vertex[v].World, want);
        }
    }
}

// W3D_Update recomputes only flagged objects and clears the flags;
// W3D_UpdateObject recomputes whatever the flag says.
TEST_F(WorldTest, UpdateFollowsNeedUpdate) {
    MakeWorld(&world, 3);
    world.Object[1].NeedUpdate = 0;
    world.Object[1].Vertex[0].World = {9, 9, 9};
    world.Object[2].NeedUpdate = 5;
    W3D_Update(&world);
    for (int i = 0; i < 3; i++) EXPECT_EQ(0, world.Object[i].NeedUpdate) << i;
    ExpectSame(world.Object[0].Vertex[0].World, {1, 2, 3});
    ExpectSame(world.Object[1].Vertex[0].World, {9, 9, 9});
    ExpectSame(world.Object[2].Vertex[0].World, {1, 2, 3});

    // A moved object without the flag keeps its World coordinates.
    world.Object[0].Position = {10, 0, 0};
    W3D_Update(&world);
    ExpectSame(world.Object[0].Vertex[0].World, {1, 2, 3});
    W3D_UpdateObject(&world.Object[0]);
    ExpectSame(world.Object[0].Vertex[0].World, {11, 2, 3});
    ExpectSame(world.Object[0].Polygon[0].M.World, {11, 2, 3});

    world.Object[1].NeedUpdate = 1;
    W3D_Update(&world);
    ExpectSame(world.Object[1].Vertex[0].World, {1, 2, 3});
    EXPECT_EQ(0, world.Object[1].NeedUpdate);
}

// A world saved before its first update writes its vertices' World and
// Aligned parts: the builders leave them zero, whatever the allocator held
// (memory freed just before is given out again; the sanitizer fills fresh
// memory with a pattern of its own).
TEST_F(WorldTest, BuildersLeaveWorldAndAlignedZero) {
    std::string map = testing::TempDir() + "world_test_map_" + std::to_string(getpid()) + ".txt";
    FILE *f = std::fopen(map.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs("1 2 3 4 5 6 7 8 9", f);
    std::fclose(f);
    W3D_Init(&world, 2);
    const size_t sizes[] = {8 * sizeof(Vertex_t), 9 * sizeof(Vertex_t)};
    for (size_t size : sizes) {
        void *used = std::malloc(size);
        std::memset(used, 0xA5, size);
        asm volatile("" : : "r"(used) : "memory"); // the bytes are written before the free
        std::free(used);
    }
    W3D_AddCube(&world, 0, 3);
    ASSERT_EQ(1, ALT_LoadASCII(map.c_str(), &world.Object[1], 3, 3, 10));
    std::remove(map.c_str());
    for (int o = 0; o < 2; o++)
        for (int v = 0; v < world.Object[o].VertexCount; v++) {
            const Vertex_t &vertex = world.Object[o].Vertex[v];
            const _3D zero = {0, 0, 0};
            EXPECT_EQ(0, std::memcmp(&zero, &vertex.World, sizeof zero)) << o << " " << v;
            EXPECT_EQ(0, std::memcmp(&zero, &vertex.Aligned, sizeof zero)) << o << " " << v;
        }
}

#if !defined(__SANITIZE_ADDRESS__) // the sanitizer ends the program when memory runs out
// Takes every block of `size` bytes the allocator still has.
void UseUpMemory(std::vector<void *> &held, size_t size) {
    while (void *p = std::malloc(size)) held.push_back(p);
}

// When memory runs out, every allocating operation of the world model and
// its builders reports 0 and leaves what W3D_Free releases safely; none
// ends the program. Run in a child under an address-space limit.
TEST(WorldMemory, FailedAllocationsReportZero) {
    pid_t child = fork();
    if (child == 0) {
        rlimit limit = {TEST_AddressSpace() + (16u << 20), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        World_t big;
        if (W3D_Init(&big, 1 << 30) != 0 || big.Count != 0) _exit(1);
        W3D_Free(&big);
        World_t world;
        if (W3D_Init(&world, 3) != 1) _exit(2);
        Object_t *obj = &world.Object[0];
        if (W3D_InitObject(obj, 1 << 28, 4) != 0 || obj->VertexCount != 0 ||
            obj->PolygonCount != 0 || obj->Vertex || obj->Polygon)
            _exit(3);
        if (W3D_InitObject(obj, 4, 1 << 28) != 0 || obj->VertexCount != 0 || obj->Polygon) _exit(4);
        if (W3D_InitObject(obj, 3, 1) != 1) _exit(5);
        Polygon_t *poly = &obj->Polygon[0];
        if (W3D_InitPolygon(poly, 1 << 30) != 0 || poly->Count != 0 || poly->Vertex) _exit(6);
        // With the heap used up, the cube and the terrain builders fail too.
        std::vector<void *> held;
        held.reserve(1 << 20);
        UseUpMemory(held, 4096);
        UseUpMemory(held, 64);
        UseUpMemory(held, 16);
        if (W3D_AddCube(&world, 1, 2) != 0 || world.Object[1].VertexCount != 0 ||
            world.Object[1].PolygonCount != 0)
            _exit(7);
        Object_t before = world.Object[2] = Object_t{};
        if (ALT_LoadASCII("/dev/zero", &world.Object[2], 17, 17, 10) != 0 ||
            std::memcmp(&before, &world.Object[2], sizeof before))
            _exit(8);
        for (void *p : held) std::free(p);
        W3D_Free(&world);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status));
}
#endif

} // namespace
