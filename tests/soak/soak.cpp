// soak.cpp: a long headless flight of the renderer from cameras and worlds
// that the flythrough would rarely or never reach.
//
//   soak FRAMES [SEED]
//
// Runs in a folder holding porsh.pcx, porsh.tab and castle.txt. Every frame
// puts the camera somewhere chosen at random: inside the terrain, on it,
// below it, far away, at the near plane of a polygon, or steered as the
// flythrough steers it (jumps of up to a turn, both buttons held); the
// angles of cameras placed carry fractions and may be huge. Nothing of it
// takes the C library's rounding (sines and cosines at whole steps only),
// so a seed gives the same frames on every platform, the web page's too. Every few hundred frames
// the scene is a new random world of cubes, terrains and polygons of 3 to 15 corners, with extreme
// scalings and positions and textures outside the loaded set; it is drawn, saved to a world file,
// loaded back, checked and drawn again. The run must end without a sanitizer report; it prints one
// summary line.
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/move.h"
#include "math/maths3d.h"
#include "render/eng3d.h"
#include "render/mapping.h"
#include "render/zclip3d.h"
#include "video/video.h"
#include "world/altitude.h"
#include "world/world3d.h"

// ---------------------------------------------------------------------------
// A small generator of its own, so that a seed gives the same run everywhere

static uint64_t RandState;

static uint32_t Rand() {
    RandState ^= RandState << 13;
    RandState ^= RandState >> 7;
    RandState ^= RandState << 17;
    return (uint32_t)(RandState >> 16);
}

// An integer from lo to hi, both included.
static int RandInt(int lo, int hi) {
    return lo + (int)(Rand() % (uint32_t)(hi - lo + 1));
}

// A float from lo to hi, with a fraction. Not inlined: g++ 12 at -O2 packs
// the widened results of neighbouring calls into vectors and loses their
// rounding to float, so the same seed would give other worlds in another
// build.
__attribute__((noinline)) static float RandFloat(float lo, float hi) {
    return (float)(lo + (hi - lo) * (Rand() / 4294967296.0));
}

static bool Chance(int percent) {
    return RandInt(0, 99) < percent;
}

// A value of any magnitude from 1e-30 to 3e38, of either sign, or one of the
// awkward values: zero, the largest float, infinities, not a number.
static float RandExtreme() {
    static const float odd[] = {0.0f, -0.0f, FLT_MAX, -FLT_MAX, INFINITY, -INFINITY, NAN};
    if (Chance(10)) return odd[RandInt(0, 6)];
    // A power of two times 1 to 2, about 1e-30 to 2e38: ldexp is exact, where
    // a power of ten would take the C library's rounding. (Drawn one after
    // the other: compilers order a call's arguments as they like.)
    float mantissa = RandFloat(1, 2);
    float v = std::ldexp(mantissa, RandInt(-100, 126));
    return Chance(50) ? v : -v;
}

// An angle in steps: mostly within a few turns, sometimes huge or odd.
static float RandAngle() {
    if (Chance(5)) return RandExtreme();
    return RandFloat(-2000, 2000);
}

// ---------------------------------------------------------------------------
// Random worlds

static std::string ScratchPath(const char *name) {
    return std::string(".soak_") + std::to_string((long)getpid()) + "_" + name;
}

// A texture number inside or outside the loaded set.
static int RandTexture() {
    static const int odd[] = {-1, -300, 15, 16, 255, 256, 257, 100000};
    return Chance(70) ? RandInt(0, TexturesNumber - 1) : odd[RandInt(0, 7)];
}

static void RandTransform(Object_t *obj) {
    static const float scale[] = {1, 0, -1, 1e-30f, 1e30f, 0.01f, 100, 1e6f};
    for (float *s : {&obj->Scaling.x, &obj->Scaling.y, &obj->Scaling.z})
        *s = Chance(60) ? RandFloat(0.2f, 20) : scale[RandInt(0, 7)];
    if (Chance(30)) obj->Scaling.y = obj->Scaling.z = obj->Scaling.x;
    obj->Angle = {RandAngle(), RandAngle(), RandAngle()};
    for (float *p : {&obj->Position.x, &obj->Position.y, &obj->Position.z})
        *p = Chance(80) ? RandFloat(-2000, 2000) : RandExtreme();
    obj->NeedUpdate = 1;
}

// A terrain from a random height map: small grids, any cell size, stray
// bytes, CR LF and overlong numbers in the file.
static void RandTerrain(Object_t *obj) {
    static const char *junk[] = {" ", "\r\n", "-", "+", "x", "99999999999", "-2147483648", ",,"};
    static const int cell[] = {50, 1, 0, -50, 100000, 2147483647};
    int sx = RandInt(1, 12), sy = RandInt(1, 12);
    std::string text;
    for (int k = 0; k < sx * sy; k++) {
        text += std::to_string(RandInt(-3000, 3000));
        text += Chance(10) ? junk[RandInt(0, 7)] : " ";
    }
    std::string path = ScratchPath("map.txt");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    int size = Chance(70) ? RandInt(10, 300) : cell[RandInt(0, 5)];
    if (!ALT_LoadASCII(path.c_str(), obj, sx, sy, size)) std::abort();
    std::remove(path.c_str());
    for (int p = 0; p < obj->PolygonCount; p++) obj->Polygon[p].Texture = RandTexture();
}

