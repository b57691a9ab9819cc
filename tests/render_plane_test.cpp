// Plane setup: plane, back faces, faces without area, texture vectors, light.
#include <gtest/gtest.h>

#include <cmath>

#include "render/eng3d.h"
#include "render/plane.h"
#include "render_fixture.h"

namespace {

// A triangle in camera space, with its texture reference points.
struct PlaneFixture {
    Vertex_t vertex[3]{};
    int index[3] = {0, 1, 2};
    Object_t object{};
    Polygon_t polygon{};

    PlaneFixture(_3D q0, _3D q1, _3D q2) {
        vertex[0].Aligned = q0;
        vertex[1].Aligned = q1;
        vertex[2].Aligned = q2;
        object.VertexCount = 3;
        object.Vertex = vertex;
        polygon.Count = 3;
        polygon.Vertex = index;
        polygon.P.Aligned = q1;
        polygon.M.Aligned = q0;
        polygon.N.Aligned = q2;
    }
    void Set() { ENG3D_SetPlane(&polygon, &object); }
};

class RenderPlane : public ::testing::Test {
  protected:
    Keep<_3D> keepLight{LightSource.World};
    void SetUp() override { LightSource.World = {0, -0.57735f, -0.81650f}; }
};

} // namespace

TEST_F(RenderPlane, ClockwiseOnScreenIsABackFace) {
    PlaneFixture f({0, 0, 10}, {1, 0, 10}, {0, 1, 10});
    f.Set();
    EXPECT_EQ(A, 0);
    EXPECT_EQ(B, 0);
    EXPECT_EQ(C, 1);
    EXPECT_EQ(D, -10);
    EXPECT_EQ(backface, 1);
    EXPECT_EQ(edgeon, 0);
}

TEST_F(RenderPlane, CounterClockwiseIsAFrontFaceLitFully) {
    PlaneFixture f({0, 0, 10}, {0, 1, 10}, {1, 0, 10});
    f.Set();
    EXPECT_EQ(A, 0);
    EXPECT_EQ(B, 0);
    EXPECT_EQ(C, -1);
    EXPECT_EQ(D, 10);
    EXPECT_EQ(backface, 0);
    EXPECT_EQ(edgeon, 0);
    // Unit normal (0, 0, -1): d = 0.8165, level 46, clamped to 32.
    EXPECT_EQ(light, 32);
}

TEST_F(RenderPlane, LightLevels) {
    struct Case {
        _3D light;
        int expected;
    };
    // The front face y = -10 with unit normal (0, 1, 0), turned down the
    // screen, under several light directions: level = d * 32 + 20.
    const Case cases[] = {
        {{0, -0.57735f, -0.81650f}, 1}, // d = -0.577: 1.52 -> 1
        {{0, -0.8f, -0.6f}, 1},         // d = -0.8: -5.6 -> -5, clamped to 1
        {{1, 0, 0}, 20},                // d = 0: the ambient level
        {{0, 0.25f, 0.9682458f}, 28},   // d = 0.25: 28
        {{0, 0.375f, 0.9270248f}, 32},  // d = 0.375: exactly 32
        {{0, 0.6f, 0.8f}, 32},          // d = 0.6: 39.2, clamped to 32
    };
    PlaneFixture f({0, -10, 10}, {0, -10, 11}, {1, -10, 10});
    for (const Case &c : cases) {
        LightSource.World = c.light;
        f.Set();
        EXPECT_EQ(backface, 0);
        EXPECT_EQ(light, c.expected) << "light y " << c.light.y;
    }
}

TEST_F(RenderPlane, FacesWithoutAreaAreMarkedEdgeOn) {
    // Plane through the eye: D = 0, not a back face, but seen edge-on.
    PlaneFixture throughEye({0, 0, 10}, {1, 0, 10}, {0, 0, 20});
    throughEye.Set();
    EXPECT_EQ(D, 0);
    EXPECT_EQ(backface, 0);
    EXPECT_EQ(edgeon, 1);
    EXPECT_GE(light, 1);
    EXPECT_LE(light, 32);

    // First three vertices collinear: no plane at all.
    PlaneFixture collinear({0, 0, 10}, {1, 1, 11}, {2, 2, 12});
    collinear.Set();
    EXPECT_EQ(A, 0);
    EXPECT_EQ(B, 0);
    EXPECT_EQ(C, 0);
    EXPECT_EQ(edgeon, 1);
    EXPECT_GE(light, 1);
    EXPECT_LE(light, 32);

    PlaneFixture repeated({5, 5, 30}, {5, 5, 30}, {7, 1, 40});
    repeated.Set();
    EXPECT_EQ(edgeon, 1);
}

TEST_F(RenderPlane, TextureVectorsOfASquareFacingTheEye) {
    // Corners 0, 1, 2 at M, P, N.
    PlaneFixture f({50, 0, 100}, {0, 0, 100}, {0, 50, 100});
    f.Set();
    EXPECT_EQ(A, 0);
    EXPECT_EQ(B, 0);
    EXPECT_EQ(C, -2500);
    EXPECT_EQ(D, 250000);
    EXPECT_EQ(O.x, 0);
    EXPECT_EQ(O.y, 0);
    EXPECT_EQ(O.z, -156250);
    // 1562.5 and -1562.5 truncate toward zero.
    EXPECT_EQ(H.x, 1562);
    EXPECT_EQ(H.y, 0);
    EXPECT_EQ(H.z, 0);
    EXPECT_EQ(V.x, 0);
    EXPECT_EQ(V.y, -1562);
    EXPECT_EQ(V.z, 0);
}

TEST_F(RenderPlane, HugeTextureVectorsDoNotTrap) {
    PlaneFixture f({3e30f, 0, 1e30f}, {0, 0, 1e30f}, {0, 3e30f, 1e30f});
    f.Set();
    // Out of the 32-bit range: the conversion gives INT32_MIN.
    EXPECT_EQ(O.z, INT32_MIN);
}

// The vector search for the largest coordinate against a plain loop over
// the same 18 floats: signs, zeros of both signs, infinities and NaNs (which
// count for none), in every position.
TEST(RenderPlaneNoise, LargestCoordinateIsThePlainLoops) {
    const float specials[] = {0.0f, -0.0f, 1.0f, -3.5f, 1e-40f, -7e30f, 3.4e38f,
                              INFINITY, -INFINITY, NAN, -NAN, 640.0f};
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int trial = 0; trial < 2000; trial++) {
        Vertex_t v[3] = {};
        float *f[18];
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++) f[6 * i + k] = &(&v[i].World.x)[k], f[6 * i + 3 + k] = &(&v[i].Aligned.x)[k];
        double plain = 0;
        for (float *p : f) {
            uint32_t r = next();
            *p = r % 3 == 0 ? specials[(r >> 8) % 12] : (float)((int32_t)(r >> 4) % 100000) / 8;
            double a = *p < 0 ? -(double)*p : *p;
            plain = a > plain ? a : plain;
        }
        ASSERT_EQ(plain, ENG3D_LargestCoordinate(v[0], v[1], v[2])) << "trial " << trial;
    }
}
