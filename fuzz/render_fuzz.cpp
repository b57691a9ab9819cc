// render_fuzz.cpp: libFuzzer target comparing the fast renderer with the
// straightforward one, which stays as the reference: both must leave the
// same frame buffer and depth buffer, byte for byte, for every input.
//
// The first byte chooses the level; the rest feeds that level's choices
// (missing bytes read as 0):
//   0: one span of a random plane setup, tile and depth buffer: TEX_HLine
//      against FAST_HLine under every span setting;
//   1: a screen polygon of 3 to 8 points, drawn directly (its x inside the
//      frame, its y anywhere) or after view clipping (anywhere, which both
//      clippers must agree on first): POLY3D_Draw against FAST_DrawPolygon;
//   2: a small world of cubes and a terrain seen from a random camera:
//      ENG3D_DisplayView with FAST_Roads.Fast 0 and 1.
// A difference ends the process with one line naming the level and the
// first differing offset. The engine is started once, in mode 13h on the
// headless display, with textures and a light table made here.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_seeds.h"
#include "math/maths3d.h"
#include "render/eng3d.h"
#include "render/fast/geometry.h"
#include "render/fast/raster.h"
#include "render/mapping.h"
#include "render/poly3d.h"
#include "video/video.h"
#include "world/altitude.h"

// Frame of mode 13h, and the tiles loaded: the slots above stay unloaded.
#define RF_W 320
#define RF_H 200
#define RF_PIXELS (RF_W * RF_H)
#define RF_TILES 12
#define RF_TILE (64 * 64)
// Objects of the world: four cubes, then the terrain of RF_GRID x RF_GRID.
#define RF_CUBES 4
#define RF_OBJECTS (RF_CUBES + 1)
#define RF_GRID 5

// The input, read front to back; past its end every byte reads as 0.
struct RF_Input {
    const uint8_t *Data;
    size_t Size;
};

static uint8_t Byte(RF_Input *in) {
    if (in->Size == 0) return 0;
    in->Size--;
    return *in->Data++;
}

static uint32_t Word(RF_Input *in) {
    uint32_t w = 0;
    for (int k = 0; k < 4; k++) w = w << 8 | Byte(in);
    return w;
}

static int16_t Short(RF_Input *in) {
    uint16_t high = Byte(in);
    return (int16_t)(uint16_t)(high << 8 | Byte(in));
}

// An integer of the kind that stresses the integer arithmetic: extreme,
// any 32 bits, large or small.
static int32_t WildInt(RF_Input *in) {
    static const int32_t extremes[] = {0, 1, -1, INT32_MIN, INT32_MAX, INT32_MIN + 1, 64, -64};
    uint8_t mode = Byte(in);
    uint32_t w = Word(in);
    switch (mode % 4) {
    case 0:
        return extremes[w % 8];
    case 1:
        return (int32_t)w;
    case 2:
        return (int32_t)(w % 400001) - 200000;
    default:
        return (int32_t)(w % 4001) - 2000;
    }
}

// A float around range: special values (zeros, NaN, infinities, huge,
// subnormal), any 32 bits, or within -range..range.
static float WildFloat(RF_Input *in, float range) {
    static const float odd[] = {0.0f,   -0.0f,   NAN,      INFINITY, -INFINITY,  1e30f,
                                -1e30f, 3.4e38f, 1e-40f,   20.0f,    19.999998f, 1.0f,
                                -1.0f,  1e-7f,   65536.0f, 1e9f};
    uint8_t mode = Byte(in);
    uint32_t w = Word(in);
    if (mode % 8 == 0) return odd[w % 16];
    if (mode % 8 == 1) {
        float f;
        std::memcpy(&f, &w, sizeof f);
        return f;
    }
    return (float)((double)(int32_t)w / 2147483648.0 * range);
}

// xorshift, for bulk contents (tiles, buffers) that a few input bytes seed.
static uint32_t Next(uint32_t *s) {
    uint32_t x = *s ? *s : 0x9E3779B9u;
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    return *s = x;
}

