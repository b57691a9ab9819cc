// The world builder: scenes read, refused, built, saved and described.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "math/maths3d.h"
#include "tools/worldtool/scene.h"
#include "world/altitude.h"

namespace {

std::string Repeated(const std::string &text, int times) {
    std::string all;
    while (times-- > 0) all += text;
    return all;
}

class WorldToolTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        M3D_Init();
        std::string tmpl = testing::TempDir() + "worldtool_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(&tmpl[0]));
        dir = tmpl + "/";
        // A 3 x 3 height map: run x = 0 is 0 0 0, x = 1 is 0 100 0, x = 2
        // is 0 0 400. Every cell has the corner 100 at grid point (1, 1);
        // cell (1, 1) also has the corner 400.
        Write("map.txt", "0 0 0\n0 100 0\n0 0 400\n");
    }
    void TearDown() override { EXPECT_EQ(0, std::system(("rm -rf '" + dir + "'").c_str())); }
    void Write(const std::string &name, const std::string &text) {
        std::ofstream(dir + name, std::ios::binary) << text;
    }
    // A grey PNG of 8 or 16 bits, pixel (x, y) of value value(x, y).
    template <typename Value>
    void WritePicture(const std::string &name, int width, int height, int bits, Value value) {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        image.width = width, image.height = height;
        image.format = bits == 16 ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_GRAY;
        std::vector<uint16_t> wide((size_t)width * height);
        std::vector<uint8_t> narrow(wide.size());
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                wide[y * width + x] = (uint16_t)value(x, y), narrow[y * width + x] = (uint8_t)value(x, y);
        const void *pixels = bits == 16 ? (const void *)wide.data() : (const void *)narrow.data();
        ASSERT_NE(0, png_image_write_to_file(&image, (dir + name).c_str(), 0, pixels, 0, nullptr));
    }
    // The bytes of the scene's world as a world file.
    std::string Saved(const std::string &text) {
        World_t world;
        std::string error = Build(text, &world);
        EXPECT_EQ("", error) << text;
        if (!error.empty()) return "";
        std::string path = dir + "saved.w3d";
        EXPECT_EQ(1, W3D_Save(path.c_str(), &world));
        W3D_Free(&world);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Reads and builds the scene text; the error, or "" on success.
    std::string Build(const std::string &text, World_t *world) {
        Write("scene.txt", text);
        WtScene_t scene;
        std::string error;
        if (!WT_ReadScene((dir + "scene.txt").c_str(), &scene, error)) return error;
        if (!WT_BuildWorld(&scene, world, error)) return error;
        return "";
    }
};

// Every number of a scene comes back from the saved file: grid sizes as
// counts and bounds, transforms digit for digit, textures of the painting
// rules, the faces and the repeated copies.
TEST_F(WorldToolTest, BuildThenDescribeGivesBackEveryNumber) {
    World_t world;
    ASSERT_EQ("", Build("# a comment line, then a blank one\n"
                        "\n"
                        "terrain map.txt points 3 3 spacing 40 at 1.5 -2 3e3 angle 128 0 0\r\n"
                        "  paint 7 slope 70 90   # cell (1, 1): 300 over 40\n"
                        "  paint 6 height 20 30 cells 0 0 0 1\n"
                        "\tpaint 5 height 20.5 25\n"
                        "paint 12\n"
                        "cube 3 at -10 20.25 0.1 scale 2 0.5 7 angle 32 -8 1.75 top 11 sides 4\n"
                        "cube 2 scale 1 2 3 bottom 0 repeat 2 100 -50 0.5",
                        &world));
    std::string path = dir + "out.w3d";
    ASSERT_EQ(1, W3D_Save(path.c_str(), &world));
    W3D_Free(&world);
    ASSERT_EQ(1, W3D_Load(path.c_str(), &world));
    std::string text = WT_DescribeWorld("out.w3d", 2026, &world);
    W3D_Free(&world);
    EXPECT_EQ("out.w3d: 4 objects, 33 vertices, 22 polygons, 2026 bytes\n"
              "object 0: 9 vertices, 4 polygons\n"
              "  scaling 1 1 1\n"
              "  angle 128 0 0\n"
              "  position 1.5 -2 3000\n"
              // h = 3 * 40 / 2 = 60: x from -60 to 20, heights 0 to 400 upside
              // down, z from -20 to 60 turned.
              "  bounds -58.5 -402 2980 to 21.5 -2 3060\n"
              "  textures 5:1 6:2 7:1\n"
              "object 1: 8 vertices, 6 polygons\n"
              "  scaling 2 0.5 7\n"
              "  angle 32 -8 1.75\n"
              "  position -10 20.25 0.1\n"
              // Turned: a box of 40 x 10 x 140 about its centre, 45 degrees about x.
              "  bounds -42.225094 -34.42815 -54.740917 to 22.225096 74.92815 54.940918\n"
              "  textures 3:1 4:4 11:1\n"
              "object 2: 8 vertices, 6 polygons\n"
              "  scaling 1 2 3\n"
              "  angle 0 0 0\n"
              "  position 0 0 0\n"
              "  bounds -10 -20 -30 to 10 20 30\n"
              "  textures 0:1 2:5\n"
              "object 3: 8 vertices, 6 polygons\n"
              "  scaling 1 2 3\n"
              "  angle 0 0 0\n"
              "  position 100 -50 0.5\n"
              "  bounds 90 -70 -29.5 to 110 -30 30.5\n"
              "  textures 0:1 2:5\n",
              text);
}

