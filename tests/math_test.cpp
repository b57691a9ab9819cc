// Points, vectors, matrices, angle tables and transformations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "math/maths3d.h"
#include "math/transfrm.h"
#include "world/objtransform.h"

namespace {

void ExpectNear(_3D got, _3D want, float eps = 1e-6f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

void ExpectSame(const Matrix_t a, const Matrix_t b) {
    EXPECT_EQ(0, std::memcmp(a, b, sizeof(Matrix_t)));
}

_3D Apply(const Matrix_t m, _3D p) {
    _3D out;
    VEC_MultMatrix(p, m, out);
    return out;
}

// A matrix with no zero, one or symmetric element, to catch swapped indexes.
void Sample(Matrix_t m) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) m[i][j] = 1.5f + i * 4 + j * 0.25f;
}

class MathTest : public ::testing::Test {
  protected:
    void SetUp() override { M3D_Init(); }
};

TEST(MathPoint, P2DKeepsLow16Bits) {
    struct {
        int x, y;
        int16_t wx, wy;
    } cases[] = {
        {70000, -1, 4464, -1},
        {0, 40000, 0, -25536},
        {-32769, 32768, 32767, -32768},
        {65536, -65536, 0, 0},
    };
    for (const auto &c : cases) {
        _2D p = P2D(c.x, c.y);
        EXPECT_EQ(c.wx, p.x) << c.x;
        EXPECT_EQ(c.wy, p.y) << c.y;
    }
}

// The angles of a quarter and half turn are not exact in double, so the
// tables hold tiny non-zero values where the true cosine or sine is 0.
TEST_F(MathTest, TablesHoldTinyValuesAtQuarterTurns) {
    EXPECT_EQ(0.0f, SinTable[0]);
    EXPECT_EQ(1.0f, CosTable[0]);
    EXPECT_EQ(0.70710677f, SinTable[32]);
    EXPECT_EQ(1.0f, SinTable[64]);
    EXPECT_EQ(-1.0f, CosTable[128]);
    EXPECT_EQ(-1.0f, SinTable[192]);
    EXPECT_EQ((float)std::cos(3.141592653589793 / 2), CosTable[64]);
    EXPECT_EQ((float)std::sin(3.141592653589793), SinTable[128]);
    EXPECT_EQ((float)std::cos(3.141592653589793 * 1.5), CosTable[192]);
    EXPECT_NE(0.0f, CosTable[64]);
    EXPECT_NE(0.0f, SinTable[128]);
    EXPECT_NE(0.0f, CosTable[192]);
    EXPECT_LT(std::fabs(CosTable[64]), 1e-15f);
}

// The step tables are glibc's sine and cosine, and the sine and cosine of
// steps give the C library's values at and between whole steps: checked to
// the bit where the C library is glibc (the tables' source).
TEST(MathSteps, TablesAndStepsAreTheCLibrarysValues) {
#if defined(__GLIBC__)
    const double pi = 3.141592653589793;
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int i = 0; i < 256; i++) {
        volatile double a = pi * i / 128; // computed at run time, not folded
        EXPECT_TRUE(same(std::sin(a), M3D_SinSteps[i])) << i;
        EXPECT_TRUE(same(std::cos(a), M3D_CosSteps[i])) << i;
    }
    for (double steps : {0.0, 1.0, 64.0, 128.0, 255.0, 0.5, 255.5, -1.0, -0.0, 256.0, 300.0, 1e9,
                         (double)NAN, (double)INFINITY}) {
        volatile double a = steps * pi / 128;
        EXPECT_TRUE(same(std::sin(a), M3D_SinOfSteps(steps)) || std::isnan(steps)) << steps;
        EXPECT_TRUE(same(std::cos(a), M3D_CosOfSteps(steps)) || std::isnan(steps)) << steps;
    }
    EXPECT_TRUE(std::isnan(M3D_SinOfSteps(NAN)) && std::isnan(M3D_CosOfSteps(INFINITY)));
#else
    GTEST_SKIP() << "the tables hold glibc's values; this C library is another";
#endif
}

