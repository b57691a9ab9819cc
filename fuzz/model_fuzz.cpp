// model_fuzz.cpp: libFuzzer target of the world builder's OBJ models and
// height pictures.
//
// Input: a first byte choosing the reader (even: an OBJ model, odd: a PNG
// height picture), then the file's bytes, given to a scene of one model or
// terrain line. A refusal is one line naming the scene's line; a build
// gives polygons of 3 to 20 corners that name the object's vertices, and
// no polygon whose first three corners lie on one line; nothing may leak.
#include <cstdint>
#include <cstdlib>
#include <png.h>
#include <string>
#include <vector>

#include "fuzz/fuzz_seeds.h"
#include "math/maths3d.h"
#include "tools/worldtool/scene.h"

static std::string ScenePath, ModelPath, PicturePath;

static void RemoveScratch() {
    std::remove(ScenePath.c_str());
    std::remove(ModelPath.c_str());
    std::remove(PicturePath.c_str());
}

static void WriteSeeds(const char *folder) {
    FUZZ_WriteSeed(folder, "cube",
                   std::string(1, '\0') +
                       "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\n"
                       "v 1 1 1\nv -1 1 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl a\n"
                       "f 5/1 6/2 7/3 8/4\nf 2/1 1/2 4/3 3/4\nusemtl b\nf 6 2 3 7\n"
                       "f 1 5 8 4\nf 8 7 3 4\nf 1 2 6 5\n");
    FUZZ_WriteSeed(folder, "fan",
                   std::string(1, '\0') + "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\n"
                                          "f 1 2 3 4 5\nf -1 -2 -3\n");
    // A 3x3 grey picture of 8 bits and one of 16.
    for (int wide = 0; wide < 2; wide++) {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        image.width = image.height = 3;
        image.format = wide ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_GRAY;
        const uint16_t pixels[9] = {0, 9000, 300, 65535, 12, 40000, 7, 7, 800};
        const uint8_t narrow[9] = {0, 90, 3, 255, 12, 40, 7, 7, 80};
        std::vector<uint8_t> bytes(1, 1);
        png_alloc_size_t length = 0;
        const void *samples = wide ? (const void *)pixels : (const void *)narrow;
        png_image_write_to_memory(&image, nullptr, &length, 0, samples, 0, nullptr);
        bytes.resize(1 + length);
        png_image_write_to_memory(&image, bytes.data() + 1, &length, 0, samples, 0, nullptr);
        FUZZ_WriteSeed(folder, wide ? "picture16" : "picture8", bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    if (const char *folder = FUZZ_SeedFolder(*argc, *argv)) {
        WriteSeeds(folder);
        std::exit(0);
    }
    M3D_Init();
    ScenePath = FUZZ_NewScratch("model_fuzz");
    std::string folder = ScenePath.substr(0, ScenePath.rfind('/') + 1);
    ModelPath = folder + "model_fuzz.obj";
    PicturePath = folder + "model_fuzz.png";
    const char scene[] = "model model_fuzz.obj\nmaterial a 3\nmaterial b 5\n"
                         "terrain model_fuzz.png spacing 10 height 0 100 split\n";
    FUZZ_WriteFile(ScenePath, (const uint8_t *)scene, sizeof scene - 1);
    std::atexit(RemoveScratch);
    return 0;
}

static void Check(bool ok) {
    if (!ok) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    bool picture = data[0] & 1;
    FUZZ_WriteFile(picture ? PicturePath : ModelPath, data + 1, size - 1);
    WtScene_t scene;
    std::string error;
    if (!WT_ReadScene(ScenePath.c_str(), &scene, error)) {
        Check(error.rfind(ScenePath + ":", 0) == 0 && error.find('\n') == std::string::npos);
        return 0;
    }
    // One reader at a time: the other object goes.
    scene.Objects.erase(scene.Objects.begin() + (picture ? 0 : 1));
    World_t world;
    if (!WT_BuildWorld(&scene, &world, error)) {
        Check(error.rfind(ScenePath + ":", 0) == 0 && error.find('\n') == std::string::npos);
        return 0;
    }
    const Object_t &object = world.Object[0];
    for (int p = 0; p < object.PolygonCount; p++) {
        const Polygon_t &poly = object.Polygon[p];
        Check(poly.Count >= 3 && poly.Count <= 20);
        for (int c = 0; c < poly.Count; c++)
            Check(poly.Vertex[c] >= 0 && poly.Vertex[c] < object.VertexCount);
        std::vector<_3D> corners;
        for (int c = 0; c < 3; c++) corners.push_back(object.Vertex[poly.Vertex[c]].Local);
        WtVec3_t n = WT_Normal(corners);
        Check(n.x != 0 || n.y != 0 || n.z != 0);
    }
    W3D_Free(&world);
    return 0;
}
