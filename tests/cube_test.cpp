// The cube builder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "math/maths3d.h"
#include "world/world3d.h"

namespace {

// Adds a cube to slot 1 of a two-object world and checks its layout, the direction of its faces
// and its response to a world update. The fixture builds a fresh world for each test and keeps a
// byte copy of slot 0 taken before the cube is added. The cube pointer refers into the world's
// object array, so it must not be used once TearDown has freed the world.
class CubeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        M3D_Init();
        W3D_Init(&world, 2);
        W3D_InitObject(&world.Object[0], 0, 0);
        // Differs from the 1 that the cube's own flag gets, so a stray write of that flag into
        // slot 0 shows in the byte comparison.
        world.Object[0].NeedUpdate = 7;
        std::memcpy(&first, &world.Object[0], sizeof first);
        W3D_AddCube(&world, 1, 9);
        cube = &world.Object[1];
    }
    void TearDown() override { W3D_Free(&world); }
    World_t world;
    Object_t first;
    Object_t *cube;
};

TEST_F(CubeTest, FillsOnlyItsSlot) {
    EXPECT_EQ(2, world.Count);
    EXPECT_EQ(0, std::memcmp(&first, &world.Object[0], sizeof first));
    EXPECT_EQ(8, cube->VertexCount);
    ASSERT_EQ(6, cube->PolygonCount);
    EXPECT_EQ(1, cube->NeedUpdate);
    EXPECT_EQ(1.0f, cube->Scaling.y);
    EXPECT_EQ(0.0f, cube->Position.z);

    // Corner order matters, not just the set of corners: it fixes the winding that
    // FacesPointOutward relies on, and P, M and N copy corners 1, 0 and 2, which for face 0 are
    // vertices 1, 0 and 5.
    const int faces[6][4] = {{0, 1, 5, 4}, {5, 6, 7, 4}, {6, 2, 3, 7},
                             {2, 1, 0, 3}, {2, 6, 5, 1}, {4, 7, 3, 0}};
    for (int p = 0; p < 6; p++) {
        const Polygon_t &poly = cube->Polygon[p];
        EXPECT_EQ(9, poly.Texture);
        ASSERT_EQ(4, poly.Count);
        EXPECT_EQ(std::vector<int>(faces[p], faces[p] + 4),
                  std::vector<int>(poly.Vertex, poly.Vertex + 4));
        EXPECT_EQ(0, std::memcmp(&poly.P.Local, &cube->Vertex[poly.Vertex[1]].Local, sizeof(_3D)));
        EXPECT_EQ(0, std::memcmp(&poly.M.Local, &cube->Vertex[poly.Vertex[0]].Local, sizeof(_3D)));
        EXPECT_EQ(0, std::memcmp(&poly.N.Local, &cube->Vertex[poly.Vertex[2]].Local, sizeof(_3D)));
    }
}

// Every corner is at +-10 on each axis and every face turns its front
// (c1 - c0) x (c2 - c1) away from the centre, along its own axis.
TEST_F(CubeTest, FacesPointOutward) {
    for (int v = 0; v < 8; v++) {
        const _3D &l = cube->Vertex[v].Local;
        EXPECT_EQ(10.0f, std::fabs(l.x));
        EXPECT_EQ(10.0f, std::fabs(l.y));
        EXPECT_EQ(10.0f, std::fabs(l.z));
    }
    for (int p = 0; p < 6; p++) {
        const int *c = cube->Polygon[p].Vertex;
        // The mean of the four corners; as the cube is centred on the origin, it also serves as
        // the face's outward direction.
        _3D centre = {0, 0, 0};
        for (int k = 0; k < 4; k++) {
            centre.x += cube->Vertex[c[k]].Local.x / 4;
            centre.y += cube->Vertex[c[k]].Local.y / 4;
            centre.z += cube->Vertex[c[k]].Local.z / 4;
        }
        _3D n =
            VEC_CrossProduct(VEC_Difference(cube->Vertex[c[1]].Local, cube->Vertex[c[0]].Local),
                             VEC_Difference(cube->Vertex[c[2]].Local, cube->Vertex[c[1]].Local));
        VEC_Normalize(n);
        VEC_Normalize(centre);
        // With both vectors at unit length, 1 means the same direction; a face wound the other way
        // would give -1.
        EXPECT_FLOAT_EQ(1.0f, VEC_DotProduct(n, centre)) << "face " << p;
    }
}

TEST_F(CubeTest, NextUpdateAppliesTransform) {
    W3D_Update(&world);
    for (int v = 0; v < 8; v++)
        EXPECT_EQ(0, std::memcmp(&cube->Vertex[v].World, &cube->Vertex[v].Local, sizeof(_3D)));
    cube->Scaling = {2, 2, 2};
    cube->Position = {0, 0, 100};
    // Set again by hand, since assigning the transform fields does not mark the object as changed.
    cube->NeedUpdate = 1;
    W3D_Update(&world);
    EXPECT_EQ(20.0f, cube->Vertex[6].World.x);
    EXPECT_EQ(20.0f, cube->Vertex[6].World.y);
    // Scaling comes before translation: 10 * 2 + 100 = 120, while the reverse order would give (10
    // + 100) * 2 = 220.
    EXPECT_EQ(120.0f, cube->Vertex[6].World.z);
}

} // namespace
