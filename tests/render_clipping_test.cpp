// Projection onto the screen and clipping to the view rectangle.
#include <gtest/gtest.h>

#include <vector>

#include "render/clipping.h"
#include "render/eng3d.h"
#include "render_fixture.h"

namespace {

// Sets the engine's default view rectangle and centre for mode 13h and
// restores the previous values afterwards.
class RenderClip : public ::testing::Test {
  protected:
    // These are members, so they are built before SetUp overwrites the globals and destroyed only
    // after the test body has run.
    Keep<_2D> keepTopLeft{TopLeft}, keepDownRight{DownRight}, keepOrigin{Origin};
    void SetUp() override {
        TopLeft = {0, 0};
        DownRight = {320, 200};
        Origin = {160, 100};
    }
};

// Nothing here checks the capacity of Points: a caller may pass at most POLY2D_MAXCOUNT points. An
// empty list gives a polygon with PointsCount 0.
Polygon2D_t Make2D(const std::vector<_2D> &points) {
    Polygon2D_t p{};
    for (const _2D &q : points) p.Points[p.PointsCount++] = q;
    // Differs from the 3 that PolygonInsideKeepsItsPoints puts in its output, so a texture copied
    // over by CLIP_Polygon would show there.
    p.Texture = 7;
    return p;
}

// Entries past PointsCount are ignored. The int pairs let a whole outline, its order included, be
// compared in one expectation.
std::vector<std::pair<int, int>> PointsOf(const Polygon2D_t &p) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < p.PointsCount; i++) out.push_back({p.Points[i].x, p.Points[i].y});
    return out;
}

using Pts = std::vector<std::pair<int, int>>;

} // namespace

// All depths equal the focal distance of 200, so the scale is 1 and a screen coordinate is simply
// Origin plus the vertex coordinate, with y growing downwards.
TEST_F(RenderClip, ProjectionTruncatesAndKeepsLow16Bits) {
    CPolygon_t in{};
    in.Count = 4;
    in.Vertex[0] = {100, -50, 200};    // (260, 50)
    in.Vertex[1] = {-0.2985f, 0, 200}; // 160 - 0.2985 = 159.7 -> 159
    // Tells truncation from rounding down: 160 - 160.7 = -0.7 becomes 0, where a floor would give
    // -1.
    in.Vertex[2] = {-160.7f, 0, 200};  // -0.7 -> 0
    // 40160 does not fit in 16 signed bits and wraps: 40160 - 65536 = -25376.
    in.Vertex[3] = {40000, 0, 200};    // 40160 -> -25376
    Polygon2D_t out{};
    // The projection fills the points and their count but leaves the texture to its caller, so the
    // 5 must survive.
    out.Texture = 5;
    M3D_Project(&in, &out, 200);
    EXPECT_EQ(PointsOf(out), (Pts{{260, 50}, {159, 100}, {0, 100}, {-25376, 100}}));
    EXPECT_EQ(out.PointsCount, 4);
    EXPECT_EQ(out.Texture, 5);
}

TEST_F(RenderClip, ProjectionReplacesZeroDepthByOne) {
    CPolygon_t in{};
    in.Count = 1;
    // With the depth taken as 1, x is 160 + 1 * 200 = 360 and y is 100 - 2 * 200 = -300. The
    // replacement is also written back into the input vertex.
    in.Vertex[0] = {1, -2, 0};
    Polygon2D_t out{};
    M3D_Project(&in, &out, 200);
    EXPECT_EQ(in.Vertex[0].z, 1.0f);
    EXPECT_EQ(PointsOf(out), (Pts{{360, -300}}));
}

TEST_F(RenderClip, ProjectionOutOfRangeDoesNotTrap) {
    CPolygon_t in{};
    in.Count = 1;
    // The scaled coordinates are about 6e70 in size, far beyond what a 32-bit integer holds.
    in.Vertex[0] = {3e38f, -3e38f, 1e-30f};
    Polygon2D_t out{};
    M3D_Project(&in, &out, 200);
    // Out of the 32-bit range: the conversion gives INT32_MIN, low 16 bits 0.
    EXPECT_EQ(PointsOf(out), (Pts{{0, 0}}));
}

TEST_F(RenderClip, PolygonInsideKeepsItsPoints) {
    // Boundary points count as inside. A quadrilateral keeps its order, a
    // triangle starts with its second point.
    Polygon2D_t quad = Make2D({{0, 0}, {320, 0}, {320, 200}, {0, 200}});
    Polygon2D_t tri = Make2D({{10, 10}, {50, 10}, {30, 40}});
    Polygon2D_t out{};
    out.Texture = 3;
    CLIP_Polygon(&quad, &out);
    EXPECT_EQ(PointsOf(out), PointsOf(quad));
    EXPECT_EQ(out.Texture, 3);
    // The output still holds the quadrilateral's four points, so this also checks that each call
    // starts its count afresh. The shifted start fits four passes that each move the first point
    // to the end: four shifts bring a quadrilateral back to its start but leave a triangle one
    // point on.
    CLIP_Polygon(&tri, &out);
    EXPECT_EQ(PointsOf(out), (Pts{{50, 10}, {30, 40}, {10, 10}}));
    // Clipping must not alter its input.
    EXPECT_EQ(PointsOf(tri), (Pts{{10, 10}, {50, 10}, {30, 40}}));
}

