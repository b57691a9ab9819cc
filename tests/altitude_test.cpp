// The number reader and the height-map terrain builder.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "math/maths3d.h"
#include "world/altitude.h"
#include "world/file.h"

namespace {

// The first `count` fields read from a stream holding `text`.
std::vector<int> Fields(const std::string &text, int count) {
    FILE *f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    std::vector<int> out;
    for (int i = 0; i < count; i++) out.push_back(FILE_GetNumber(f));
    std::fclose(f);
    return out;
}

TEST(FileNumber, FieldRules) {
    struct {
        std::string text;
        std::vector<int> fields;
    } cases[] = {
        {"", {0, 0}},
        {"1 2 3 4", {1, 2, 3, 4, 0}},
        {"1 2\r\n3 4", {1, 2, 0, 3, 4}}, // CR LF: one extra field
        {" 5", {0, 5}},                  // a leading blank is a field
        {"-12 7", {-12, 7}},
        {"- 3", {0, 3}},
        {"+7", {0, 7}},    // "+" is no sign
        {"12-5", {12, 5}}, // the minus ends the number as its terminator
        {"--5", {0, 5}},
        {"1,,2", {1, 0, 2}},
        {"987", {987, 0}}, // digits up to the end of the file
        {"007x8", {7, 8}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.fields, Fields(c.text, (int)c.fields.size())) << '"' << c.text << '"';
}

// Numbers beyond 32 bits wrap modulo 2^32.
TEST(FileNumber, OverlongNumbersWrap) {
    EXPECT_EQ((std::vector<int>{INT_MAX, INT_MIN, INT_MIN, INT_MAX, 1, -1}),
              Fields("2147483647 2147483648 -2147483648 -2147483649 4294967297 -4294967297", 6));
    EXPECT_EQ(-1981284352, Fields("10000000000000000000", 1)[0]); // 10^19 mod 2^32
}

class AltitudeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        M3D_Init();
        path = testing::TempDir() + "altitude_test_" + std::to_string(getpid()) + ".txt";
        std::memset(&obj, 0xA5, sizeof obj);
    }
    void TearDown() override {
        if (built) {
            World_t w = {1, (Object_t *)std::malloc(sizeof(Object_t))};
            w.Object[0] = obj;
            W3D_Free(&w);
        }
        std::remove(path.c_str());
    }
    void Write(const std::string &text) { std::ofstream(path, std::ios::binary) << text; }
    bool Build(const std::string &text, int sx, int sy, int sc) {
        Write(text);
        built = ALT_LoadASCII(path.c_str(), &obj, sx, sy, sc) == 1;
        return built;
    }
    std::vector<int> Corners(int p) {
        const Polygon_t &poly = obj.Polygon[p];
        return std::vector<int>(poly.Vertex, poly.Vertex + poly.Count);
    }
    void ExpectLocal(int v, float x, float y, float z) {
        EXPECT_EQ(x, obj.Vertex[v].Local.x) << v;
        EXPECT_EQ(y, obj.Vertex[v].Local.y) << v;
        EXPECT_EQ(z, obj.Vertex[v].Local.z) << v;
    }
    std::string path;
    Object_t obj;
    bool built = false;
};

// Heights come y-fastest from the file, vertices are numbered x-fastest.
TEST_F(AltitudeTest, TwoByTwoGrid) {
    ASSERT_TRUE(Build("1 2 3 4", 2, 2, 10));
    EXPECT_EQ(4, obj.VertexCount);
    EXPECT_EQ(1, obj.PolygonCount);
    ExpectLocal(0, -10, 1, -10);
    ExpectLocal(1, 0, 3, -10);
    ExpectLocal(2, -10, 2, 0);
    ExpectLocal(3, 0, 4, 0);
    EXPECT_EQ((std::vector<int>{0, 2, 3, 1}), Corners(0));
    EXPECT_EQ(1, obj.Polygon[0].Texture);
    // Texture anchored on the second, first and third corners.
    EXPECT_EQ(0, std::memcmp(&obj.Polygon[0].P.Local, &obj.Vertex[2].Local, sizeof(_3D)));
    EXPECT_EQ(0, std::memcmp(&obj.Polygon[0].M.Local, &obj.Vertex[0].Local, sizeof(_3D)));
    EXPECT_EQ(0, std::memcmp(&obj.Polygon[0].N.Local, &obj.Vertex[3].Local, sizeof(_3D)));
    EXPECT_EQ(1, obj.NeedUpdate);
    EXPECT_EQ(1.0f, obj.Scaling.x);
    EXPECT_EQ(1.0f, obj.Scaling.z);
    EXPECT_EQ(0.0f, obj.Angle.y);
    EXPECT_EQ(0.0f, obj.Position.x);
}