// The buffers of one case: the start state, and what the reference left.
static uint8_t Screen0[RF_PIXELS], ScreenRef[RF_PIXELS];
static ZBUFTYPE Depth0[RF_PIXELS], DepthRef[RF_PIXELS];
// The tiles as loaded, put back after a case that changed one.
static uint8_t TileKept[RF_TILES][RF_TILE];

// The world, built once; its objects' set-up values, put back before each
// case, and a shallow copy of the objects that a case draws.
static World_t Base;
static std::vector<Vertex_t> BaseVertex[RF_OBJECTS];
static std::vector<Polygon_t> BasePolygon[RF_OBJECTS];
static Object_t CaseObject[RF_OBJECTS];

static std::string PcxPath, TabPath, AltPath;

// --- start and stop ---------------------------------------------------------

// A PCX file of 320 x 192 pixels: tiles with varied texels, every third
// tile with transparent texels (value 0) in a checker.
static std::string MakePcx() {
    std::string b(128, '\0');
    b[0] = 0x0A, b[1] = 5, b[2] = 1, b[3] = 8, b[65] = 1;
    auto put = [&](int at, int v) { b[at] = (char)(v & 0xFF), b[at + 1] = (char)(v >> 8); };
    put(8, 319);
    put(10, 191);
    put(66, 320);
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < 320; x++) {
            int tile = x / 64 + 5 * (y / 64);
            int v = 1 + (x * 7 + y * 13 + tile * 31) % 255;
            if (tile % 3 == 2 && ((x / 4 + y / 4) & 1)) v = 0;
            b += "\xC1", b += (char)v;
        }
    b += '\x0C';
    for (int i = 0; i < 768; i++) b += (char)(i % 64);
    return b;
}

// Writes a scratch file for the start; the caller removes it.
static std::string Scratch(const char *stem, const std::string &bytes) {
    std::string path = FUZZ_NewScratch(stem);
    FUZZ_WriteFile(path, (const uint8_t *)bytes.data(), bytes.size());
    return path;
}

static void Stop() {
    W3D_Free(&Base);
    ENG3D_End();
}

static void Fail(const char *what) {
    std::fprintf(stderr, "render_fuzz: %s\n", what);
    std::exit(1);
}

// The cubes (textures 0, 3, 13 unloaded, 5 with transparent texels) and
// the terrain (texture 1, heights 0 to 120), their set-up values kept.
static void BuildWorld() {
    std::string heights;
    for (int k = 0; k < RF_GRID * RF_GRID; k++) heights += std::to_string(k * 37 % 121) + " ";
    AltPath = Scratch("render_fuzz_alt", heights);
    W3D_Init(&Base, RF_OBJECTS);
    const int textures[RF_CUBES] = {0, 3, 13, 5};
    for (int o = 0; o < RF_CUBES; o++) W3D_AddCube(&Base, o, textures[o]);
    if (!ALT_LoadASCII(AltPath.c_str(), &Base.Object[RF_CUBES], RF_GRID, RF_GRID, 50))
        Fail("the terrain could not be built");
    std::remove(AltPath.c_str());
    for (int o = 0; o < RF_OBJECTS; o++) {
        Object_t *obj = &Base.Object[o];
        BaseVertex[o].assign(obj->Vertex, obj->Vertex + obj->VertexCount);
        BasePolygon[o].assign(obj->Polygon, obj->Polygon + obj->PolygonCount);
    }
}

static void Start() {
    PcxPath = Scratch("render_fuzz_pcx", MakePcx());
    std::string table;
    for (int k = 0; k < TEX_LEVELS * 256; k++) table += (char)(7 * k + 3);
    TabPath = Scratch("render_fuzz_tab", table);
    TexturesNumber = RF_TILES;
    TopLeft = {0, 0}, DownRight = {0, 0};
    ENG3D_Start(PcxPath.c_str(), TabPath.c_str());
    std::remove(PcxPath.c_str());
    std::remove(TabPath.c_str());
    if (!ENG3D_Ready()) Fail(ENG3D_Error());
    if (MEMORYSIZE != RF_PIXELS || MODEINFO.XResolution != RF_W) Fail("mode 13h is not 320x200");
    for (int t = 0; t < RF_TILES; t++) std::memcpy(TileKept[t], Textures[t].Picture, RF_TILE);
    BuildWorld();
    std::atexit(Stop);
}

