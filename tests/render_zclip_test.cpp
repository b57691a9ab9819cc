// Near-plane clipping: output order, crossing points, refusals.
#include <gtest/gtest.h>

#include <vector>

#include "render/zclip3d.h"

namespace {

// An object whose vertices' Aligned coordinates are the given points, and
// one polygon over them in order.
struct ZClipFixture {
    std::vector<Vertex_t> vertex;
    std::vector<int> index;
    Object_t object{};
    Polygon_t polygon{};

    explicit ZClipFixture(const std::vector<_3D> &points) {
        for (const _3D &p : points) {
            Vertex_t v{};
            v.Aligned = p;
            vertex.push_back(v);
            index.push_back((int)index.size());
        }
        object.VertexCount = (int)vertex.size();
        object.Vertex = vertex.data();
        polygon.Count = (int)index.size();
        polygon.Vertex = index.data();
    }

    CPolygon_t Clip() {
        CPolygon_t out;
        out.Count = -1;
        CLIP_Z(&polygon, &object, &out);
        return out;
    }
};

void ExpectPoint(const _3D &got, float x, float y, float z) {
    EXPECT_EQ(got.x, x);
    EXPECT_EQ(got.y, y);
    EXPECT_EQ(got.z, z);
}

} // namespace

TEST(RenderZClip, WhollyInFrontStartsWithSecondVertex) {
    // Includes a vertex exactly on the plane: it is inside and unchanged.
    ZClipFixture f({{1, 2, 30}, {3, 4, 20}, {5, 6, 50}, {7, 8, 25.5f}});
    CPolygon_t out = f.Clip();
    ASSERT_EQ(out.Count, 4);
    ExpectPoint(out.Vertex[0], 3, 4, 20);
    ExpectPoint(out.Vertex[1], 5, 6, 50);
    ExpectPoint(out.Vertex[2], 7, 8, 25.5f);
    ExpectPoint(out.Vertex[3], 1, 2, 30);
}

TEST(RenderZClip, WhollyBehindGivesNothing) {
    EXPECT_EQ(ZClipFixture({{0, 0, 19.99f}, {10, 0, -5}, {0, 10, 0}}).Clip().Count, 0);
    EXPECT_EQ(ZClipFixture({}).Clip().Count, 0);
}

TEST(RenderZClip, TriangleWithOneVertexInFront) {
    ZClipFixture f({{0, 0, 40}, {10, 0, 10}, {-10, 0, 10}});
    CPolygon_t out = f.Clip();
    ASSERT_EQ(out.Count, 3);
    ExpectPoint(out.Vertex[0], 6.6666665f, 0, 20);
    ExpectPoint(out.Vertex[1], -6.6666665f, 0, 20);
    ExpectPoint(out.Vertex[2], 0, 0, 40);
}

TEST(RenderZClip, TriangleWithTwoVerticesInFrontGivesQuadrilateral) {
    ZClipFixture f({{0, 0, 10}, {10, 4, 30}, {-10, 8, 30}});
    CPolygon_t out = f.Clip();
    ASSERT_EQ(out.Count, 4);
    // Edge 0-1 from z 10 to 30 crosses halfway in x and y.
    ExpectPoint(out.Vertex[0], 5, 2, 20);
    ExpectPoint(out.Vertex[1], 10, 4, 30);
    ExpectPoint(out.Vertex[2], -10, 8, 30);
    ExpectPoint(out.Vertex[3], -5, 4, 20);
}

TEST(RenderZClip, EdgeInThePlaneComesOutWhole) {
    ZClipFixture f({{0, 0, 20}, {10, 0, 20}, {10, 10, 40}});
    CPolygon_t out = f.Clip();
    ASSERT_EQ(out.Count, 3);
    ExpectPoint(out.Vertex[0], 10, 0, 20);
    ExpectPoint(out.Vertex[2], 0, 0, 20);
}

TEST(RenderZClip, VertexOnThePlaneNextToOneBehindIsRepeated) {
    // Edge (0,0,20) -> (4,0,10): inside to outside, the crossing is the
    // first end itself; it follows the copy emitted by the previous edge.
    ZClipFixture f({{0, 0, 20}, {4, 0, 10}, {4, 4, 40}});
    CPolygon_t out = f.Clip();
    ASSERT_EQ(out.Count, 4);
    ExpectPoint(out.Vertex[0], 0, 0, 20);
    ExpectPoint(out.Vertex[3], 0, 0, 20);
}

TEST(RenderZClip, OutlineOverCapacityIsRefused) {
    std::vector<_3D> fits, over;
    for (int i = 0; i < CPOLY_MAXCOUNT; i++) fits.push_back({(float)i, (float)(i * i), 50});
    over = fits;
    over.push_back({100, 0, 50});
    EXPECT_EQ(ZClipFixture(fits).Clip().Count, CPOLY_MAXCOUNT);
    EXPECT_EQ(ZClipFixture(over).Clip().Count, 0);
}
