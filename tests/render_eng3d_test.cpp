// Engine start, the frame pipeline and the stop, on the headless display.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "math/maths3d.h"
#include "math/transfrm.h"
#include "render/poly3d.h"
#include "render_fixture.h"

namespace {

// Texture image: every texel 1 or 2 in a checker of 8 x 8 cells.
int CheckerPixel(int x, int y) {
    // The parity of the cell's column plus row picks the texel: (0, 0) gives 1, (8, 0) gives 2 and
    // (8, 8) gives 1 again. No texel is 0.
    return 1 + ((x / 8 + y / 8) & 1);
}

// Starts the engine on generated data files and stops it at the end; the
// view rectangle is reset to its defaults first.
class RenderEngine : public ::testing::Test {
  protected:
    // Both files are made along with the fixture, before any test can call Start, and these
    // members outlive TearDown, where the engine is stopped.
    renderfix::TempFile tab{"engine.tab", renderfix::LightFile(8448)};
    renderfix::TempFile pcx{"engine.pcx", renderfix::Pcx(320, 192, CheckerPixel)};
    bool started = false;

    // Kept out of SetUp so that a test can first set its own view rectangle, or start the engine
    // on a missing file instead.
    void Start() {
        ENG3D_Start(pcx.c_str(), tab.c_str());
        started = true;
    }
    void SetUp() override {
        TopLeft = {0, 0};
        DownRight = {0, 0};
    }
    void TearDown() override {
        // A test that stops the engine itself must clear the flag, or the engine would be stopped
        // twice.
        if (started) ENG3D_End();
        TopLeft = {0, 0};
        DownRight = {0, 0};
    }
    uint8_t Pixel(int x, int y) { return SCREENBUFFER[y * 320 + x]; }
};

// One object of four-cornered polygons given by their corners in world
// space, each with its texture anchored by its first three corners.
struct Scene {
    // Build stores raw pointers into these vectors, so the scene must outlive the world it
    // returns, and a Quad added later needs another Build.
    std::vector<Vertex_t> vertex;
    std::vector<std::vector<int>> corners;
    std::vector<Polygon_t> polygon;
    Object_t object{};
    World_t world{};

    void Quad(_3D a, _3D b, _3D c, _3D d, int texture) {
        std::vector<int> idx;
        for (_3D p : {a, b, c, d}) {
            Vertex_t v{};
            // Local and World are both set because no world update runs on the scene: the corners
            // are already in place.
            v.Local = v.World = p;
            idx.push_back((int)vertex.size());
            vertex.push_back(v);
        }
        corners.push_back(idx);
        Polygon_t poly{};
        poly.Texture = texture;
        polygon.push_back(poly);
    }
    World_t *Build() {
        // The pointers are taken only now, when all polygons are in, because a push_back in Quad
        // may move the storage.
        for (size_t p = 0; p < polygon.size(); p++) {
            polygon[p].Count = (int)corners[p].size();
            polygon[p].Vertex = corners[p].data();
        }
        object.VertexCount = (int)vertex.size();
        object.PolygonCount = (int)polygon.size();
        object.Vertex = vertex.data();
        object.Polygon = polygon.data();
        for (Polygon_t &p : polygon) {
            TEX_Setup(&p, &object);
            // The texture anchors get the same treatment as the corners: with no update to place
            // them, their world values are the local ones.
            p.P.World = p.P.Local, p.M.World = p.M.Local, p.N.World = p.N.Local;
        }
        world.Count = 1;
        world.Object = &object;
        return &world;
    }
};

// The square of corners (50, 0, 100), (0, 0, 100), (0, 50, 100),
// (50, 50, 100) facing the eye, shifted by (dx, dy, dz).
void FacingSquare(Scene &s, float dx, float dy, float dz, int texture) {
    // The order of the corners decides which side is the front. PolygonsThatAreNotDrawn goes round
    // the other way for its back face.
    s.Quad({50 + dx, dy, 100 + dz}, {dx, dy, 100 + dz}, {dx, 50 + dy, 100 + dz},
           {50 + dx, 50 + dy, 100 + dz}, texture);
}

// Covers the whole screen, so stray pixels anywhere are counted too. The count means something
// only if the screen was cleared before the frame.
int CountNonZero() {
    int n = 0;
    for (uint32_t i = 0; i < MEMORYSIZE; i++) n += SCREENBUFFER[i] != 0;
    return n;
}

} // namespace