// Rules apply in order and the first that matches wins; a cell that none
// matches keeps texture 1. Cell p of the 2 x 2 cells is column p % 2, row
// p / 2; their mean heights are 25, 25, 25 and 125, their slopes 68, 68,
// 68 and 84 degrees.
TEST_F(WorldToolTest, PaintingRulesFirstMatchWins) {
    struct {
        const char *rules;
        int texture[4];
    } cases[] = {
        {"", {1, 1, 1, 1}},
        {"paint 9\npaint 8\n", {9, 9, 9, 9}},
        {"paint 5 height 0 30\n", {5, 5, 5, 1}},
        {"paint 5 height 25 25\n", {5, 5, 5, 1}},
        {"paint 7 slope 80 90\npaint 2\n", {2, 2, 2, 7}},
        {"paint 3 cells 1 0 1 1\npaint 4 height 0 30\n", {4, 3, 4, 3}},
        {"paint 3 cells 0 1 1 1 height 0 100\n", {1, 1, 3, 1}},
        {"paint 6 height 100 200 slope 0 10\n", {1, 1, 1, 1}},
    };
    for (const auto &c : cases) {
        World_t world;
        ASSERT_EQ("",
                  Build(std::string("terrain map.txt points 3 3 spacing 40\n") + c.rules, &world))
            << c.rules;
        for (int p = 0; p < 4; p++)
            EXPECT_EQ(c.texture[p], world.Object[0].Polygon[p].Texture) << c.rules << "cell " << p;
        W3D_Free(&world);
    }
}

// A height picture is a grid of heights, pixel (x, y) grid point (x, y):
// a 16-bit picture with black and white at 0 and 65535, and an 8-bit one at
// 0 and 255, build the very world file of a text map of the same heights;
// other ends scale linearly. A terrain without an angle is turned half a
// turn about x, as the flythrough turns its own.
TEST_F(WorldToolTest, PictureHeightsMatchTheTextMap) {
    auto height = [](int x, int y) { return (x * 37 + y * 11) % 250 + (x == 3) * 3; };
    std::string text;
    for (int x = 0; x < 5; x++)
        for (int y = 0; y < 4; y++) text += std::to_string(height(x, y)) + (y < 3 ? " " : "\n");
    Write("grid.txt", text);
    WritePicture("wide.png", 5, 4, 16, height);
    WritePicture("narrow.png", 5, 4, 8, height);
    std::string map = Saved("terrain grid.txt points 5 4 spacing 30\n");
    ASSERT_FALSE(map.empty());
    EXPECT_EQ(map, Saved("terrain wide.png spacing 30 height 0 65535\n"));
    EXPECT_EQ(map, Saved("terrain narrow.png spacing 30 height 0 255 angle 128 0 0\n"));

    World_t world;
    ASSERT_EQ("", Build("terrain wide.png spacing 30 height 0 255\n"
                        "terrain narrow.png spacing 30 height -100 155 angle 0 0 0",
                        &world));
    EXPECT_EQ(world.Object[0].Angle.x, 128);
    EXPECT_EQ(world.Object[1].Angle.x, 0);
    for (int x = 0; x < 5; x++)
        for (int y = 0; y < 4; y++) {
            EXPECT_FLOAT_EQ(height(x, y) / 257.0f, world.Object[0].Vertex[x + 5 * y].Local.y);
            EXPECT_FLOAT_EQ(height(x, y) - 100.0f, world.Object[1].Vertex[x + 5 * y].Local.y);
        }
    W3D_Free(&world);
}

// Split cells: two flat triangles a cell, of the cell's paint, along the
// diagonal whose ends differ less; each starts where its tile lies square.
TEST_F(WorldToolTest, SplitCellsKeepTheirPaint) {
    World_t world;
    ASSERT_EQ("", Build("terrain map.txt points 3 3 spacing 40 split\n"
                        "paint 7 cells 1 1 1 1\n",
                        &world));
    const Object_t &t = world.Object[0];
    ASSERT_EQ(8, t.PolygonCount);
    // Cell 0 (corners 0, 3, 4, 1 with heights 0, 0, 100, 0) splits along
    // 3 - 1, cells 1 and 2 along their first and third corners, cell 3 (4,
    // 7, 8, 5: 100, 0, 400, 0) along 7 - 5.
    const int corners[8][3] = {{1, 0, 3}, {3, 4, 1}, {1, 4, 5}, {5, 2, 1},
                               {3, 6, 7}, {7, 4, 3}, {5, 4, 7}, {7, 8, 5}};
    for (int p = 0; p < 8; p++) {
        ASSERT_EQ(3, t.Polygon[p].Count);
        EXPECT_EQ(p >= 6 ? 7 : 1, t.Polygon[p].Texture) << p;
        for (int c = 0; c < 3; c++) EXPECT_EQ(corners[p][c], t.Polygon[p].Vertex[c]) << p;
    }
    W3D_Free(&world);
}

// The smallest sine of the angle at any polygon's second corner, the
// anchoring's tile corner: 0 where a polygon's first three corners lie on
// one line.
double SmallestTileCornerSine(const World_t &world) {
    double smallest = 1;
    for (int o = 0; o < world.Count; o++) {
        const Object_t &obj = world.Object[o];
        for (int p = 0; p < obj.PolygonCount; p++) {
            const int *c = obj.Polygon[p].Vertex;
            _3D a = obj.Vertex[c[0]].Local, b = obj.Vertex[c[1]].Local, d = obj.Vertex[c[2]].Local;
            double ux = a.x - b.x, uy = a.y - b.y, uz = a.z - b.z;
            double vx = d.x - b.x, vy = d.y - b.y, vz = d.z - b.z;
            double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
            double sine = std::sqrt((cx * cx + cy * cy + cz * cz) /
                                    ((ux * ux + uy * uy + uz * uz) * (vx * vx + vy * vy + vz * vz)));
            smallest = std::min(smallest, sine);
        }
    }
    return smallest;
}

