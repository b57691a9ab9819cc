// scene_fuzz.cpp: libFuzzer target of the world builder's scene reader.
//
// Input: the bytes of a scene file, beside a small height map "map.txt".
// A refused scene gives one line naming the file (and for a line's fault
// its number) and no objects; a read scene builds, or is refused at a
// terrain line; a built world has no polygon whose first three corners lie
// on one line, saves, loads back with the same counts and is described;
// nothing may leak.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_seeds.h"
#include "math/maths3d.h"
#include "tools/worldtool/scene.h"

static std::string ScenePath, WorldPath, MapPath;

static void RemoveScratch() {
    std::remove(ScenePath.c_str());
    std::remove(WorldPath.c_str());
    std::remove(MapPath.c_str());
}

static void WriteSeeds(const char *folder) {
    FUZZ_WriteSeed(folder, "terrain",
                   "terrain map.txt points 3 3 spacing 40 angle 128 0 0\n"
                   "paint 5 height 0 30\npaint 7 slope 60 90 cells 0 0 1 1\n");
    FUZZ_WriteSeed(folder, "cubes",
                   "# cubes\ncube 3 at 1.5 -2 3e2 scale 1 2 0.5 angle 32 0 0 "
                   "top 11 bottom 0 sides 4\ncube 2 repeat 3 10 0 -5\r\n");
    FUZZ_WriteSeed(folder, "shapes",
                   "wedge 3 ramp hide top,north\npyramid 2 repeat 2 1 1 1\n"
                   "prism 1 sides 7 top 3\nplate 4 points 0 0 0 1 0 0 1 0 1 0 0 1\n"
                   "cube 2 upright hide east\nterrain map.txt points 3 3 spacing 40 split\n");
    FUZZ_WriteSeed(folder, "faults", "terrain map.txt points 3 spacing 4\n");
    FUZZ_WriteSeed(folder, "missing", "terrain none.txt points 2 2 spacing 1\n");
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    if (const char *folder = FUZZ_SeedFolder(*argc, *argv)) {
        WriteSeeds(folder);
        std::exit(0);
    }
    M3D_Init();
    ScenePath = FUZZ_NewScratch("scene_fuzz");
    WorldPath = FUZZ_NewScratch("scene_fuzz_world");
    MapPath = ScenePath.substr(0, ScenePath.rfind('/') + 1) + "map.txt";
    const uint8_t map[] = "0 10 20\n30 40 50\n60 70 80\n";
    FUZZ_WriteFile(MapPath, map, sizeof map - 1);
    std::atexit(RemoveScratch);
    return 0;
}

static void Check(bool ok) {
    if (!ok) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_WriteFile(ScenePath, data, size);
    WtScene_t scene;
    std::string error;
    if (!WT_ReadScene(ScenePath.c_str(), &scene, error)) {
        Check(error.rfind(ScenePath + ":", 0) == 0 && error.find('\n') == std::string::npos);
        return 0;
    }
    // Large grids are read but not built, so that a run stays short.
    long vertices = 0;
    for (const WtObject_t &o : scene.Objects)
        vertices += o.Kind == WT_TERRAIN ? (long)o.PointsX * o.PointsY : 8;
    if (vertices > 20000) return 0;
    World_t world;
    if (!WT_BuildWorld(&scene, &world, error)) {
        Check(error.rfind(ScenePath + ":", 0) == 0 && error.find('\n') == std::string::npos);
        return 0;
    }
    Check(world.Count == (int)scene.Objects.size());
    for (int i = 0; i < world.Count; i++)
        for (int p = 0; p < world.Object[i].PolygonCount; p++) {
            const Object_t &object = world.Object[i];
            std::vector<_3D> corners;
            for (int c = 0; c < 3; c++)
                corners.push_back(object.Vertex[object.Polygon[p].Vertex[c]].Local);
            WtVec3_t n = WT_Normal(corners);
            Check(n.x != 0 || n.y != 0 || n.z != 0);
        }
    Check(W3D_Save(WorldPath.c_str(), &world) == 1);
    World_t loaded;
    Check(W3D_Load(WorldPath.c_str(), &loaded) == 1 && loaded.Count == world.Count);
    for (int i = 0; i < world.Count; i++)
        Check(loaded.Object[i].PolygonCount == world.Object[i].PolygonCount);
    Check(!WT_DescribeWorld("w", 0, &loaded).empty());
    W3D_Free(&loaded);
    W3D_Free(&world);
    return 0;
}