TEST_F(RenderEngine, StartSetsTheViewAndTheLight) {
    Start();
    ASSERT_EQ(ENG3D_Ready(), 1);
    EXPECT_STREQ(ENG3D_Error(), "");
    EXPECT_EQ(DownRight.x, 320);
    EXPECT_EQ(DownRight.y, 200);
    EXPECT_EQ(Origin.x, 160);
    EXPECT_EQ(Origin.y, 100);
    EXPECT_NEAR(LightSource.World.x, 0, 1e-5);
    // The direction has unit length: 0.57735 squared plus 0.81650 squared is 1/3 + 2/3.
    EXPECT_NEAR(LightSource.World.y, -0.57735, 5e-6);
    EXPECT_NEAR(LightSource.World.z, -0.81650, 5e-6);
    EXPECT_NE(zbuffer, nullptr);
    EXPECT_EQ(TEX_Loaded(14), 1);
}

TEST_F(RenderEngine, PresetViewRectangle) {
    struct Case {
        _2D topLeft, downRight, expectDownRight, expectOrigin;
    };
    // A zero in DownRight is replaced for each coordinate on its own, so {200, 0} becomes {200,
    // 200}. Origin is the middle of the resulting rectangle: (-5 + 320) / 2 = 157.5 gives 157.
    const Case cases[] = {
        {{0, 0}, {200, 0}, {200, 200}, {100, 100}},
        {{0, 0}, {319, 199}, {319, 199}, {159, 99}},
        {{-5, -3}, {0, 0}, {320, 200}, {157, 98}}, // sums halved toward zero
    };
    for (const Case &c : cases) {
        TopLeft = c.topLeft;
        // Has to be set in every round, since the start before it wrote its defaults into
        // DownRight.
        DownRight = c.downRight;
        Start();
        EXPECT_EQ(DownRight.x, c.expectDownRight.x);
        EXPECT_EQ(DownRight.y, c.expectDownRight.y);
        EXPECT_EQ(Origin.x, c.expectOrigin.x);
        EXPECT_EQ(Origin.y, c.expectOrigin.y);
        ENG3D_End();
        started = false;
    }
}

TEST_F(RenderEngine, FailedStartDrawsNoFrame) {
    std::string missing = renderfix::TempPath("none.tab");
    ENG3D_Start(pcx.c_str(), missing.c_str());
    // The engine is started directly here, so the flag is set by hand; TearDown then also covers
    // stopping after a failed start.
    started = true;
    EXPECT_EQ(ENG3D_Ready(), 0);
    EXPECT_EQ(std::string(ENG3D_Error()), missing + ": No such file or directory");

    Scene s;
    FacingSquare(s, 0, 0, 0, 0);
    View_t view{};
    VID_ClearScreen();
    // The same square fills 10000 pixels once the engine has started, so an empty screen shows
    // that the frame was refused.
    ENG3D_DisplayView(s.Build(), &view);
    EXPECT_EQ(CountNonZero(), 0);
}

TEST_F(RenderEngine, FrameOfASquareFacingTheCamera) {
    Start();
    Scene s;
    FacingSquare(s, 0, 0, 0, 0);
    View_t view{};
    VID_ClearScreen();
    ENG3D_DisplayView(s.Build(), &view);
    // The square projects to x 160..260, y 100..200; row 200 lies past the
    // frame. Lit fully (light 32): texel T shows LightTable[32][T].
    for (int y = 95; y < 200; y++)
        for (int x = 150; x < 270; x++) {
            // Left and top edges are drawn, right and bottom ones are not. At depth 100 and focal
            // distance 200 the scale is 2, so the 50 units span x 160 to 259.
            bool inside = x >= 160 && x < 260 && y >= 100;
            uint8_t p = Pixel(x, y);
            if (!inside)
                ASSERT_EQ(p, 0) << x << "," << y;
            else
                ASSERT_TRUE(p == LightTable[32][1] || p == LightTable[32][2]) << x << "," << y;
        }
    EXPECT_EQ(CountNonZero(), 100 * 100);
    // Depth is stored inversely: 10485 at depth 100, and half of that at depth 200 in
    // NearerPolygonWinsWhateverTheOrder. A larger value is nearer, and -32767 marks a pixel with
    // nothing drawn.
    EXPECT_EQ(zbuffer[150 * 320 + 200], 10485);
    EXPECT_EQ(zbuffer[10], -32767);
}