TEST_F(RenderClip, CrossingPointsOfTheSides) {
    struct Case {
        int side;
        Wide2D_t v1, v2, crossing;
    };
    // side: 0 left, 1 right, 2 top, 3 bottom; every edge goes out -> in.
    // Ends beyond 16 bits cross where their 32-bit line does.
    const Case cases[] = {
        {0, {-10, 0}, {10, 20}, {0, 10}},
        {0, {-10, 0}, {20, 10}, {0, 3}}, // 10/3 truncated
        {0, {-3, -1}, {3, 0}, {0, 0}},   // -0.5 truncated toward zero
        {1, {330, 0}, {310, 20}, {320, 10}},
        {2, {5, -10}, {5, 10}, {5, 0}}, // vertical: no division
        {2, {0, -10}, {10, 10}, {5, 0}},
        {3, {0, 210}, {10, 190}, {5, 200}},
        {0, {-100000, 0}, {10, 20}, {0, 19}},           // 19.998 truncated
        {1, {2000000000, -100}, {300, 100}, {320, 99}}, // no 16-bit wrap to the left
        {2, {40000, -70000}, {100, 100}, {156, 0}},     // 156.9 truncated
    };
    for (const Case &c : cases) {
        WidePolygon2D_t out{};
        switch (c.side) {
        case 0:
            CLIP_Left(&out, c.v1, c.v2);
            break;
        case 1:
            CLIP_Right(&out, c.v1, c.v2);
            break;
        case 2:
            CLIP_Top(&out, c.v1, c.v2);
            break;
        case 3:
            CLIP_Bottom(&out, c.v1, c.v2);
            break;
        }
        SCOPED_TRACE(testing::Message()
                     << "side " << c.side << " from " << c.v1.x << "," << c.v1.y);
        ASSERT_EQ(out.PointsCount, 2);
        EXPECT_EQ(out.Points[0].x, c.crossing.x);
        EXPECT_EQ(out.Points[0].y, c.crossing.y);
        EXPECT_EQ(out.Points[1].x, c.v2.x);
        EXPECT_EQ(out.Points[1].y, c.v2.y);

        // The reverse edge, in -> out, gives the crossing alone.
        WidePolygon2D_t back{};
        switch (c.side) {
        case 0:
            CLIP_Left(&back, c.v2, c.v1);
            break;
        case 1:
            CLIP_Right(&back, c.v2, c.v1);
            break;
        case 2:
            CLIP_Top(&back, c.v2, c.v1);
            break;
        case 3:
            CLIP_Bottom(&back, c.v2, c.v1);
            break;
        }
        EXPECT_EQ(back.PointsCount, 1);
    }
}

TEST_F(RenderClip, PolygonCutByTheLeftAndBottomSides) {
    Polygon2D_t in = Make2D({{-10, 180}, {30, 180}, {30, 220}});
    Polygon2D_t out{};
    CLIP_Polygon(&in, &out);
    for (int i = 0; i < out.PointsCount; i++) {
        EXPECT_GE(out.Points[i].x, 0);
        EXPECT_LE(out.Points[i].y, 200);
    }
    // The left side cuts at (0, 180) and (0, 190), the bottom at (10, 200) and (30, 200), so three
    // corners become five. The start at (10, 200) depends on the order of the passes, with the
    // bottom after the left.
    EXPECT_EQ(PointsOf(out), (Pts{{10, 200}, {0, 190}, {0, 180}, {30, 180}, {30, 200}}));
}

TEST_F(RenderClip, PolygonOutsideOneSideGivesNothing) {
    // The nearest corners of these outlines lie one pixel past the boundary, at x -1 and y 201,
    // because x 0 and y 200 would still count as inside.
    Polygon2D_t left = Make2D({{-50, 10}, {-1, 10}, {-20, 300}});
    Polygon2D_t below = Make2D({{10, 201}, {50, 250}, {10, 260}});
    Polygon2D_t empty = Make2D({});
    Polygon2D_t out{};
    CLIP_Polygon(&left, &out);
    EXPECT_EQ(out.PointsCount, 0);
    CLIP_Polygon(&below, &out);
    EXPECT_EQ(out.PointsCount, 0);
    CLIP_Polygon(&empty, &out);
    EXPECT_EQ(out.PointsCount, 0);
}

TEST_F(RenderClip, OutlineOverCapacityIsRefused) {
    // 20 points inside the rectangle, the last one outside to the left: the
    // left pass would need 21 corners.
    std::vector<_2D> points;
    for (int i = 0; i < POLY2D_MAXCOUNT - 1; i++) points.push_back({(int16_t)(10 + i), 10});
    points.push_back({-10, 100});
    Polygon2D_t in = Make2D(points);
    Polygon2D_t out{};
    CLIP_Polygon(&in, &out);
    // Both edges at the outside point add a crossing while that point itself drops out, one corner
    // more than went in. The whole outline is then dropped, not cut short.
    EXPECT_EQ(out.PointsCount, 0);

    // With the last point moved inside there are no crossings, so an outline of exactly
    // POLY2D_MAXCOUNT points must pass.
    points.back() = {10, 100};
    Polygon2D_t fits = Make2D(points);
    CLIP_Polygon(&fits, &out);
    EXPECT_EQ(out.PointsCount, POLY2D_MAXCOUNT);
}