// Each shape statement: its vertices, polygons and textures as info tells
// them, faces left out by hide, and its polygons' first three corners
// never on one line (a plate whose points start mid-edge is turned).
TEST_F(WorldToolTest, ShapesHaveTheirFacesAndTextures) {
    struct {
        const char *line;
        const char *counts;   // info's line of the object
        const char *textures; // and of its textures
    } cases[] = {
        {"cube 3 hide top,north", "8 vertices, 4 polygons", "3:4"},
        {"cube 3 upright top 5 hide bottom", "8 vertices, 5 polygons", "3:4 5:1"},
        {"cube 3 top 5 hide sides", "8 vertices, 2 polygons", "3:1 5:1"},
        {"wedge 3 bottom 0 sides 2", "6 vertices, 5 polygons", "0:1 2:2 3:2"},
        {"wedge 3 ramp sides 2 hide bottom", "6 vertices, 4 polygons", "2:3 3:1"},
        {"pyramid 12 bottom 0", "5 vertices, 5 polygons", "0:1 12:4"},
        {"pyramid 12 hide bottom", "5 vertices, 4 polygons", "12:4"},
        {"prism 0 sides 3 top 3", "6 vertices, 5 polygons", "0:4 3:1"},
        {"prism 0 sides 20 top 3 bottom 4 hide east", "40 vertices, 22 polygons", "0:20 3:1 4:1"},
        {"prism 0 sides 4 hide north,south,east,west", "8 vertices, 6 polygons", "0:6"},
        {"plate 5 points 0 0 0 10 0 0 10 0 10", "3 vertices, 1 polygons", "5:1"},
        {"plate 5 points -50 0 60 0 0 60 50 0 60 50 -40 60 -50 -40 60", "5 vertices, 1 polygons",
         "5:1"},
    };
    for (const auto &c : cases) {
        World_t world;
        ASSERT_EQ("", Build(c.line, &world)) << c.line;
        EXPECT_GT(SmallestTileCornerSine(world), 0.3) << c.line; // a 20-gon's 162 degrees
        std::string text = WT_DescribeWorld("w", 0, &world);
        W3D_Free(&world);
        EXPECT_NE(std::string::npos, text.find(std::string("object 0: ") + c.counts + "\n"))
            << c.line << "\n" << text;
        EXPECT_NE(std::string::npos, text.find(std::string("  textures ") + c.textures + "\n"))
            << c.line << "\n" << text;
    }
}

// A wall's tile stands upright: its rows run down the face (+y), its first
// corner level with its second. (A triangle has its corners in an order
// the facing fixes, so its tile stands as the square corner allows.)
TEST_F(WorldToolTest, ShapeFacesStartWhereTheirTileStandsUpright) {
    World_t world;
    ASSERT_EQ("", Build("prism 0 sides 6\nwedge 1 ramp\ncube 2 upright", &world));
    for (int o = 0; o < 3; o++) {
        const Object_t &obj = world.Object[o];
        for (int p = 0; p < obj.PolygonCount; p++) {
            const Polygon_t &poly = obj.Polygon[p];
            _3D P = obj.Vertex[poly.Vertex[1]].Local, N = obj.Vertex[poly.Vertex[2]].Local;
            _3D M = obj.Vertex[poly.Vertex[0]].Local;
            bool upright = poly.Count == 4 && P.x == N.x && P.z == N.z && P.y != N.y;
            if (!upright) continue;
            EXPECT_LT(P.y, N.y) << "object " << o << " polygon " << p;
            EXPECT_EQ(P.y, M.y) << "object " << o << " polygon " << p;
        }
    }
    W3D_Free(&world);
    // Split terrain cells too start square.
    ASSERT_EQ("", Build("terrain map.txt points 3 3 spacing 40 split", &world));
    EXPECT_GT(SmallestTileCornerSine(world), 0.1);
    W3D_Free(&world);
}