TEST_F(RenderEngine, PolygonsThatAreNotDrawn) {
    Start();
    struct Case {
        const char *name;
        float dx, dy, dz;
        int texture;
        bool mirrored;
    };
    // The first case is the control, and each other case changes one thing about it. A dz of -90
    // puts the square at depth 10, and a dx of 2000 puts its left edge at x 160 + 4000.
    const Case cases[] = {
        {"drawn", 0, 0, 0, 0, false},
        {"back face", 0, 0, 0, 0, true},
        {"behind the near plane", 0, 0, -90, 0, false},
        {"outside the view", 2000, 0, 0, 0, false},
        {"texture without a tile", 0, 0, 0, 15, false},
        {"negative texture", 0, 0, 0, -1, false},
    };
    for (const Case &c : cases) {
        Scene s;
        if (c.mirrored)
            s.Quad({0, 0, 100}, {50, 0, 100}, {50, 50, 100}, {0, 50, 100}, c.texture);
        else
            FacingSquare(s, c.dx, c.dy, c.dz, c.texture);
        View_t view{};
        // Without this, the pixels of the first case would still be counted in the later ones.
        VID_ClearScreen();
        ENG3D_DisplayView(s.Build(), &view);
        EXPECT_EQ(CountNonZero() > 0, std::string(c.name) == "drawn") << c.name;
    }
}

TEST_F(RenderEngine, NearerPolygonWinsWhateverTheOrder) {
    Start();
    // Both orders are tried because in one of them plain overpainting would give the right picture
    // even without a depth test. The squares overlap at x 160..184, y 100..124.
    for (int nearFirst = 0; nearFirst < 2; nearFirst++) {
        Scene s;
        // The farther square covers x 135..184, y 75..124 at depth 200.
        if (nearFirst)
            FacingSquare(s, 0, 0, 0, 0), FacingSquare(s, -25, -25, 100, 0);
        else
            FacingSquare(s, -25, -25, 100, 0), FacingSquare(s, 0, 0, 0, 0);
        View_t view{};
        VID_ClearScreen();
        ENG3D_DisplayView(s.Build(), &view);
        // At (170, 110) both cover the pixel: the nearer square (depth 100).
        EXPECT_EQ(zbuffer[110 * 320 + 170], 10485) << nearFirst;
        // At (150, 90) only the farther one (depth 200).
        EXPECT_EQ(zbuffer[90 * 320 + 150], 5242) << nearFirst;
    }
}

TEST_F(RenderEngine, CameraMatrixUsesNegatedTruncatedAngles) {
    Start();
    Scene s;
    FacingSquare(s, 0, 0, 300, 0);
    World_t *world = s.Build();
    View_t view{};
    view.Position = {5, -7, 11};
    // The fractions tell truncation from rounding: 10.7 must turn the world by -10, not -11, and
    // -3.9 by 3, not 4.
    view.Angle = {10.7f, -3.9f, 0};
    ENG3D_DisplayView(world, &view);

    Matrix_t m;
    MAT_Identity(m);
    // Translation comes before rotation: the eye is first moved to the origin, and the world then
    // turns around it.
    TR_Translate(m, -5, 7, -11);
    TR_Rotate(m, -10, 3, 0);
    for (const Vertex_t &v : s.vertex) {
        _3D expect;
        VEC_MultMatrix(v.World, m, expect);
        // Exact equality holds only while the engine builds its matrix with the same operations in
        // the same order. The frame writes Aligned into the scene's own vertices, which the object
        // points to.
        EXPECT_EQ(v.Aligned.x, expect.x);
        EXPECT_EQ(v.Aligned.y, expect.y);
        EXPECT_EQ(v.Aligned.z, expect.z);
    }
}

TEST_F(RenderEngine, EmptyWorldOnlyClearsTheDepthBuffer) {
    Start();
    World_t empty{};
    View_t view{};
    VID_ClearScreen();
    // The two marks tell the buffers apart: a frame resets the depth buffer but keeps the picture,
    // so clearing the screen is up to the caller.
    SCREENBUFFER[5] = 9;
    zbuffer[7] = 123;
    ENG3D_DisplayView(&empty, &view);
    EXPECT_EQ(SCREENBUFFER[5], 9);
    EXPECT_EQ(zbuffer[7], -32767);
}