TEST_F(AltitudeTest, CarriageReturnShiftsLaterHeights) {
    ASSERT_TRUE(Build("1 2\r\n3 4", 2, 2, 10));
    float heights[4];
    for (int v = 0; v < 4; v++) heights[v] = obj.Vertex[v].Local.y;
    EXPECT_EQ((std::vector<float>{1, 0, 2, 3}), std::vector<float>(heights, heights + 4));
}

TEST_F(AltitudeTest, EmptyFileGivesFlatGrid) {
    ASSERT_TRUE(Build("", 3, 3, 10));
    for (int v = 0; v < 9; v++) EXPECT_EQ(0.0f, obj.Vertex[v].Local.y);
}

// h comes from SIZEX for both axes: 3 * 5 / 2 = 7.
TEST_F(AltitudeTest, ThreeByTwoGrid) {
    ASSERT_TRUE(Build("1 2 3 4 5 6", 3, 2, 5));
    EXPECT_EQ(6, obj.VertexCount);
    ASSERT_EQ(2, obj.PolygonCount);
    EXPECT_EQ((std::vector<int>{0, 3, 4, 1}), Corners(0));
    EXPECT_EQ((std::vector<int>{1, 4, 5, 2}), Corners(1));
    ExpectLocal(0, -7, 1, -7);
    ExpectLocal(1, -2, 3, -7);
    ExpectLocal(2, 3, 5, -7);
    ExpectLocal(5, 3, 6, -2);
}

TEST_F(AltitudeTest, RowGivesNoPolygon) {
    struct {
        int sx, sy;
    } cases[] = {{1, 4}, {4, 1}, {1, 1}};
    for (const auto &c : cases) {
        ASSERT_TRUE(Build("9 8 7 6", c.sx, c.sy, 10));
        EXPECT_EQ(c.sx * c.sy, obj.VertexCount);
        EXPECT_EQ(0, obj.PolygonCount);
        EXPECT_EQ(9.0f, obj.Vertex[0].Local.y);
        World_t w = {1, (Object_t *)std::malloc(sizeof(Object_t))};
        w.Object[0] = obj;
        W3D_Free(&w);
        built = false;
    }
}

// The full-size grid: every cell faces the side of greater heights,
// whatever the heights are.
TEST_F(AltitudeTest, CellsFaceUpward) {
    std::string text;
    unsigned seed = 12345;
    for (int k = 0; k < 33 * 33; k++) {
        seed = seed * 1103515245u + 12345u;
        text += std::to_string((int)(seed >> 16) % 2001 - 1000) + (k % 33 == 32 ? "\n" : " ");
    }
    ASSERT_TRUE(Build(text, 33, 33, 50));
    EXPECT_EQ(1089, obj.VertexCount);
    ASSERT_EQ(1024, obj.PolygonCount);
    EXPECT_EQ(-825.0f, obj.Vertex[0].Local.x);
    EXPECT_EQ(775.0f, obj.Vertex[1088].Local.x);
    EXPECT_EQ(775.0f, obj.Vertex[1088].Local.z);
    for (int p = 0; p < obj.PolygonCount; p++) {
        const int *c = obj.Polygon[p].Vertex;
        _3D e1 = VEC_Difference(obj.Vertex[c[1]].Local, obj.Vertex[c[0]].Local);
        _3D e2 = VEC_Difference(obj.Vertex[c[2]].Local, obj.Vertex[c[1]].Local);
        EXPECT_GT(VEC_CrossProduct(e1, e2).y, 0) << p;
    }
}

// A failed build reports 0 and leaves the object exactly as it was.
TEST_F(AltitudeTest, FailureLeavesObjectUntouched) {
    Object_t before;
    std::memcpy(&before, &obj, sizeof obj);
    std::string missing = path + ".missing";
    EXPECT_EQ(0, ALT_LoadASCII(missing.c_str(), &obj, 2, 2, 10));
    EXPECT_EQ(ENOENT, errno); // the caller reports the cause
    // A folder opens but cannot be read.
    EXPECT_EQ(0, ALT_LoadASCII(testing::TempDir().c_str(), &obj, 2, 2, 10));
    EXPECT_EQ(EISDIR, errno);
    Write("1 2 3 4");
    EXPECT_EQ(0, ALT_LoadASCII(path.c_str(), &obj, 0, 0, 10));
    EXPECT_EQ(0, ALT_LoadASCII(path.c_str(), &obj, -3, 2, 10));
    EXPECT_EQ(0, ALT_LoadASCII(path.c_str(), &obj, 65536, 65536, 10));
    // A grid larger than the machine's memory is refused before its height
    // table is filled (2^31 - 1 heights would take 8 GB and minutes).
    errno = 0;
    EXPECT_EQ(0, ALT_LoadASCII("/dev/zero", &obj, 2147483647, 1, 10));
    EXPECT_EQ(ENOMEM, errno);
    EXPECT_EQ(0, std::memcmp(&before, &obj, sizeof obj));
}

} // namespace