// OBJ models: a cube as twelve triangles of two materials, the same cube
// as six quads, a pyramid and a house of three materials (walls, roof and
// a door of several triangles in the wall's plane), as info tells them:
// coplanar neighbours of one material merged, the others apart, and no
// polygon starting with three corners on one line.
const char *const CubeVertices = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                                 "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
TEST_F(WorldToolTest, ModelsMergeCoplanarFacesOfOneMaterial) {
    Write("triangles.obj", std::string(CubeVertices) +
                               "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl stone\n"
                               "f 5/1 6/2 7/3\nf 5/1 7/3 8/4\nf 2/1 1/2 4/3\nf 2/1 4/3 3/4\n"
                               "f 6/1 2/2 3/3\nf 6/1 3/3 7/4\nf 1/1 5/2 8/3\nf 1/1 8/3 4/4\n"
                               "usemtl roof\nf 8/1 7/2 3/3\nf 8/1 3/3 4/4\n"
                               "f 1/1 2/2 6/3\nf 1/1 6/3 5/4\n");
    Write("quads.obj", std::string("mtllib /etc/passwd\n") + CubeVertices +
                           "f 5 6 7 8\nf 2 1 4 3\nf 6 2 3 7\nf 1 5 8 4\nf 8 7 3 4\nf 1 2 6 5\n");
    Write("pyramid.obj", "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nv 0 2 0\n"
                         "f 4 3 2 1\nf 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\n");
    // A house 4 wide: its front wall (z = 1) of four triangles around a
    // door of two, the gable roof of two quads.
    Write("house.obj", "v -2 0 1\nv 2 0 1\nv 2 2 1\nv -2 2 1\nv -0.5 0 1\nv 0.5 0 1\n"
                       "v 0.5 1.5 1\nv -0.5 1.5 1\nv -2 2 -1\nv 2 2 -1\nv 0 3 1\nv 0 3 -1\n"
                       "usemtl wall\nf 1 5 8\nf 1 8 4\nf 8 7 3 4\nf 7 6 2\nf 7 2 3\n"
                       "usemtl door\nf 5 6 7\nf 5 7 8\n"
                       "usemtl roof\nf 4 3 11\nf 3 10 12 11\nf 9 4 11 12\n");
    struct {
        const char *scene;
        const char *counts;
        const char *textures;
    } cases[] = {
        {"model triangles.obj\nmaterial stone 0\nmaterial roof 12", "8 vertices, 6 polygons",
         "0:4 12:2"},
        {"model triangles.obj texture 7\nmaterial roof 12", "8 vertices, 6 polygons", "7:4 12:2"},
        {"model quads.obj texture 2", "8 vertices, 6 polygons", "2:6"},
        {"model pyramid.obj texture 12", "5 vertices, 5 polygons", "12:5"},
        {"model house.obj\nmaterial wall 2\nmaterial door 4\nmaterial roof 3",
         "12 vertices, 7 polygons", "2:3 3:3 4:1"},
    };
    for (const auto &c : cases) {
        World_t world;
        ASSERT_EQ("", Build(c.scene, &world)) << c.scene;
        EXPECT_GT(SmallestTileCornerSine(world), 0.05) << c.scene;
        std::string text = WT_DescribeWorld("w", 0, &world);
        W3D_Free(&world);
        EXPECT_NE(std::string::npos, text.find(std::string("object 0: ") + c.counts + "\n"))
            << c.scene << "\n" << text;
        EXPECT_NE(std::string::npos, text.find(std::string("  textures ") + c.textures + "\n"))
            << c.scene << "\n" << text;
    }
    // The model's winding is kept: with its half turn (its up the world's
    // up), every face of the cube points away from its centre as the
    // engine's cube's do.
    World_t world;
    ASSERT_EQ("", Build("model quads.obj", &world));
    const Object_t &cube = world.Object[0];
    for (int p = 0; p < cube.PolygonCount; p++) {
        const int *k = cube.Polygon[p].Vertex;
        _3D a = cube.Vertex[k[0]].Local, b = cube.Vertex[k[1]].Local, d = cube.Vertex[k[2]].Local;
        double nx = (b.y - a.y) * (d.z - b.z) - (b.z - a.z) * (d.y - b.y);
        double ny = (b.z - a.z) * (d.x - b.x) - (b.x - a.x) * (d.z - b.z);
        double nz = (b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x);
        EXPECT_GT(nx * a.x + ny * a.y + nz * a.z, 0) << "face " << p;
    }
    EXPECT_EQ(128, cube.Angle.x);
    W3D_Free(&world);
}

// A model's texture points choose where each face's tile starts: the
// corner at (0, 0) of the picture's lower left is the tile's corner, u
// runs along its columns and v up its rows.
TEST_F(WorldToolTest, ModelFacesStartWhereTheirTexturePointsSay) {
    // One square face whose texture points are turned a quarter: u runs
    // along +y, v against +x, so the picture's top left (0, 1) lies at
    // vertex 1, its top right (1, 1) at vertex 4, its lower left at 2.
    Write("square.obj", "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\n"
                        "vt 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3 4/4\n");
    World_t world;
    ASSERT_EQ("", Build("model square.obj angle 0 0 0", &world));
    const Polygon_t &face = world.Object[0].Polygon[0];
    // The anchoring's tile corner is the second corner, column 64 the
    // first, row 64 the third.
    EXPECT_EQ(0, face.Vertex[1]);
    EXPECT_EQ(3, face.Vertex[0]);
    EXPECT_EQ(1, face.Vertex[2]);
    W3D_Free(&world);
}

// A model's faults are told by the model line and the line of the OBJ,
// and nothing is built.
TEST_F(WorldToolTest, RefusesMalformedModels) {
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    struct {
        std::string obj;
        const char *message; // behind "scene.txt:1: "
    } cases[] = {
        {"v 1 2\n", "m.obj:1: a vertex takes three finite numbers (and a weight)"},
        {tri + "v 1 2 nan\n", "m.obj:4: a vertex takes three finite numbers (and a weight)"},
        {tri + "v 1 2 3 4 5\n", "m.obj:4: a vertex takes three finite numbers (and a weight)"},
        {tri + "vt x\n", "m.obj:4: a texture point takes one to three finite numbers"},
        {tri + "vn 0 1\n", "m.obj:4: a normal takes three finite numbers"},
        {tri + "f 1 2\n", "m.obj:4: a face takes 3 to 255 corners, not 2"},
        {tri + "f" + Repeated(" 1", 256) + "\n", "m.obj:4: a face takes 3 to 255 corners, not 256"},
        {"v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 1 0\n",
         "m.obj:3: face corner '3' names no vertex given (2 vertices, 0 texture points so far)"},
        {tri + "f 1 2 -4\n",
         "m.obj:4: face corner '-4' names no vertex given (3 vertices, 0 texture points so far)"},
        {tri + "vt 0 0\nf 1/1 2/2 3/1\n",
         "m.obj:5: face corner '2/2' names no vertex given (3 vertices, 1 texture points so far)"},
        {tri + "f 1//1 2 3\n",
         "m.obj:4: face corner '1//1' names no vertex given (3 vertices, 0 texture points so far)"},
        {tri + "f 1 2 x\n",
         "m.obj:4: face corner 'x' names no vertex given (3 vertices, 0 texture points so far)"},
        {tri + "usemtl\nf 1 2 3\n", "m.obj:4: usemtl takes one material name"},
        {tri + std::string("f 1 2 3\0\n", 9), "m.obj:4: a NUL byte"},
        {tri, "m.obj: the model has no face"},
        {"v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n", "m.obj: every face of the model is without area"},
        {tri + "usemtl wood\nf 1 2 3\n", "material 'roof' (line 2) is used by no face of m.obj"},
    };
    for (const auto &c : cases) {
        Write("m.obj", c.obj);
        World_t world;
        std::string material = c.obj.find("wood") != std::string::npos ? "material roof 3\n" : "";
        EXPECT_EQ(dir + "scene.txt:1: " + c.message, Build("model m.obj\n" + material, &world))
            << c.obj;
    }
    World_t world;
    EXPECT_EQ(dir + "scene.txt:1: " + dir + "none.obj: No such file or directory",
              Build("model none.obj\n", &world));
}