// --- comparing --------------------------------------------------------------

// The first offset at which the two blocks differ, or -1.
static long FirstDiff(const void *a, const void *b, size_t size, size_t unit) {
    if (std::memcmp(a, b, size) == 0) return -1;
    const uint8_t *p = (const uint8_t *)a, *q = (const uint8_t *)b;
    for (size_t k = 0; k < size; k++)
        if (p[k] != q[k]) return (long)(k / unit);
    return -1;
}

// Both buffers against what the reference left; a difference ends the
// process (abort, so that libFuzzer keeps the input).
static void Compare(const char *level, const char *setting) {
    const char *which = "frame buffer";
    long at = FirstDiff(SCREENBUFFER, ScreenRef, RF_PIXELS, 1);
    if (at < 0) which = "depth buffer", at = FirstDiff(zbuffer, DepthRef, sizeof DepthRef, 4);
    if (at < 0) return;
    std::fprintf(stderr,
                 "render_fuzz: %s level: the %s differs from the reference at offset %ld%s\n",
                 level, which, at, setting);
    std::abort();
}

static void LoadStart() {
    std::memcpy(SCREENBUFFER, Screen0, sizeof Screen0);
    std::memcpy(zbuffer, Depth0, sizeof Depth0);
}

static void KeepReference() {
    std::memcpy(ScreenRef, SCREENBUFFER, sizeof ScreenRef);
    std::memcpy(DepthRef, zbuffer, sizeof DepthRef);
}

// --- the start state of a span or polygon case -------------------------------

// The plane setup: either the one of a triangle in front of the eye (as the
// engine makes them) or any values; the screen centre and focal distance
// usually the engine's.
static void RandomPlane(RF_Input *in) {
    uint8_t mode = Byte(in);
    if (mode % 2 == 0) {
        float z = 20 + std::fabs(WildFloat(in, 2000));
        _3D P = {WildFloat(in, 200), WildFloat(in, 200), z};
        _3D M = {P.x + WildFloat(in, 80), P.y + WildFloat(in, 20), P.z + WildFloat(in, 80)};
        _3D N = {P.x + WildFloat(in, 20), P.y + WildFloat(in, 80), P.z + WildFloat(in, 80)};
        Vertex_t v[3] = {};
        v[0].Aligned = M, v[1].Aligned = P, v[2].Aligned = N;
        int corner[3] = {0, 1, 2};
        Polygon_t poly = {3, corner, 1, v[1], v[0], v[2]};
        Object_t obj = {3, 1, v, &poly, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, 0};
        ENG3D_SetPlane(&poly, &obj);
    } else {
        A = WildFloat(in, 3000), B = WildFloat(in, 3000);
        C = WildFloat(in, 3000), D = WildFloat(in, 3e6f);
        O = {WildInt(in), WildInt(in), WildInt(in)};
        H = {WildInt(in), WildInt(in), WildInt(in)};
        V = {WildInt(in), WildInt(in), WildInt(in)};
        if (mode % 8 == 1) H.z = V.z = 0, O.z = (int32_t)(Byte(in) % 3) - 1; // c constant
    }
    light = (uint16_t)(Byte(in) % TEX_LEVELS);
    uint8_t view = Byte(in);
    Focal_Distance = view % 4 ? 200 : (uint16_t)Short(in);
    Origin = view / 4 % 4 ? _2D{160, 100} : _2D{Short(in), Short(in)};
}

