// Rasterizer: exact span lists of triangles, the fan, the frame's last row.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "render/poly3d.h"
#include "render_fixture.h"

namespace {

using Span = std::tuple<int, int, int, int>; // x1, x2, y, texture

// Tests draw first and then take the recorded spans, so the geometry is checked apart from the
// depth test, which lets no pixel of equal depth through twice.
class RenderPoly3D : public RenderFrame {
  protected:
    void SetUp() override {
        RenderFrame::SetUp();
        POLY3D_Trace.Record = 1;
        POLY3D_Trace.Count = 0;
    }
    void TearDown() override {
        // The trace is global: left on, it would go on recording in later tests.
        POLY3D_Trace.Record = 0;
        RenderFrame::TearDown();
    }
    // Copies the spans in drawing order and empties the trace, so the next call returns only what
    // is drawn after this one.
    std::vector<Span> Spans() {
        std::vector<Span> out;
        for (int k = 0; k < POLY3D_Trace.Count && k < POLY3D_TRACEMAX; k++) {
            const POLY3D_Span_t &s = POLY3D_Trace.Span[k];
            out.push_back({s.x1, s.x2, s.y, s.texture});
        }
        POLY3D_Trace.Count = 0;
        return out;
    }
};

struct TriangleCase {
    const char *Name;
    _2D Corner[3];
    std::vector<Span> Expected;
};

std::vector<TriangleCase> TriangleCases() {
    std::vector<Span> flatBottom, flatTop;
    // Row 4 runs from 6 to 14. Row 0 is the apex, without width, and gives no span.
    for (int y = 1; y <= 10; y++) flatBottom.push_back({10 - y, 10 + y, y, 3});
    for (int y = 0; y <= 9; y++) flatTop.push_back({y, 20 - y, y, 3});
    // In the general triangle the corner at row 5 splits the shape into an upper and a lower part,
    // and both draw that row, so its span is listed twice. Below it the right end is the offset
    // from that corner truncated toward zero: row 9 ends at 10 + (4 * -7 / 5) = 10 - 5 = 5.
    return {
        {"flat bottom", {{10, 0}, {0, 10}, {20, 10}}, flatBottom},
        {"flat top", {{0, 0}, {20, 0}, {10, 10}}, flatTop},
        {"general",
         {{0, 0}, {10, 5}, {3, 10}},
         {{0, 2, 1, 3},
          {0, 4, 2, 3},
          {0, 6, 3, 3},
          {1, 8, 4, 3},
          {1, 10, 5, 3},
          {1, 10, 5, 3},
          {1, 9, 6, 3},
          {2, 8, 7, 3},
          {2, 6, 8, 3},
          {2, 5, 9, 3}}},
        {"one row", {{5, 7}, {9, 7}, {2, 7}}, {}},
    };
}

} // namespace

TEST_F(RenderPoly3D, TrianglesGiveExactSpansInAnyCornerOrder) {
    for (const TriangleCase &c : TriangleCases()) {
        // The order must start sorted: next_permutation then reaches all six orders and returns
        // false after the last.
        int order[3] = {0, 1, 2};
        do {
            SCOPED_TRACE(testing::Message()
                         << c.Name << ", order " << order[0] << order[1] << order[2]);
            POLY3D_Triangle(c.Corner[order[0]], c.Corner[order[1]], c.Corner[order[2]], 3);
            EXPECT_EQ(Spans(), c.Expected);
        } while (std::next_permutation(order, order + 3));
    }
}

TEST_F(RenderPoly3D, SpansFillLeftSideUpToBeforeRightSide) {
    // The flat-bottom triangle at the top-left of the frame: exactly the
    // pixels of its spans are drawn, the right ends excluded.
    POLY3D_Triangle({10, 0}, {0, 10}, {20, 10}, 3);
    int expected = 0;
    for (int y = 0; y <= 10; y++)
        for (int x = 0; x < 24; x++) {
            bool inside = y >= 1 && x >= 10 - y && x < 10 + y;
            EXPECT_EQ(Drawn(x, y), inside) << x << "," << y;
            expected += inside;
        }
    // The spans hold 2 + 4 + ... + 20 = 110 pixels; counting the whole frame also catches pixels
    // outside the window above.
    EXPECT_EQ(DrawnCount(), expected);
}

TEST_F(RenderPoly3D, FanOfAPolygon) {
    Polygon2D_t quad{};
    quad.Points[0] = {0, 0};
    quad.Points[1] = {0, 10};
    quad.Points[2] = {20, 10};
    quad.Points[3] = {20, 0};
    quad.PointsCount = 4;
    quad.Texture = 3;
    // The fan turns around corner 0. In row 4 the first triangle covers 0 to 8 and the second 8 to
    // 20; only the second draws row 0, only the first row 10.
    POLY3D_Triangle(quad.Points[0], quad.Points[1], quad.Points[2], 3);
    POLY3D_Triangle(quad.Points[0], quad.Points[2], quad.Points[3], 3);
    std::vector<Span> twoTriangles = Spans();
    POLY3D_Draw(&quad);
    EXPECT_EQ(Spans(), twoTriangles);

    // Shared sides meet without gap or overlap: the rectangle is filled once
    // per pixel, rows 0 to 10 (its flat bottom edge is drawn).
    EXPECT_EQ(DrawnCount(), 20 * 11);

    // The corners stay in place, so only PointsCount can stop the drawing.
    for (int n = 0; n < 3; n++) {
        quad.PointsCount = n;
        POLY3D_Draw(&quad);
        EXPECT_TRUE(Spans().empty()) << n << " points";
    }
}

TEST_F(RenderPoly3D, TextureNumberIsASigned8BitValue) {
    Polygon2D_t tri{};
    tri.Points[0] = {10, 0};
    tri.Points[1] = {0, 10};
    tri.Points[2] = {20, 10};
    tri.PointsCount = 3;
    // The low byte of 259 is 3.
    tri.Texture = 256 + 3;
    POLY3D_Draw(&tri);
    std::vector<Span> spans = Spans();
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(std::get<3>(spans[0]), 3);
}

TEST_F(RenderPoly3D, NoSpanOnRowsAtOrBeyondTheFrameHeight) {
    // A polygon clipped to the default view rectangle may reach row 200,
    // one past the last row of the frame.
    POLY3D_Triangle({0, 190}, {40, 190}, {0, 200}, 3);
    std::vector<Span> spans = Spans();
    // Rows 190 to 199. The right side moves 4 pixels left a row, so row 199 ends at 40 - 9 * 4 =
    // 4.
    ASSERT_EQ(spans.size(), 10u);
    for (const Span &s : spans) EXPECT_LT(std::get<2>(s), Hgt);
    EXPECT_EQ(spans.back(), Span(0, 4, 199, 3));

    POLY3D_Triangle({0, 200}, {40, 200}, {20, 230}, 3);
    EXPECT_TRUE(Spans().empty());
}