// A regular polygon of n corners in a random plane, or n random corners of
// the object (not planar, maybe repeated, maybe turning back on itself).
static void RandPolygon(Object_t *obj, Polygon_t *poly, int *next) {
    int n = RandInt(3, 15);
    W3D_InitPolygon(poly, n);
    poly->Texture = RandTexture();
    bool regular = Chance(60) && *next + n <= obj->VertexCount;
    if (!regular) {
        for (int c = 0; c < n; c++) poly->Vertex[c] = RandInt(0, obj->VertexCount - 1);
        return;
    }
    float r = RandFloat(5, 400), cx = RandFloat(-500, 500), cy = RandFloat(-500, 500);
    float cz = RandFloat(-500, 500);
    // Corners and tilt at whole angle steps, whose sines and cosines are the
    // same on every platform (the C library's would round differently).
    int tilt = RandInt(0, 255);
    for (int c = 0; c < n; c++) {
        int a = 256 * c / n;
        _3D &v = obj->Vertex[*next].Local;
        v.x = (float)(cx + r * M3D_CosSteps[a]);
        v.y = (float)(cy + r * M3D_SinSteps[a] * M3D_CosSteps[tilt]);
        v.z = (float)(cz + r * M3D_SinSteps[a] * M3D_SinSteps[tilt]);
        poly->Vertex[c] = (*next)++;
    }
}

static void RandSoup(Object_t *obj) {
    int vertices = RandInt(3, 120), polygons = RandInt(1, 25);
    W3D_InitObject(obj, vertices, polygons);
    for (int v = 0; v < vertices; v++) {
        _3D &p = obj->Vertex[v].Local;
        p = Chance(90) ? _3D{RandFloat(-800, 800), RandFloat(-800, 800), RandFloat(-800, 800)}
                       : _3D{RandExtreme(), RandExtreme(), RandExtreme()};
        obj->Vertex[v].World = obj->Vertex[v].Aligned = p;
    }
    int next = 0;
    for (int p = 0; p < polygons; p++) RandPolygon(obj, &obj->Polygon[p], &next);
    for (int p = 0; p < polygons; p++) TEX_Setup(&obj->Polygon[p], obj);
}

static void RandWorld(World_t *world) {
    W3D_Init(world, RandInt(1, 6));
    for (int o = 0; o < world->Count; o++) {
        Object_t *obj = &world->Object[o];
        int kind = RandInt(0, 2);
        if (kind == 0)
            W3D_AddCube(world, o, RandTexture());
        else if (kind == 1)
            RandTerrain(obj);
        else
            RandSoup(obj);
        RandTransform(obj);
    }
}

// Saves the world, loads it back in its place and checks what came back.
static void RoundTrip(World_t *world) {
    std::string path = ScratchPath("world.w3d");
    if (!W3D_Save(path.c_str(), world)) std::abort();
    std::vector<int> counts;
    for (int o = 0; o < world->Count; o++) {
        const Object_t &obj = world->Object[o];
        counts.push_back(obj.VertexCount);
        counts.push_back(obj.PolygonCount);
        for (int p = 0; p < obj.PolygonCount; p++) counts.push_back(obj.Polygon[p].Texture & 0xFF);
    }
    W3D_Free(world);
    World_t loaded;
    if (!W3D_Load(path.c_str(), &loaded)) std::abort();
    std::remove(path.c_str());
    size_t k = 0;
    for (int o = 0; o < loaded.Count; o++) {
        const Object_t &obj = loaded.Object[o];
        bool same = obj.VertexCount == counts[k] && obj.PolygonCount == counts[k + 1];
        k += 2;
        for (int p = 0; same && p < obj.PolygonCount; p++)
            same = obj.Polygon[p].Texture == counts[k++];
        if (!same || !obj.NeedUpdate) std::abort();
    }
    if (k != counts.size()) std::abort();
    *world = loaded;
}

// ---------------------------------------------------------------------------
// Cameras

// A random vertex of the world, in world coordinates.
static bool RandWorldPoint(const World_t *world, _3D *point) {
    const Object_t &obj = world->Object[RandInt(0, world->Count - 1)];
    if (obj.VertexCount == 0) return false;
    *point = obj.Vertex[RandInt(0, obj.VertexCount - 1)].World;
    return true;
}

// The steering's step takes the sine and cosine of the camera's angles,
// which at whole steps from 0 to 255 are the same on every platform and
// elsewhere the C library's own rounding: a camera about to be stepped gets
// whole steps in place of any other angle, as the flythrough's are.
static void WholeSteps(_3D *angle) {
    for (float *c : {&angle->x, &angle->y, &angle->z})
        if (!(*c >= 0 && *c < 256 && *c == (float)(int)*c)) *c = (float)RandInt(0, 255);
}