// Tile t filled from the input: any texels, none transparent, or mostly
// transparent.
static void RandomTile(RF_Input *in, int t) {
    uint8_t mode = Byte(in);
    uint32_t s = Word(in);
    uint8_t *tile = Textures[t].Picture;
    for (int k = 0; k < RF_TILE; k++) {
        uint32_t r = Next(&s);
        uint8_t v = (uint8_t)r;
        if (mode % 3 == 1) v = (uint8_t)(1 + r % 255);
        if (mode % 3 == 2 && r % 4) v = 0;
        tile[k] = v;
    }
}

// Start contents of both buffers: the frame buffer any bytes, the depth
// buffer empty (mode 0), any values (1) or values about those of visible
// polygons (2).
static void RandomFrame(uint32_t *s, int mode) {
    for (int k = 0; k < RF_PIXELS; k += 4) {
        uint32_t r = Next(s);
        std::memcpy(&Screen0[k], &r, 4);
    }
    for (int k = 0; k < RF_PIXELS; k++) {
        if (mode == 0) {
            Depth0[k] = TEX_ZEMPTY;
            continue;
        }
        uint32_t r = Next(s);
        Depth0[k] = mode == 1 ? (ZBUFTYPE)r : (ZBUFTYPE)(r % 120000) - 20000;
    }
}

// The start state of a span or polygon case: RandomFrame, or (mode 3) the
// depths the reference draws on an empty buffer, each moved by -1, 0 or 1,
// so that the depth test meets equal values.
template <typename Draw> static void RandomBuffers(RF_Input *in, Draw refDraw) {
    uint8_t mode = Byte(in);
    uint32_t s = Word(in);
    RandomFrame(&s, mode % 4 == 3 ? 0 : mode % 4);
    if (mode % 4 != 3) return;
    LoadStart();
    refDraw();
    for (int k = 0; k < RF_PIXELS; k++)
        if (zbuffer[k] != TEX_ZEMPTY)
            Depth0[k] = (ZBUFTYPE)((uint32_t)zbuffer[k] + Next(&s) % 3 - 1);
}

// The plane setup of the straightforward path's globals as the record that
// the fast functions take, made by RunBothWays.
static FAST_Setup_t Setup;

// The reference once, then the fast function under every span setting the
// processor allows, each from the same start state.
template <typename Ref, typename Fast>
static void RunBothWays(const char *level, Ref ref, Fast fast) {
    LoadStart();
    ref();
    KeepReference();
    uint16_t wides = FAST_Roads.Has & FAST_ROAD_AVX2 ? 2 : 1;
    for (uint16_t single = 0; single < 2; single++)
        for (uint16_t wide = 0; wide < wides; wide++) {
            LoadStart();
            FAST_Roads.Single = single;
            FAST_Choose(wide ? FAST_ROAD_ALL : FAST_ROAD_ALL & ~FAST_ROAD_AVX2);
            Setup = {A, B, C, D, O, H, V, light};
            fast();
            char setting[64];
            std::snprintf(setting, sizeof setting, " (single %d, avx2 %d)", single, wide);
            Compare(level, setting);
        }
}

// --- level 0: one span -------------------------------------------------------

static void SpanLevel(RF_Input *in) {
    RandomPlane(in);
    uint8_t place = Byte(in);
    int len = 1 + Byte(in) % 40;
    int y = place % 4 == 0 ? RF_H - 1 : (int)(Word(in) % RF_H);
    int x2 = place % 4 < 2 ? RF_W : 1 + (int)(Word(in) % RF_W);
    if (place / 4 % 2) x2 = len + (int)(Word(in) % (RF_W - len + 1));
    int x1 = x2 - len < 0 ? 0 : x2 - len;
    int t = Byte(in) % RF_TILES;
    RandomTile(in, t);
    RandomBuffers(in, [&] { TEX_HLine(x1, x2, y, t); });
    RunBothWays(
        "span", [&] { TEX_HLine(x1, x2, y, t); }, [&] { FAST_HLine(&Setup, x1, x2, y, t); });
    std::memcpy(Textures[t].Picture, TileKept[t], RF_TILE);
}

// --- level 1: one screen polygon ---------------------------------------------