TEST_F(MathTest, VectorOperations) {
    ExpectNear(VEC_Difference({5, 5, 5}, {1, 2, 3}), {4, 3, 2}, 0);
    ExpectNear(VEC_CrossProduct({1, 0, 0}, {0, 1, 0}), {0, 0, 1}, 0);
    ExpectNear(VEC_CrossProduct({0, 1, 0}, {1, 0, 0}), {0, 0, -1}, 0);
    ExpectNear(VEC_CrossProduct({0, 0, 1}, {1, 0, 0}), {0, 1, 0}, 0);
    EXPECT_EQ(32.0f, VEC_DotProduct({1, 2, 3}, {4, 5, 6}));

    _3D v = {3, 0, 4};
    VEC_Normalize(v);
    ExpectNear(v, {0.6f, 0, 0.8f}, 0);
    _3D zero = {0, 0, 0};
    VEC_Normalize(zero);
    ExpectNear(zero, {0, 0, 0}, 0);
    EXPECT_FALSE(std::isnan(zero.x));
}

// Sums are formed in double and rounded once: 1 + 2^-24 + 2^-24 gives
// 1 + 2^-23, where float steps would stay at 1.
TEST_F(MathTest, SumsRoundOnceToFloat) {
    const float e = std::ldexp(1.0f, -24);
    const float want = 1.0f + std::ldexp(1.0f, -23);
    EXPECT_EQ(want, VEC_DotProduct({1, 1, 1}, {1, e, e}));

    Matrix_t m, out;
    MAT_Identity(m);
    m[1][0] = e;
    m[2][0] = e;
    EXPECT_EQ(want, Apply(m, {1, 1, 1}).x);

    Matrix_t row = {{1, e, e, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    Matrix_t ones = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}};
    MAT_Mult(row, ones, out);
    EXPECT_EQ(want, out[0][0]);
}

TEST_F(MathTest, MatrixBasics) {
    Matrix_t m, id, out, copy;
    Sample(m);
    MAT_Identity(id);
    MAT_Mult(m, id, out);
    ExpectSame(m, out);
    MAT_Mult(id, m, out);
    ExpectSame(m, out);

    MAT_Copy(m, copy);
    ExpectSame(m, copy);
    Matrix_t before;
    std::memcpy(before, m, sizeof before);
    MAT_Copy(id, copy);
    ExpectSame(before, m);
    ExpectSame(id, copy);

    // Row 3 and column 3 take part in the product like the others.
    Matrix_t a = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    MAT_Mult(a, a, out);
    EXPECT_EQ(90.0f, out[0][0]);
    EXPECT_EQ(600.0f, out[3][3]);
    EXPECT_EQ(254.0f, out[1][2]);
}

TEST_F(MathTest, MultMatrixIgnoresColumn3) {
    Matrix_t m, junk;
    Sample(m);
    for (int i = 0; i < 4; i++) m[i][3] = i == 3 ? 1.0f : 0.0f;
    MAT_Copy(m, junk);
    junk[0][3] = 7;
    junk[1][3] = -3;
    junk[2][3] = 1e9f;
    junk[3][3] = 0;
    _3D p = {1.25f, -2, 3};
    ExpectNear(Apply(junk, p), Apply(m, p), 0);
    // The origin goes to the translation row.
    ExpectNear(Apply(m, {0, 0, 0}), {m[3][0], m[3][1], m[3][2]}, 0);
}

// Angle steps reduce to their low 8 bits.
TEST_F(MathTest, RotateWrapsAnglesModulo256) {
    struct {
        int a, same;
    } cases[] = {{256, 0}, {-64, 192}, {300, 44}, {-1, 255}, {INT32_MIN, 0}};
    for (const auto &c : cases) {
        Matrix_t a, b;
        Sample(a);
        Sample(b);
        TR_Rotate(a, c.a, c.a, c.a);
        TR_Rotate(b, c.same, c.same, c.same);
        ExpectSame(a, b);
    }
    Matrix_t m, before;
    Sample(m);
    MAT_Copy(m, before);
    TR_Rotate(m, 0, 0, 0);
    ExpectSame(before, m);
}

