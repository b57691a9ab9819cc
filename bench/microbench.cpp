// microbench.cpp: micro-benchmarks of the renderer's stages, each through
// the straightforward function and its fast counterpart: the span renderer,
// the triangle rasterizer, near clipping, view clipping, the plane setup and
// the alignment of an object.
// GCC 12's AVX-512 intrinsics leave a placeholder register uninitialized
// on purpose and then warn about it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <vector>

#include "math/maths3d.h"
#include "math/transfrm.h"
#include "world/objtransform.h"
#include "render/clipping.h"
#include "render/eng3d.h"
#include "render/fast/geometry.h"
#include "render/fast/raster.h"
#include "render/mapping.h"
#include "render/poly3d.h"
#include "render/zclip3d.h"
#include "video/video.h"
#include "world/world3d.h"

namespace {

// A 320x200 frame with its depth buffer, every tile a pattern without
// transparent texels, and the plane of a square facing the eye at depth 100.
struct Frame {
    std::vector<uint8_t> screen = std::vector<uint8_t>(320 * 200, 0);
    std::vector<ZBUFTYPE> depth = std::vector<ZBUFTYPE>(320 * 200, TEX_ZEMPTY);
    std::vector<uint8_t> tile = std::vector<uint8_t>(64 * 64);
    Frame() {
        for (int k = 0; k < 64 * 64; k++) tile[k] = (uint8_t)(1 + k % 251);
        MODEINFO.XResolution = 320;
        MODEINFO.YResolution = 200;
        MEMORYSIZE = 320 * 200;
        SCREENBUFFER = screen.data();
        zbuffer = depth.data();
        TopLeft = {0, 0};
        DownRight = {320, 200};
        Origin = {160, 100};
        for (int t = 0; t < TEX_SLOTS; t++) Textures[t] = {tile.data(), 64, 64, 64 * 64};
        A = -30, B = 20, C = -2500, D = 250000;
        O = {1000, -2000, -156250};
        H = {1562, 35, 20};
        V = {-40, -1562, 31};
        light = 20;
        setup = {A, B, C, D, O, H, V, light};
    }
    FAST_Setup_t setup; // the same plane setup as a record, for the fast path
    void Clear() { std::fill(depth.begin(), depth.end(), TEX_ZEMPTY); }
};

Frame &TheFrame() {
    static Frame frame;
    return frame;
}

// Spans of the given length on every row, the depth buffer cleared before
// each sweep so that every pixel passes.
void BM_HLine(benchmark::State &state) {
    Frame &f = TheFrame();
    int len = (int)state.range(0);
    bool fast = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.Clear();
        state.ResumeTiming();
        for (int y = 0; y < 200; y++)
            for (int x = 0; x + len <= 320; x += len) {
                if (fast)
                    FAST_HLine(&f.setup, x, x + len, y, 1);
                else
                    TEX_HLine(x, x + len, y, 1);
            }
    }
    state.SetItemsProcessed(state.iterations() * 200 * (320 / len) * len);
}
BENCHMARK(BM_HLine)->ArgsProduct({{4, 11, 40, 320}, {0, 1}})->ArgNames({"len", "fast"});

// The fast span renderer dividing in double precision only (single 0), and
// in single precision with the exact check (single 1); four pixels at a
// time with SSE2 (wide 0) or eight with AVX2 (wide 1, where there is).
void BM_HLineDivisions(benchmark::State &state) {
    Frame &f = TheFrame();
    FAST_RoadsScope roads(state.range(1) ? FAST_ROAD_ALL : FAST_ROAD_ALL & ~FAST_ROAD_AVX2);
    FAST_Roads.Single = (uint16_t)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        f.Clear();
        state.ResumeTiming();
        for (int y = 0; y < 200; y++) FAST_HLine(&f.setup, 0, 320, y, 1);
    }
    state.SetItemsProcessed(state.iterations() * 200 * 320);
}
BENCHMARK(BM_HLineDivisions)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"single", "wide"});

#if defined(__x86_64__)
// The colour fetch of a group of span pixels from a lit tile (4096 bytes,
// padded by 3 for 4-byte reads) by 4096 random texel indexes, into a row of
// bytes: 0 eight scalar loads and byte inserts a group (FAST_WideLitBytes, as
// the eight-pixel drawers fetch them),
// 1 an 8-lane gather and a narrowing store, 2 a 16-lane one. Only the
// fetch, none of the arithmetic around it.
alignas(64) uint8_t FetchTile[4096 + 64];
alignas(64) int32_t FetchIndex[4096];
alignas(64) uint8_t FetchOut[4096];