// A coordinate inside the frame, around it, far outside or extreme.
static int16_t RandomCoord(RF_Input *in, int size) {
    uint8_t mode = Byte(in);
    uint16_t w = (uint16_t)Short(in);
    // The rows of a triangle are walked whatever their y, so far and extreme
    // values, which cost most, come less often.
    switch (mode % 10) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        return (int16_t)(w % (size + 1));
    case 5:
    case 6:
        return (int16_t)(w % (size + 201) - 100);
    case 7:
    case 8:
        return (int16_t)(w % 8001 - 4000);
    default:
        static const int16_t extremes[] = {
            INT16_MIN, INT16_MAX, INT16_MIN + 1, INT16_MAX - 1,
            -1,        0,         (int16_t)size, (int16_t)(size + 1)};
        return extremes[w % 8];
    }
}

static void SamePoints(const Polygon2D_t *ref, const Polygon2D_t *fast) {
    if (ref->PointsCount != fast->PointsCount) {
        std::fprintf(stderr,
                     "render_fuzz: polygon level: view clipping keeps %d points, the "
                     "reference %d\n",
                     (int)fast->PointsCount, (int)ref->PointsCount);
        std::abort();
    }
    long at = FirstDiff(ref->Points, fast->Points, ref->PointsCount * sizeof(_2D), sizeof(_2D));
    if (at < 0) return;
    std::fprintf(stderr, "render_fuzz: polygon level: view clipping differs at point %ld\n", at);
    std::abort();
}

static void SameTrace(const POLY3D_Trace_t *ref) {
    int kept = ref->Count < POLY3D_TRACEMAX ? ref->Count : POLY3D_TRACEMAX;
    if (POLY3D_Trace.Count == ref->Count &&
        std::memcmp(POLY3D_Trace.Span, ref->Span, kept * sizeof(POLY3D_Span_t)) == 0)
        return;
    std::fprintf(stderr,
                 "render_fuzz: polygon level: the span trace differs (%d spans, the "
                 "reference %d)\n",
                 POLY3D_Trace.Count, ref->Count);
    std::abort();
}

static void PolygonLevel(RF_Input *in) {
    static POLY3D_Trace_t refTrace;
    RandomPlane(in);
    uint8_t mode = Byte(in);
    bool clipped = mode % 2;
    Polygon2D_t poly = {};
    poly.PointsCount = 3 + Byte(in) % 6;
    for (int k = 0; k < poly.PointsCount; k++) {
        int16_t x = RandomCoord(in, RF_W), y = RandomCoord(in, RF_H);
        // Unclipped, the rasterizer takes x inside the frame: it clips no x.
        if (!clipped) x = (int16_t)((uint16_t)x % (RF_W + 1));
        poly.Points[k] = {x, y};
    }
    int t = Byte(in) % RF_TILES;
    poly.Texture = t;
    if (clipped) {
        // A view rectangle inside the frame, the whole frame by default.
        if (mode / 2 % 4 == 0) {
            TopLeft = {(int16_t)(Byte(in) % RF_W), (int16_t)(Byte(in) % RF_H)};
            DownRight = {(int16_t)(TopLeft.x + Byte(in) % (RF_W - TopLeft.x + 1)),
                         (int16_t)(TopLeft.y + Byte(in) % (RF_H - TopLeft.y + 1))};
        }
        Polygon2D_t ref, fast;
        CLIP_Polygon(&poly, &ref);
        FAST_ClipPolygon(&poly, &fast);
        SamePoints(&ref, &fast);
        ref.Texture = t;
        poly = ref;
    }
    RandomTile(in, t);
    int trace = mode / 8 % 2;
    POLY3D_Trace.Record = 0;
    RandomBuffers(in, [&] { POLY3D_Draw(&poly); });
    RunBothWays(
        "polygon",
        [&] {
            POLY3D_Trace.Count = 0, POLY3D_Trace.Record = trace;
            POLY3D_Draw(&poly);
            refTrace = POLY3D_Trace;
        },
        [&] {
            POLY3D_Trace.Count = 0, POLY3D_Trace.Record = trace;
            FAST_DrawPolygon(&poly, &Setup);
            if (trace) SameTrace(&refTrace);
        });
    POLY3D_Trace.Record = 0;
    std::memcpy(Textures[t].Picture, TileKept[t], RF_TILE);
}

