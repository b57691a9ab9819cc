// worldfile_fuzz.cpp: libFuzzer target of the world file loader.
//
// Every input is a world file. A refused file must leave the world as it
// was; an accepted one must keep the model's invariants (corners inside
// their object, three corners at least, textures 0 to 255, texture points
// anchored, NeedUpdate set) and must save back to exactly the bytes that
// were read. Nothing may leak.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_seeds.h"
#include "math/maths3d.h"
#include "world/world3d.h"

static std::string InPath, OutPath;

static void RemoveScratch() {
    std::remove(InPath.c_str());
    std::remove(OutPath.c_str());
}

static void Check(bool ok) {
    if (!ok) std::abort();
}

static std::vector<uint8_t> ReadAll(const std::string &path) {
    std::vector<uint8_t> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    Check(f != nullptr);
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back((uint8_t)c);
    std::fclose(f);
    return out;
}

// Saves a world as a seed through the engine's own writer.
static void SaveSeed(const char *folder, const char *name, World_t *world) {
    std::string path = std::string(folder) + "/" + name;
    Check(W3D_Save(path.c_str(), world) == 1);
    W3D_Free(world);
}

// One object with a triangle, a five-cornered polygon and texture 257.
static void MakeOddPolygons(World_t *world) {
    W3D_Init(world, 1);
    Object_t *obj = &world->Object[0];
    W3D_InitObject(obj, 5, 2);
    for (int v = 0; v < 5; v++) obj->Vertex[v].Local = obj->Vertex[v].World = {(float)v, 1, -2};
    W3D_InitPolygon(&obj->Polygon[0], 3);
    W3D_SetVert(&obj->Polygon[0], 3, 0, 1, 2);
    W3D_InitPolygon(&obj->Polygon[1], 5);
    W3D_SetVert(&obj->Polygon[1], 5, 4, 3, 2, 1, 0);
    obj->Polygon[0].Texture = 257;
    obj->Polygon[1].Texture = 0;
    obj->Scaling = {1, 2, 3};
    obj->Angle = {1.5f, -7, 300};
    obj->Position = {0, -600, 1e6f};
    obj->NeedUpdate = 1;
}

static void WriteSeeds(const char *folder) {
    World_t world;
    W3D_Init(&world, 0);
    SaveSeed(folder, "empty", &world);
    W3D_Init(&world, 1);
    W3D_AddCube(&world, 0, 3);
    SaveSeed(folder, "cube", &world);
    W3D_Init(&world, 3);
    W3D_AddCube(&world, 0, 1);
    W3D_AddCube(&world, 1, 255);
    W3D_AddCube(&world, 2, 2);
    world.Object[1].Position = {0, 0, 100};
    W3D_Update(&world);
    SaveSeed(folder, "cubes", &world);
    MakeOddPolygons(&world);
    SaveSeed(folder, "odd", &world);
    W3D_Init(&world, 1);
    W3D_InitObject(&world.Object[0], 0, 0);
    world.Object[0].Scaling = world.Object[0].Angle = world.Object[0].Position = {0, 0, 0};
    SaveSeed(folder, "bare", &world);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    if (const char *folder = FUZZ_SeedFolder(*argc, *argv)) {
        M3D_Init();
        WriteSeeds(folder);
        std::exit(0);
    }
    M3D_Init();
    InPath = FUZZ_NewScratch("worldfile_fuzz_in");
    OutPath = FUZZ_NewScratch("worldfile_fuzz_out");
    std::atexit(RemoveScratch);
    return 0;
}

static void CheckWorld(const World_t &world) {
    Check(world.Count >= 0);
    for (int i = 0; i < world.Count; i++) {
        const Object_t &obj = world.Object[i];
        Check(obj.NeedUpdate == 1 && obj.VertexCount >= 0 && obj.PolygonCount >= 0);
        for (int p = 0; p < obj.PolygonCount; p++) {
            const Polygon_t &poly = obj.Polygon[p];
            Check(poly.Count >= 3 && poly.Texture >= 0 && poly.Texture <= 255);
            for (int c = 0; c < poly.Count; c++)
                Check(poly.Vertex[c] >= 0 && poly.Vertex[c] < obj.VertexCount);
            Check(std::memcmp(&poly.P.Local, &obj.Vertex[poly.Vertex[1]].Local, sizeof(_3D)) == 0);
            Check(std::memcmp(&poly.M.Local, &obj.Vertex[poly.Vertex[0]].Local, sizeof(_3D)) == 0);
            Check(std::memcmp(&poly.N.Local, &obj.Vertex[poly.Vertex[2]].Local, sizeof(_3D)) == 0);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_WriteFile(InPath, data, size);
    World_t world, before;
    std::memset(&world, 0x5A, sizeof world);
    std::memcpy(&before, &world, sizeof world);
    if (!W3D_Load(InPath.c_str(), &world)) {
        Check(std::memcmp(&world, &before, sizeof world) == 0);
        return 0;
    }
    CheckWorld(world);
    // What was read saves back to the same bytes (trailing bytes aside).
    Check(W3D_Save(OutPath.c_str(), &world) == 1);
    std::vector<uint8_t> saved = ReadAll(OutPath);
    Check(saved.size() <= size && std::memcmp(saved.data(), data, saved.size()) == 0);
    W3D_Update(&world);
    W3D_Free(&world);
    return 0;
}