__attribute__((target("avx2"))) void FetchScalar(int n) {
    for (int k = 0; k < n; k += 8) {
        __m256i index = _mm256_load_si256((const __m256i *)(FetchIndex + k));
        __m128i lx = FAST_WideLitBytes(FetchTile, index);
        _mm_storel_epi64((__m128i *)(FetchOut + k), lx);
    }
}

__attribute__((target("avx512f,avx512vl"))) void FetchGather8(int n) {
    for (int k = 0; k < n; k += 8) {
        __m256i index = _mm256_load_si256((const __m256i *)(FetchIndex + k));
        __m256i lit = _mm256_i32gather_epi32((const int *)FetchTile, index, 1);
        _mm256_mask_cvtepi32_storeu_epi8(FetchOut + k, 0xFF, lit);
    }
}

__attribute__((target("avx512f"))) void FetchGather16(int n) {
    for (int k = 0; k < n; k += 16) {
        __m512i index = _mm512_load_si512((const void *)(FetchIndex + k));
        __m512i lit = _mm512_i32gather_epi32(index, (const void *)FetchTile, 1);
        _mm512_mask_cvtepi32_storeu_epi8(FetchOut + k, 0xFFFF, lit);
    }
}

void BM_ColourFetch(benchmark::State &state) {
    int how = (int)state.range(0);
    if (how > 0 && !(FAST_Roads.Has & FAST_ROAD_AVX512_SPANS))
        return state.SkipWithError("no AVX-512");
    if (how == 0 && !(FAST_Roads.Has & FAST_ROAD_AVX2)) return state.SkipWithError("no AVX2");
    uint32_t seed = 1;
    for (int k = 0; k < 4096; k++) {
        seed = seed * 1664525 + 1013904223;
        FetchIndex[k] = (int32_t)(seed >> 20);
        FetchTile[k] = (uint8_t)seed;
    }
    for (auto _ : state) {
        if (how == 0) FetchScalar(4096);
        if (how == 1) FetchGather8(4096);
        if (how == 2) FetchGather16(4096);
        benchmark::DoNotOptimize(FetchOut);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_ColourFetch)->Arg(0)->Arg(1)->Arg(2)->ArgName("gather");
#endif

void BM_Triangle(benchmark::State &state) {
    Frame &f = TheFrame();
    bool fast = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.Clear();
        state.ResumeTiming();
        if (fast)
            FAST_Triangle(&f.setup, {10, 10}, {300, 60}, {120, 190}, 1);
        else
            POLY3D_Triangle({10, 10}, {300, 60}, {120, 190}, 1);
    }
}
BENCHMARK(BM_Triangle)->Arg(0)->Arg(1)->ArgName("fast");

// A quadrilateral of an object, in camera space, with its texture points.
struct Quad {
    Vertex_t vertex[4];
    int corner[4] = {0, 1, 2, 3};
    Object_t object;
    Polygon_t polygon;
    Quad(float z0, float z1) {
        vertex[0].Aligned = {-50, -40, z0};
        vertex[1].Aligned = {-45, 45, z0};
        vertex[2].Aligned = {55, 40, z1};
        vertex[3].Aligned = {50, -50, z1};
        object = {4, 1, vertex, &polygon, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, 0};
        polygon.Count = 4;
        polygon.Vertex = corner;
        polygon.Texture = 1;
        polygon.P = vertex[1], polygon.M = vertex[0], polygon.N = vertex[2];
    }
};

void BM_ClipZ(benchmark::State &state) {
    Quad q(100, state.range(0) ? 10 : 120);
    bool fast = state.range(1) != 0;
    CPolygon_t out;
    for (auto _ : state) {
        if (fast)
            FAST_ClipZ(&q.polygon, &q.object, &out);
        else
            CLIP_Z(&q.polygon, &q.object, &out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ClipZ)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"crossing", "fast"});

void BM_ClipPolygon(benchmark::State &state) {
    TheFrame();
    Polygon2D_t in = {{{10, 10}, {300, 20}, {310, 190}, {20, 180}}, 4, 1};
    if (state.range(0)) in.Points[1] = {400, -30};
    bool fast = state.range(1) != 0;
    Polygon2D_t out;
    for (auto _ : state) {
        if (fast)
            FAST_ClipPolygon(&in, &out);
        else
            CLIP_Polygon(&in, &out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ClipPolygon)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"crossing", "fast"});