// --- level 2: a world seen from a camera ---------------------------------------

// A scaling, position or angle component: ordinary, zero, huge or odd.
static float Component(RF_Input *in, float usual, float range) {
    uint8_t mode = Byte(in);
    if (mode % 4 == 0) return usual;
    if (mode % 4 == 1) return usual + (float)(Byte(in) % 64) - 32;
    return WildFloat(in, range);
}

// Object o as built, then changed by the input: transform, textures
// (unloaded and out of range included), and its corners moved.
static void RandomObject(RF_Input *in, int o, Object_t *obj) {
    *obj = Base.Object[o];
    std::memcpy(obj->Vertex, BaseVertex[o].data(), obj->VertexCount * sizeof(Vertex_t));
    std::memcpy(obj->Polygon, BasePolygon[o].data(), obj->PolygonCount * sizeof(Polygon_t));
    bool cube = o < RF_CUBES;
    float size = cube ? 10 : 1;
    obj->Scaling = {Component(in, size, 100), Component(in, size, 100), Component(in, size, 100)};
    obj->Position = {Component(in, cube ? 100.0f * o - 150 : -100, 1000),
                     Component(in, cube ? -550 : -600, 1000),
                     Component(in, cube ? 300.0f + 50 * o : 0, 1000)};
    obj->Angle = {Component(in, cube ? 0 : 128, 256), Component(in, 0, 256), Component(in, 0, 256)};
    uint8_t change = Byte(in);
    static const int odd[] = {-1, 16, 127, 128, 255, 256, INT32_MIN, INT32_MAX};
    for (int p = 0; change % 4 == 1 && p < obj->PolygonCount; p++) {
        uint8_t b = Byte(in);
        obj->Polygon[p].Texture = b < 224 ? b % TEX_SLOTS : odd[b % 8];
    }
    if (change / 4 % 4 == 1) {
        for (int v = 0; v < obj->VertexCount; v++) {
            uint8_t b = Byte(in);
            if (b % 4 == 0) obj->Vertex[v].Local.x += (float)(int8_t)Byte(in);
            if (b % 4 == 1) obj->Vertex[v].Local.y += (float)(int8_t)Byte(in);
            if (b % 4 == 2) obj->Vertex[v].Local.z = WildFloat(in, 100);
        }
        // The texture reference points follow the corners, or stay.
        if (change / 16 % 2)
            for (int p = 0; p < obj->PolygonCount; p++) TEX_Setup(&obj->Polygon[p], obj);
    }
    obj->NeedUpdate = 1;
}

// The camera: anywhere, inside an object, with an object's face on the
// near plane, far away, or with odd components.
static void RandomCamera(RF_Input *in, const World_t *world, View_t *view) {
    uint8_t mode = Byte(in);
    const Object_t *obj = &world->Object[Byte(in) % world->Count];
    _3D at = obj->Position;
    view->Angle = {Component(in, 0, 256), Component(in, 0, 256), Component(in, 0, 256)};
    switch (mode % 5) {
    case 0:
        view->Position = {WildFloat(in, 600), WildFloat(in, 600) - 500, WildFloat(in, 600)};
        break;
    case 1:
        view->Position = {at.x + WildFloat(in, 8), at.y + WildFloat(in, 8),
                          at.z + WildFloat(in, 8)};
        break;
    case 2:
        // Looking along z at a cube's face, which lies exactly at depth 20.
        view->Position = {at.x + (float)(int8_t)Byte(in) / 16, at.y + (float)(int8_t)Byte(in) / 16,
                          at.z - 10 * obj->Scaling.z - 20};
        view->Angle = {0, 0, Byte(in) % 2 ? 0 : Component(in, 0, 256)};
        break;
    case 3:
        view->Position = {WildFloat(in, 1e7f), WildFloat(in, 1e7f), WildFloat(in, 1e7f)};
        break;
    default:
        view->Position = {WildFloat(in, 3e38f), WildFloat(in, 3e38f), WildFloat(in, 3e38f)};
        break;
    }
}