// The camera's start values or somewhere random, of the kind given.
static void PlaceCamera(View_t *view, const World_t *world, int kind) {
    view->Angle = {RandAngle(), RandAngle(), Chance(80) ? 0 : RandAngle()};
    _3D point;
    switch (kind) {
    case 0: // inside the terrain's hills, or exactly on a vertex
        view->Position = {RandFloat(-825, 825), RandFloat(-400, 100), RandFloat(-825, 825)};
        if (Chance(50) && RandWorldPoint(world, &point)) view->Position = point;
        break;
    case 1: // below the ground
        view->Position = {RandFloat(-3000, 3000), RandFloat(50, 100000), RandFloat(-3000, 3000)};
        break;
    case 2: // far away
        view->Position = {RandExtreme(), RandExtreme(), RandExtreme()};
        break;
    default: // a vertex just before, at or just behind the near plane
        if (!RandWorldPoint(world, &point)) point = {0, 0, 0};
        view->Position = point;
        WholeSteps(&view->Angle);
        static const float near[] = {0, 1e-3f, -1e-3f, 0.5f, -0.5f, 1, -1};
        MOVE_Forward(view, -(ZMin + near[RandInt(0, 6)]));
        break;
    }
}

// The flythrough's steering: a frame of motion, up to a turn, buttons.
// Motion of a turn or less keeps whole steps within 0 to 255.
static void Steer(View_t *view) {
    WholeSteps(&view->Angle);
    short mx = (short)(Chance(20) ? RandInt(-256, 255) : RandInt(-40, 40));
    short my = (short)(Chance(20) ? RandInt(-256, 255) : RandInt(-40, 40));
    int buttons = RandInt(0, 7);
    MOVE_Steer(view, mx, my, buttons);
}

// ---------------------------------------------------------------------------

struct Counts {
    long Frames = 0, Drawn = 0, Worlds = 0, Polygons = 0;
    uint64_t Hash = 14695981039346656037ull; // FNV-1a over every frame
};

// Counts a frame with any pixel drawn and hashes it: the same seed must give
// the same hash in every build.
static void CountFrame(Counts *counts) {
    bool drawn = false;
    for (uint32_t i = 0; i < MEMORYSIZE; i++) {
        drawn |= SCREENBUFFER[i] != 0;
        counts->Hash = (counts->Hash ^ SCREENBUFFER[i]) * 1099511628211ull;
    }
    counts->Drawn += drawn;
}

static void Frame(World_t *world, View_t *view, Counts *counts) {
    W3D_Update(world);
    VID_ClearScreen();
    ENG3D_DisplayView(world, view);
    CountFrame(counts);
    VID_Display();
    counts->Frames++;
}

// A phase of frames over one scene: cameras of every kind, and stretches of
// steering from where the last one left the camera.
static void Fly(World_t *world, View_t *view, long frames, bool reshape, Counts *counts) {
    W3D_Update(world); // World coordinates for the first camera
    for (long f = 0; f < frames; f++) {
        if (f % 16 < 4)
            Steer(view);
        else
            PlaceCamera(view, world, RandInt(0, 3));
        if (reshape && Chance(2)) RandTransform(&world->Object[RandInt(0, world->Count - 1)]);
        Frame(world, view, counts);
    }
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "soak: usage: soak FRAMES [SEED]\n");
        return 2;
    }
    long total = std::atol(argv[1]);
    RandState = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    RandState = RandState * 0x9E3779B97F4A7C15ull + 1;
    auto start = std::chrono::steady_clock::now();

    ENG3D_Start("porsh.pcx", "porsh.tab");
    if (!ENG3D_Ready()) {
        ENG3D_End();
        std::fprintf(stderr, "soak: %s\n", ENG3D_Error());
        return 1;
    }
    World_t castle;
    W3D_Init(&castle, 1);
    if (!ALT_LoadASCII("castle.txt", castle.Object, 33, 33, 50)) {
        ENG3D_End();
        std::fprintf(stderr, "soak: castle.txt: cannot be read\n");
        return 1;
    }
    castle.Object[0].Angle = {128, 0, 0};
    View_t view = {{0, -600, 0}, {0, 0, 0}};

    // Phases of 256 frames: the castle, then a random world, alternately;
    // each random world is drawn, saved, reloaded and drawn again.
    Counts counts;
    for (long n = 0; counts.Frames < total; n++) {
        long left = total - counts.Frames, phase = left < 256 ? left : 256;
        if (n % 2) {
            World_t world;
            RandWorld(&world);
            counts.Worlds++;
            Fly(&world, &view, phase / 2, true, &counts);
            RoundTrip(&world);
            for (int o = 0; o < world.Count; o++) counts.Polygons += world.Object[o].PolygonCount;
            Fly(&world, &view, phase - phase / 2, true, &counts);
            W3D_Free(&world);
        } else {
            Fly(&castle, &view, phase, false, &counts);
        }
    }
    W3D_Free(&castle);
    ENG3D_End();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("soak: %ld frames (%ld with pixels drawn), %ld random worlds of %ld polygons "
                "saved and reloaded, frame hash %016llx, %.1f seconds\n",
                counts.Frames, counts.Drawn, counts.Worlds, counts.Polygons,
                (unsigned long long)counts.Hash, seconds);
    return 0;
}