void BM_SetPlane(benchmark::State &state) {
    M3D_Init();
    Quad q(100, 120);
    bool fast = state.range(0) != 0;
    FAST_Setup_t setup;
    for (auto _ : state) {
        if (fast) {
            if (FAST_SetFacing(&q.polygon, &q.object, &setup))
                FAST_SetTexturing(&q.polygon, &q.object, &setup);
            benchmark::DoNotOptimize(setup);
        } else {
            ENG3D_SetPlane(&q.polygon, &q.object);
            benchmark::DoNotOptimize(O);
        }
    }
}
BENCHMARK(BM_SetPlane)->Arg(0)->Arg(1)->ArgName("fast");

// An object of the n x n vertices given, with (n - 1) x (n - 1) quads
// anchored on their corners, held in polygon and corner.
Object_t GridObject(int n, std::vector<Vertex_t> &vertex, std::vector<Polygon_t> &polygon,
                    std::vector<int> &corner) {
    for (size_t p = 0; p < polygon.size(); p++) {
        int a = (int)(p % (n - 1) + p / (n - 1) * n);
        int *c = &corner[4 * p];
        c[0] = a, c[1] = a + n, c[2] = a + n + 1, c[3] = a + 1;
        polygon[p] = {4, c, 1, vertex[c[1]], vertex[c[0]], vertex[c[2]]};
    }
    return {n * n,     (int)polygon.size(), vertex.data(), polygon.data(),
            {1, 1, 1}, {0, 0, 0},           {0, 0, 0},     0,
            0};
}

// The vertices of a 33 x 33 grid in front of the eye, around the view,
// coded and projected; then the cases of its 32 x 32 quads.
void BM_CodeVertices(benchmark::State &state) {
    const int n = 33;
    std::vector<Vertex_t> vertex(n * n);
    std::vector<Polygon_t> polygon((n - 1) * (n - 1));
    std::vector<int> corner(4 * polygon.size());
    for (int k = 0; k < n * n; k++)
        vertex[k].Aligned = {(float)(k % n * 50 - 800), (float)(k % 7 + 100),
                             (float)(k / n * 50 + 10)};
    Object_t object = GridObject(n, vertex, polygon, corner);
    _2D savedTL = TopLeft, savedDR = DownRight, savedO = Origin;
    TopLeft = {0, 0}, DownRight = {320, 200}, Origin = {160, 100};
    FAST_RoadsScope roads(state.range(0) ? FAST_ROAD_ALL : FAST_ROAD_ALL & ~FAST_ROAD_AVX);
    std::vector<uint8_t> cases(polygon.size());
    for (auto _ : state) {
        FAST_CodeVertices(&object);
        FAST_ClipCases(&object, 0, (int)polygon.size(), cases.data());
        benchmark::DoNotOptimize(cases.data());
    }
    TopLeft = savedTL, DownRight = savedDR, Origin = savedO;
}
BENCHMARK(BM_CodeVertices)->Arg(0)->Arg(1)->ArgName("avx");

// A terrain-like object of 33 x 33 vertices and 32 x 32 anchored quads.
void BM_AlignObject(benchmark::State &state) {
    M3D_Init();
    const int n = 33;
    std::vector<Vertex_t> vertex(n * n);
    std::vector<Polygon_t> polygon((n - 1) * (n - 1));
    std::vector<int> corner(4 * polygon.size());
    for (int k = 0; k < n * n; k++)
        vertex[k].World = {(float)(k % n * 50), (float)(k % 7), (float)(k / n * 50)};
    Object_t object = GridObject(n, vertex, polygon, corner);
    Matrix_t matrix;
    MAT_Identity(matrix);
    TR_Translate(matrix, -10, 600, -20);
    TR_Rotate(matrix, 10, 20, 0);
    bool fast = state.range(0) != 0;
    FAST_RoadsScope roads(state.range(1) ? FAST_ROAD_ALL : FAST_ROAD_ALL & ~FAST_ROAD_AVX);
    for (auto _ : state) {
        if (fast)
            FAST_AlignObject(object, matrix);
        else
            TR_AlignObject(object, matrix);
        benchmark::DoNotOptimize(vertex.data());
    }
}
BENCHMARK(BM_AlignObject)->Args({0, 0})->Args({1, 0})->Args({1, 1})->ArgNames({"fast", "avx"});

} // namespace

BENCHMARK_MAIN();