// Camera-space values that neither path may read before it writes them.
static void ClearAligned(World_t *world) {
    for (int o = 0; o < world->Count; o++) {
        Object_t *obj = &world->Object[o];
        for (int v = 0; v < obj->VertexCount; v++) obj->Vertex[v].Aligned = {1, 2, 3};
        for (int p = 0; p < obj->PolygonCount; p++)
            obj->Polygon[p].P.Aligned = obj->Polygon[p].M.Aligned =
                obj->Polygon[p].N.Aligned = {1, 2, 3};
    }
}

static void PipelineLevel(RF_Input *in) {
    // Which objects, in which order: a rotation of the set, one to all.
    World_t world = {1 + Byte(in) % RF_OBJECTS, CaseObject};
    int first = Byte(in) % RF_OBJECTS;
    for (int k = 0; k < world.Count; k++)
        RandomObject(in, (first + k) % RF_OBJECTS, &CaseObject[k]);
    W3D_Update(&world);
    View_t view;
    RandomCamera(in, &world, &view);
    uint8_t setting = Byte(in);
    uint32_t s = Word(in);
    RandomFrame(&s, 1);

    ClearAligned(&world);
    LoadStart();
    FAST_Roads.Fast = 0;
    ENG3D_DisplayView(&world, &view);
    KeepReference();

    // The fast path under one of the processor widths the input chooses.
    uint16_t avx = FAST_Roads.Has & FAST_ROAD_AVX ? setting % 2 : 0;
    uint16_t wide = FAST_Roads.Has & FAST_ROAD_AVX2 ? setting / 2 % 2 : 0;
    FAST_Choose(FAST_ROAD_ALL & ~(avx ? 0 : FAST_ROAD_AVX) & ~(wide ? 0 : FAST_ROAD_AVX2));
    FAST_Roads.Single = setting / 4 % 2;
    ClearAligned(&world);
    LoadStart();
    FAST_Roads.Fast = 1;
    ENG3D_DisplayView(&world, &view);
    char what[96];
    std::snprintf(what, sizeof what, " (avx %d, single %d, avx2 %d)", avx, FAST_Roads.Single, wide);
    Compare("pipeline", what);
}

// --- seeds and the entry points ----------------------------------------------

static void WriteSeeds(const char *folder) {
    uint32_t s = 12345;
    for (int level = 0; level < 3; level++)
        for (int n = 0; n < 12; n++) {
            std::string bytes(1, (char)level);
            for (int k = 0; k < 160; k++) bytes += (char)Next(&s);
            FUZZ_WriteSeed(folder, "level" + std::to_string(level) + "_" + std::to_string(n),
                           bytes);
        }
    // The pipeline with its defaults: every choice byte 0.
    FUZZ_WriteSeed(folder, "worldDefaults", std::string(200, '\0').replace(0, 1, "\x02"));
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    if (const char *folder = FUZZ_SeedFolder(*argc, *argv)) {
        WriteSeeds(folder);
        std::exit(0);
    }
    Start();
    return 0;
}

// The globals a case may change, put back after it, so that each case
// starts from the engine's own state.
struct RF_Saved {
    _2D TopLeft, DownRight, Origin;
    uint16_t Focal;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    RF_Input in = {data + 1, size - 1};
    RF_Saved saved = {TopLeft, DownRight, Origin, Focal_Distance};
    FAST_RoadsScope roads;
    switch (data[0] % 3) {
    case 0:
        SpanLevel(&in);
        break;
    case 1:
        PolygonLevel(&in);
        break;
    default:
        PipelineLevel(&in);
        break;
    }
    TopLeft = saved.TopLeft, DownRight = saved.DownRight, Origin = saved.Origin;
    Focal_Distance = saved.Focal;
    return 0;
}