// Every malformed line is refused with its file, its line and the fault;
// the lines before it do not matter.
TEST_F(WorldToolTest, RefusesMalformedLines) {
    const std::string terrain = "terrain map.txt points 3 3 spacing 40\n";
    struct {
        std::string text;
        const char *message; // behind "FILE:LINE: "
        int line;
    } cases[] = {
        {"hill 3",
         "unknown statement 'hill' (a line starts with terrain, paint, cube, wedge, pyramid, "
         "prism, plate, model or material)",
         1},
        {"\n\n  Cube 3",
         "unknown statement 'Cube' (a line starts with terrain, paint, cube, wedge, pyramid, "
         "prism, plate, model or material)",
         3},
        {"\x89PNG\r\n",
         "unknown statement '\\x89PNG' (a line starts with terrain, paint, cube, wedge, pyramid, "
         "prism, plate, model or material)",
         1},
        {"terrain", "terrain needs a height map file", 1},
        {"terrain map.txt points 3 3", "terrain needs 'points NX NY' and 'spacing C'", 1},
        {"terrain map.txt spacing 3", "terrain needs 'points NX NY' and 'spacing C'", 1},
        {"terrain map.txt points 3 spacing 40",
         "'points' takes 2 numbers: 'spacing' is not a "
         "finite number",
         1},
        {"terrain map.txt points 3 3 spacing", "'spacing' takes 1 number: the line ends", 1},
        {"terrain map.txt points 3 3 spacing 40 spacing 4", "'spacing' is given twice", 1},
        {"terrain map.txt points 3 3 spacing 40 size 4",
         "unknown word 'size' for terrain (it "
         "takes points, spacing, height, at, scale, angle, split)",
         1},
        {"terrain map.txt points 1 3 spacing 40", "points 1 is outside 2 to 1024", 1},
        {"terrain map.txt points 3 2000 spacing 40", "points 2000 is outside 2 to 1024", 1},
        {"terrain map.txt points 3.5 3 spacing 40", "points '3.5' is not a whole number", 1},
        {"terrain map.txt points 3 3 spacing 0", "spacing 0 is outside 1 to 100000", 1},
        {"terrain map.txt points 3 3 spacing 40 at 1 2 nan",
         "'at' takes 3 numbers: 'nan' is not "
         "a finite number",
         1},
        {"terrain map.txt points 3 3 spacing 40 scale 1 1e39 1",
         "'scale' takes 3 numbers: "
         "'1e39' is not a finite number",
         1},
        {"terrain map.txt points 3 3 spacing 40 angle 1 2 0x10",
         "'angle' takes 3 numbers: '0x10' "
         "is not a finite number",
         1},
        {"terrain map.txt points 3 3 spacing 40 height 0 9",
         "'height' is for a height picture (a .png file)", 1},
        {"terrain map.txt points 3 3 spacing 40 split 2",
         "unknown word '2' for terrain (it takes points, spacing, height, at, scale, angle, split)",
         1},
        {"terrain hill.png spacing 40",
         "terrain from a picture needs 'spacing C' and 'height LOW "
         "HIGH' (the heights of black and white)",
         1},
        {"terrain hill.png points 4 4 spacing 40 height 0 1",
         "a height picture gives its own grid: leave out 'points'", 1},
        {"terrain hill.png spacing 40 height 0 2e6",
         "height 0 2e6: heights lie within -1e+06 to 1e+06", 1},
        {"terrain map.txt.png spacing 40 height 0 1", "DIR/map.txt.png: No such file or directory",
         1},
        {"terrain rgb.png spacing 40 height 0 1",
         "DIR/rgb.png: not an 8- or 16-bit grey picture without alpha (colour type 2, 8 bits); "
         "save it as greyscale",
         1},
        {"terrain ga.png spacing 40 height 0 1",
         "DIR/ga.png: not an 8- or 16-bit grey picture without alpha (colour type 4, 8 bits); "
         "save it as greyscale",
         1},
        {"terrain interlaced.png spacing 40 height 0 1",
         "DIR/interlaced.png: an interlaced picture; save it without interlacing", 1},
        {"terrain grey1.png spacing 40 height 0 1",
         "DIR/grey1.png: not an 8- or 16-bit grey picture without alpha (colour type 0, 1 bits); "
         "save it with 8 or 16 bits a sample",
         1},
        {"terrain line.png spacing 40 height 0 1",
         "DIR/line.png: 7x1 pixels: a height picture is 2 to 1024 pixels a side", 1},
        {"terrain map.png spacing 40 height 0 1", "DIR/map.png: not a PNG file", 1},
        {"terrain hill.png spacing 40 height 0 1\npaint 3 cells 0 0 0 3",
         "cells: y 3 is outside 0 to 2", 2},
        {"paint 3", "paint must follow a terrain line or a paint line", 1},
        {terrain + "cube 1\npaint 3", "paint must follow a terrain line or a paint line", 3},
        {terrain + "paint", "paint needs a texture number", 2},
        {terrain + "paint 15", "texture 15 is outside 0 to 14", 2},
        {terrain + "paint -1", "texture -1 is outside 0 to 14", 2},
        {terrain + "paint grass", "texture 'grass' is not a whole number", 2},
        {terrain + "paint 3 height 10", "'height' takes 2 numbers: the line ends", 2},
        {terrain + "paint 3 height 10 5", "height 10 5: the low end is above the high end", 2},
        {terrain + "paint 3 slope 50 40", "slope 50 40: the low end is above the high end", 2},
        {terrain + "paint 3 cells 0 0 2 1", "cells: x 2 is outside 0 to 1", 2},
        {terrain + "paint 3 cells 1 0 0 1",
         "cells 1 0 0 1: the first corner lies beyond the "
         "second",
         2},
        {terrain + "paint 3 at 1 2 3",
         "unknown word 'at' for paint (it takes height, slope, "
         "cells)",
         2},
        {"cube", "cube needs a texture number", 1},
        {"cube 3 top 20", "top 20 is outside 0 to 14", 1},
        {"cube 3 sides 1.5", "sides '1.5' is not a whole number", 1},
        {"cube 3 repeat 0 1 1 1", "repeat 0 is outside 1 to 1000", 1},
        {"cube 3 repeat 2 1 1", "'repeat' takes 4 numbers: the line ends", 1},
        {"cube 3 at 1 2 3 4",
         "unknown word '4' for cube (it takes at, scale, angle, top, bottom, "
         "sides, repeat, hide, upright)",
         1},
        {"cube 3 hide", "'hide' takes a word: the line ends", 1},
        {"cube 3 hide top,roof",
         "hide: unknown face 'roof' (faces: top, bottom, sides, north, south, east, west, "
         "joined by commas)",
         1},
        {"cube 3 hide top,",
         "hide: unknown face '' (faces: top, bottom, sides, north, south, "
         "east, west, joined by commas)",
         1},
        {"wedge", "wedge needs a texture number", 1},
        {"wedge 3 ramp 1",
         "unknown word '1' for wedge (it takes at, scale, angle, top, bottom, "
         "sides, repeat, hide, ramp)",
         1},
        {"pyramid 3 ramp",
         "unknown word 'ramp' for pyramid (it takes at, scale, angle, top, "
         "bottom, sides, repeat, hide)",
         1},
        {"prism 3", "prism needs 'sides N'", 1},
        {"prism 3 sides 2", "sides 2 is outside 3 to 20", 1},
        {"prism 3 sides 21", "sides 21 is outside 3 to 20", 1},
        {"prism 3 sides 4.5", "sides '4.5' is not a whole number", 1},
        {"plate 3", "plate needs 'points X Y Z X Y Z X Y Z ...'", 1},
        {"plate 3 points", "'points' takes numbers: the line ends", 1},
        {"plate 3 points 0 0 0 1 0 0 1 0",
         "plate: 8 numbers after 'points', it takes 3 to 20 "
         "points of 3",
         1},
        {"plate 3 points" + Repeated(" 0 0 0", 21),
         "plate: 63 numbers after 'points', it takes 3 to 20 points of 3", 1},
        {"plate 3 points 0 0 0 1 0 0 2 0 0", "plate: the points lie on one line", 1},
        {"plate 3 points 0 0 0 0 0 0 0 0 0", "plate: the points lie on one line", 1},
        {"plate 3 points 0 0 0 1 0 0 1 0 1 0 1 1", "plate: the points do not lie in one plane", 1},
        {"plate 3 points 0 0 0 4 0 0 1 0 1 0 0 4", "plate: the outline is not convex (point 3)", 1},
        {"plate 3 points 0 0 0 1 0 0 1 0 1 top 2",
         "unknown word 'top' for plate (it takes "
         "points, at, scale, angle, repeat)",
         1},
        {"model", "model needs an OBJ file", 1},
        {"model m.obj texture 15", "texture 15 is outside 0 to 14", 1},
        {"model m.obj top 1", "unknown word 'top' for model (it takes texture, at, scale, angle)",
         1},
        {"material roof 3", "material must follow a model line or a material line", 1},
        {"model m.obj\nmaterial roof", "material takes a material name and a texture number", 2},
        {"model m.obj\nmaterial roof 3\nmaterial roof 4", "material 'roof' is given twice", 3},
        {"model m.obj\nmaterial roof 30", "texture 30 is outside 0 to 14", 2},
        {"model m.obj\ncube 1\nmaterial roof 3",
         "material must follow a model line or a material line", 3},
        {"cube 3 at 1 2 --3", "'at' takes 3 numbers: '--3' is not a finite number", 1},
        {"cube 3 at 1 2 +-3", "'at' takes 3 numbers: '+-3' is not a finite number", 1},
        {"cube 3 at 1 2 3,", "'at' takes 3 numbers: '3,' is not a finite number", 1},
        // Placed coordinates beyond those of a world, or beyond the float.
        {"cube 0 at 3e38 0 0 repeat 3 2e38 0 0",
         "a vertex lands at x = 3e+38, outside the coordinates -1000000 to 1000000 of a world", 1},
        {"cube 0 scale 3.4e38 1 1",
         "a vertex lands at x = -inf, outside the coordinates -1000000 to 1000000 of a world", 1},
        {"cube 1\ncube 2 at 0 0 999995",
         "a vertex lands at z = 1000005, outside the coordinates -1000000 to 1000000 of a world",
         2},
        {terrain + "paint 2\ncube 1\nterrain map.txt points 3 3 spacing 40 scale 1 1e4 1",
         "a vertex lands at y = -4e+06, outside the coordinates -1000000 to 1000000 of a world", 4},
    };
    WritePicture("hill.png", 3, 4, 8, [](int x, int y) { return x + y; });
    WritePicture("line.png", 7, 1, 16, [](int x, int) { return x; });
    Write("map.png", "0 0 0 0");
    for (auto [name, format] : {std::pair("rgb.png", PNG_FORMAT_RGB), {"ga.png", PNG_FORMAT_GA}}) {
        png_image colour = {};
        colour.version = PNG_IMAGE_VERSION, colour.width = 2, colour.height = 2;
        colour.format = format;
        const uint8_t pixels[12] = {};
        ASSERT_NE(0, png_image_write_to_file(&colour, (dir + name).c_str(), 0, pixels, 0, nullptr));
    }
    // 2x2 grey pictures of 1 bit a sample (as paint programs save two
    // greys) and of 8, interlaced.
    const unsigned char grey1[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x5a, 0xcd, 0x30, 0x89, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08,
        0xd7, 0x63, 0x68, 0x60, 0x60, 0x00, 0x00, 0x01, 0x84, 0x00, 0x81, 0x28, 0xdd, 0x7a,
        0xd7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    const unsigned char interlaced[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x01, 0x20,
        0xda, 0x62, 0x6e, 0x00, 0x00, 0x00, 0x0f, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0x60,
        0x60, 0x60, 0x60, 0xfc, 0xcf, 0x00, 0x00, 0x02, 0x08, 0x01, 0x01, 0x2e, 0x7e, 0xc8, 0x67,
        0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    Write("grey1.png", std::string((const char *)grey1, sizeof grey1));
    Write("interlaced.png", std::string((const char *)interlaced, sizeof interlaced));
    for (const auto &c : cases) {
        World_t world;
        std::string want = dir + "scene.txt:" + std::to_string(c.line) + ": " + c.message;
        for (size_t at; (at = want.find("DIR/")) != std::string::npos;) want.replace(at, 4, dir);
        EXPECT_EQ(want, Build(c.text, &world)) << c.text;
    }
}

// What a scene may make and how much text it may take are bounded: a
// scene past a bound is refused at the line that passes it, one just
// within it is read.
TEST_F(WorldToolTest, RefusesScenesPastTheirBounds) {
    std::string repeats, terrains;
    for (int i = 0; i < 66; i++) repeats += "cube 0 repeat 1000 0 0 0\n";
    for (int i = 0; i < 2; i++) terrains += "terrain map.txt points 1024 1024 spacing 1\n";
    std::string fullLine = "cube 1" + std::string(4096 - 6, ' ');
    struct {
        const char *what;
        std::string text;
        std::string message; // behind "FILE:LINE: ", "" when the scene is read
        int line;
    } cases[] = {
        {"NUL byte", std::string("cube 1\ncube\0 2\n", 14),
         "a NUL byte at column 5: a scene is text", 2},
        {"NUL byte in a comment", std::string("cube 1 #\0\n", 10),
         "a NUL byte at column 9: a scene is text", 1},
        {"line of 4096 bytes", fullLine + "\n", "", 0},
        {"line of 4097 bytes", fullLine + "#", "the line is longer than 4096 bytes", 1},
        {"65,536 cubes", repeats.substr(0, 65 * 25) + "cube 0 repeat 536 0 0 0", "", 0},
        {"66,000 cubes", repeats, "more than 65536 objects, the most a world may hold", 66},
        {"2^21 vertices, then a cube", terrains + "cube 1",
         "more than 2097152 vertices, the most a world may hold", 3},
    };
    for (const auto &c : cases) {
        Write("scene.txt", c.text);
        WtScene_t scene;
        std::string error;
        int read = WT_ReadScene((dir + "scene.txt").c_str(), &scene, error);
        if (c.message.empty()) {
            EXPECT_EQ(1, read) << c.what << ": " << error;
        } else {
            EXPECT_EQ(0, read) << c.what;
            EXPECT_EQ(dir + "scene.txt:" + std::to_string(c.line) + ": " + c.message, error)
                << c.what;
        }
    }
}

// A text height map is read strictly: only what the engine's reader reads
// as written is taken (and gives the very same terrain), anything else is
// refused with its line and column and the count the grid takes.
TEST_F(WorldToolTest, ReadsTextHeightMapsStrictly) {
    struct {
        std::string map;
        const char *fault; // behind "map.txt:", "" when the map is taken
    } cases[] = {
        {"1 2 3 4", ""},
        {"1 2\n3 4\n", ""},
        {"-1 02 3 -0 ", ""},
        {"1  2 3 4", "1:3: height 2 of 4 (points 2 2): two blanks in a row (heights are one "
                     "space or one line feed apart)"},
        {"1 2\r\n3 4", "1:4: height 2 of 4 (points 2 2): a carriage return (line ends are a "
                       "line feed alone)"},
        {" 1 2 3 4", "1:1: height 1 of 4 (points 2 2): a blank before the first height"},
        {"1\t2 3 4", "1:2: height 1 of 4 (points 2 2): a tab (heights are one space or one line "
                     "feed apart)"},
        {"1 2 3", "1:6: height 4 of 4 (points 2 2): the file ends"},
        {"", "1:1: height 1 of 4 (points 2 2): the file ends"},
        {"1 2\nx 4", "2:1: height 3 of 4 (points 2 2): 'x' is not a whole number"},
        {"1 2 3.5 4", "1:5: height 3 of 4 (points 2 2): '3.5' is not a whole number"},
        {"1 2 +3 4", "1:5: height 3 of 4 (points 2 2): '+3' is not a whole number"},
        {"1 2 3-4 4", "1:5: height 3 of 4 (points 2 2): '3-4' is not a whole number"},
        {"1 2 - 4", "1:5: height 3 of 4 (points 2 2): '-' is not a whole number"},
        {"1 2 3 4294967296", "1:7: height 4 of 4 (points 2 2): 4294967296 does not fit in 32 bits"},
        {"1 2 3 " + std::string(30, '7'),
         "1:7: height 4 of 4 (points 2 2): '777777777777777777777777...' is no height"},
        {std::string("1 2\0 3 4", 9), "1:4: height 2 of 4 (points 2 2): a NUL byte: a height map "
                                      "is text"},
        {"1 2 3 4 5", "1:9: more than the 4 heights of points 2 2"},
        {"1 2 3 4\n\n", "2:1: height 4 of 4 (points 2 2): a second blank behind the last height"},
        {"1 2 3 4\r\n", "1:8: height 4 of 4 (points 2 2): a carriage return (line ends are a "
                        "line feed alone)"},
    };
    for (const auto &c : cases) {
        Write("map.txt", c.map);
        World_t world;
        std::string error = Build("terrain map.txt points 2 2 spacing 10 angle 0 0 0\n", &world);
        if (*c.fault) {
            EXPECT_EQ(dir + "scene.txt:1: map.txt:" + c.fault, error) << c.map;
            continue;
        }
        ASSERT_EQ("", error) << c.map;
        // The same terrain as the engine's reader builds from the file.
        Object_t engine;
        ASSERT_EQ(1, ALT_LoadASCII((dir + "map.txt").c_str(), &engine, 2, 2, 10));
        for (int v = 0; v < 4; v++)
            EXPECT_EQ(0, std::memcmp(&engine.Vertex[v].Local, &world.Object[0].Vertex[v].Local,
                                     sizeof(_3D)))
                << c.map << " vertex " << v;
        W3D_FreeObject(&engine);
        W3D_Free(&world);
    }
    // A grid that does not match the file, /dev/zero, the scene itself.
    World_t world;
    Write("map.txt", "1 2 3 4\n");
    EXPECT_EQ(dir + "scene.txt:1: map.txt:2:1: height 5 of 9 (points 3 3): the file ends",
              Build("terrain map.txt points 3 3 spacing 10\n", &world));
    EXPECT_EQ(dir + "scene.txt:1: /dev/zero:1:1: height 1 of 4 (points 2 2): a NUL byte: a "
                    "height map is text",
              Build("terrain /dev/zero points 2 2 spacing 10\n", &world));
    EXPECT_EQ(dir + "scene.txt:1: scene.txt:1:1: height 1 of 4 (points 2 2): 'terrain' is not a "
                    "whole number",
              Build("terrain scene.txt points 2 2 spacing 10\n", &world));
}

// A file of another kind given as a scene is named as what it is.
TEST_F(WorldToolTest, NamesFilesThatAreNoScene) {
    World_t world;
    W3D_Init(&world, 1);
    W3D_AddCube(&world, 0, 1);
    ASSERT_EQ(1, W3D_Save((dir + "cube.w3d").c_str(), &world));
    W3D_Free(&world);
    std::string pcx(128, '\0');
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
    Write("porsh.pcx", pcx + "\xC1\x01");
    Write("map.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const char *const files[][2] = {
        {"cube.w3d", "a world file"}, {"porsh.pcx", "a PCX image"}, {"map.png", "a PNG picture"}};
    for (const auto &f : files) {
        WtScene_t scene;
        std::string error;
        EXPECT_EQ(0, WT_ReadScene((dir + f[0]).c_str(), &scene, error));
        EXPECT_EQ(dir + f[0] + ": " + f[1] +
                      ", not a scene (a scene is a text file of statements, one a line)",
                  error);
    }
}

// Faults of the whole file rather than of a line: a scene without objects,
// a scene that cannot be read, a height map that cannot be read (named by
// the line of its terrain).
TEST_F(WorldToolTest, RefusesScenesThatCannotBeBuilt) {
    World_t world;
    EXPECT_EQ(dir + "scene.txt: the scene holds no terrain and no cube",
              Build("# empty\n", &world));
    WtScene_t scene;
    std::string error;
    EXPECT_EQ(0, WT_ReadScene((dir + "none.txt").c_str(), &scene, error));
    EXPECT_EQ(dir + "none.txt: No such file or directory", error);
    EXPECT_EQ(0, WT_ReadScene(dir.c_str(), &scene, error));
    EXPECT_EQ(dir + ": Is a directory", error);
    EXPECT_EQ(dir + "scene.txt:2: nowhere.txt: No such file or directory",
              Build("cube 1\nterrain nowhere.txt points 3 3 spacing 4\n", &world));
    // Paths of height maps are taken from the scene's folder.
    ASSERT_EQ(0, mkdir((dir + "sub").c_str(), 0755));
    Write("sub/map.txt", "1 2 3 4");
    Write("sub/scene.txt", "terrain map.txt points 2 2 spacing 10\n");
    ASSERT_EQ(1, WT_ReadScene((dir + "sub/scene.txt").c_str(), &scene, error)) << error;
    ASSERT_EQ(1, WT_BuildWorld(&scene, &world, error)) << error;
    EXPECT_EQ(4, world.Object[0].Vertex[3].Local.y);
    W3D_Free(&world);
}

} // namespace
