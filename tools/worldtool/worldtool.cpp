// worldtool.cpp: the world builder.
//
//   worldtool build SCENE OUT   builds the scene's world and saves it to OUT
//   worldtool info FILE         tells what a world file holds
//
// Every refusal is one line on standard error ("FILE:LINE: message" for a
// scene) and exit status 1; a refused build writes nothing.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

#include "flyarnd/version.h"
#include "render/mapping.h"
#include "tools/worldtool/scene.h"
#include "world/replace.h"

static const char *const Usage = "usage: worldtool build SCENE OUT | worldtool info FILE\n";

static int Refuse(const std::string &what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    return 1;
}

static int Build(const char *SceneFile, const char *OutFile) {
    WtScene_t scene;
    std::string error;
    if (!WT_ReadScene(SceneFile, &scene, error)) return Refuse(error);
    // The build may not write over what it read.
    REPLACE_NoteInput(SceneFile);
    for (const WtObject_t &object : scene.Objects)
        if (!object.MapPath.empty()) REPLACE_NoteInput(object.MapPath.c_str());
    World_t world;
    if (!WT_BuildWorld(&scene, &world, error)) return Refuse(error);
    int saved = W3D_Save(OutFile, &world);
    W3D_Free(&world);
    if (!saved) return Refuse(W3D_Error());
    return 0;
}

// The description on standard output, and on standard error one warning
// line when polygons use tiles that the texture set lacks (its numbers are
// 0 to TexturesNumber - 1), which the flythrough refuses to fly.
static int Info(const char *FileName) {
    World_t world;
    if (!W3D_Load(FileName, &world)) return Refuse(W3D_Error());
    struct stat st;
    long bytes = stat(FileName, &st) == 0 ? (long)st.st_size : -1;
    std::string text = WT_DescribeWorld(FileName, bytes, &world);
    bool empty[TEX_SLOTS] = {};
    std::string missing = TEX_MissingTiles(&world, empty, "the texture set");
    W3D_Free(&world);
    std::fputs(text.c_str(), stdout);
    if (!missing.empty())
        std::fprintf(stderr, "%s: %s: warning: %s (it has 0 to %d)\n",
                     program_invocation_short_name, FileName, missing.c_str(), TexturesNumber - 1);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : Refuse("cannot write the output");
}

int main(int argc, char **argv) {
    if (argc == 4 && !std::strcmp(argv[1], "build")) {
        try {
            return Build(argv[2], argv[3]);
        } catch (const std::bad_alloc &) { // a scene within the limits, beyond the memory
            return Refuse(std::string(argv[2]) + ": not enough memory to build its world");
        }
    }
    if (argc == 3 && !std::strcmp(argv[1], "info")) return Info(argv[2]);
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("worldtool %s\n", FLYARND_VERSION);
        return 0;
    }
    std::fprintf(stderr, "%s: %s", program_invocation_short_name, Usage);
    return 2;
}