// Within one call the rotation about y comes first, then x, then z.
TEST_F(MathTest, RotateOrderAndDirection) {
    struct {
        int ax, ay, az;
        _3D in, out;
    } cases[] = {
        {0, 64, 0, {0, 0, 1}, {1, 0, 0}},
        {64, 0, 0, {0, 1, 0}, {0, 0, 1}},
        {0, 0, 64, {1, 0, 0}, {0, 1, 0}},
        {64, 64, 0, {0, 0, 1}, {1, 0, 0}}, // x first would give (0, -1, 0)
        {0, 64, 64, {0, 0, 1}, {0, 1, 0}}, // z first would leave (1, 0, 0)
        {64, 0, 64, {0, 1, 0}, {0, 0, 1}}, // z first would give (-1, 0, 0)
    };
    for (const auto &c : cases) {
        Matrix_t m;
        MAT_Identity(m);
        TR_Rotate(m, c.ax, c.ay, c.az);
        SCOPED_TRACE(testing::Message() << c.ax << " " << c.ay << " " << c.az);
        ExpectNear(Apply(m, c.in), c.out);
    }
}

// Each call appends its step after what the matrix already holds.
TEST_F(MathTest, StepsApplyInCallOrder) {
    Matrix_t m;
    MAT_Identity(m);
    TR_Translate(m, 1, 0, 0);
    TR_Scale(m, 2, 2, 2);
    ExpectNear(Apply(m, {0, 0, 0}), {2, 0, 0}, 0);

    MAT_Identity(m);
    TR_Scale(m, 2, 2, 2);
    TR_Translate(m, 1, 0, 0);
    ExpectNear(Apply(m, {0, 0, 0}), {1, 0, 0}, 0);

    // Rotate then translate: the point turns about the origin, then moves.
    MAT_Identity(m);
    TR_Rotate(m, 0, 64, 0);
    TR_Translate(m, 0, 0, 10);
    ExpectNear(Apply(m, {0, 0, 1}), {1, 0, 10});
    MAT_Identity(m);
    TR_Translate(m, 0, 0, 10);
    TR_Rotate(m, 0, 64, 0);
    ExpectNear(Apply(m, {0, 0, 1}), {11, 0, 0}, 1e-5f);
}

TEST_F(MathTest, ObjectTransformsCarryTexturePoints) {
    Vertex_t verts[2] = {};
    verts[0].Local = {1, 2, 3};
    verts[1].Local = {-4, 5, 6};
    verts[0].Aligned = {9, 9, 9};
    Polygon_t poly = {};
    poly.P.Local = {1, 0, 0};
    poly.M.Local = {0, 1, 0};
    poly.N.Local = {0, 0, 1};
    Object_t obj = {};
    obj.VertexCount = 2;
    obj.PolygonCount = 1;
    obj.Vertex = verts;
    obj.Polygon = &poly;

    Matrix_t m;
    MAT_Identity(m);
    TR_Translate(m, 10, 20, 30);
    TR_Object(obj, m);
    ExpectNear(verts[0].World, {11, 22, 33}, 0);
    ExpectNear(verts[1].World, {6, 25, 36}, 0);
    ExpectNear(poly.P.World, {11, 20, 30}, 0);
    ExpectNear(poly.M.World, {10, 21, 30}, 0);
    ExpectNear(poly.N.World, {10, 20, 31}, 0);
    ExpectNear(verts[0].Local, {1, 2, 3}, 0);
    ExpectNear(verts[0].Aligned, {9, 9, 9}, 0);

    MAT_Identity(m);
    TR_Translate(m, -10, -20, -30);
    TR_AlignObject(obj, m);
    ExpectNear(verts[0].Aligned, {1, 2, 3}, 0);
    ExpectNear(poly.N.Aligned, {0, 0, 1}, 0);
    ExpectNear(verts[0].World, {11, 22, 33}, 0);
    ExpectNear(verts[1].Local, {-4, 5, 6}, 0);
}

} // namespace
