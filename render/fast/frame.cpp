// frame.cpp: the fast pipeline's frame: every vertex aligned and coded
// (the depth buffer cleared step by step meanwhile), then each object's
// polygons a block at a time: passed over, set up and clipped while the
// block's vertices are in the cache, then drawn.
#include <algorithm>

#include "platform/host.h"
#include "render/fast/geometry.h"
#include "render/fast/raster.h"
#include "render/poly3d.h"
#include "render/stats.h"
#include "video/video.h"

uint16_t FAST_Reversed = 0;

#if FAST_X86
// Entries from z[i] on, 32 bytes per store, up to the last whole 32 bytes;
// returns where it stopped.
FAST_AVX2 __attribute__((noinline)) static uint32_t ClearWide(ZBUFTYPE *z, uint32_t i, uint32_t n) {
    const __m256i empty = _mm256_set1_epi32(TEX_ZEMPTY);
    for (; i + 32 <= n; i += 32) {
        _mm256_storeu_si256((__m256i *)(z + i), empty);
        _mm256_storeu_si256((__m256i *)(z + i + 8), empty);
        _mm256_storeu_si256((__m256i *)(z + i + 16), empty);
        _mm256_storeu_si256((__m256i *)(z + i + 24), empty);
    }
    return i;
}
#endif

// Entries i to n - 1: whole vector stores once the pointer is aligned, as
// the plain loop is not vectorized at every optimization level; 32 bytes
// at a time with AVX2.
static void Eng3DClearRange(uint32_t i, uint32_t n) {
    ZBUFTYPE *z = zbuffer;
    for (; i < n && ((uintptr_t)(z + i) & 31); i++) z[i] = TEX_ZEMPTY;
#if FAST_X86
    if (FAST_Takes(FAST_ROAD_AVX2)) i = ClearWide(z, i, n);
#endif
    const __m128i empty = _mm_set1_epi32(TEX_ZEMPTY);
    for (; i + 16 <= n; i += 16) {
        _mm_store_si128((__m128i *)(z + i), empty);
        _mm_store_si128((__m128i *)(z + i + 4), empty);
        _mm_store_si128((__m128i *)(z + i + 8), empty);
        _mm_store_si128((__m128i *)(z + i + 12), empty);
    }
    for (; i < n; i++) z[i] = TEX_ZEMPTY;
}

void FAST_ClearZBuffer() {
    Eng3DClearRange(0, MEMORYSIZE);
}

void FAST_ClearZRange(uint32_t From, uint32_t To) {
    Eng3DClearRange(From, To);
}

// The frame's depth clear, spread over the stages before its first span:
// entries below ClearedTo hold TEX_ZEMPTY. Nothing reads or writes the
// depth buffer before a span is drawn, so a clear finished by then (and
// by the frame's end) leaves every depth as the clear at the frame's start
// would; its stores drain while the vertices' divisions are made. The
// depth stage's clock then counts only the part cleared at its mark.
static uint32_t ClearedTo;
#define FAST_CLEAR_STEP 512 // entries a vertex run, about what the stores in flight hold

static void Eng3DClearSome() {
    uint32_t n = MEMORYSIZE;
    if (ClearedTo >= n) return;
    // Steps end on 32 bytes, so that after the first each is whole stores.
    uint32_t to = ClearedTo + FAST_CLEAR_STEP;
    to -= (uint32_t)((((uintptr_t)zbuffer + to * sizeof(ZBUFTYPE)) & 31) / sizeof(ZBUFTYPE));
    to = std::min(n, to);
    Eng3DClearRange(ClearedTo, to);
    ClearedTo = to;
}

static void Eng3DClearAll() {
    if (ClearedTo >= MEMORYSIZE) return;
    Eng3DClearRange(ClearedTo, MEMORYSIZE);
    ClearedTo = MEMORYSIZE;
}

// Which textures are loaded, taken once per frame for the fast pipeline.
static uint8_t Eng3DLoaded[TEX_SLOTS];

static void Eng3DTakeLoaded() {
    for (int t = 0; t < TEX_SLOTS; t++) Eng3DLoaded[t] = (uint8_t)TEX_Loaded(t);
}

static FAST_Drawn_t Drawn[FAST_BLOCK];
// The polygons of Drawn, and where their setups lie, for their texturing.
static Polygon_t *DrawnPolygon[FAST_BLOCK];
static FAST_Setup_t *const *const DrawnSetup = [] {
    static FAST_Setup_t *setup[FAST_BLOCK];
    for (int k = 0; k < FAST_BLOCK; k++) setup[k] = &Drawn[k].Setup;
    return setup;
}();

// Where the setups of count polygons set up from out on lie.
static FAST_Setup_t *const *Eng3DSetupsOf(FAST_Drawn_t *out, int count) {
    static FAST_Setup_t *setup[FAST_BLOCK];
    for (int k = 0; k < count; k++) setup[k] = &out[k].Setup;
    return setup;
}

bool FAST_ChooseReversed(const World_t *World, const Matrix_t matrix) {
    if (POLY3D_Trace.Record) return false;
    // The largest object as FAST_CullBeginWorld found it this frame. (Either
    // order draws the same pixels, so an object resized since would only
    // choose the slower order.)
    int found = FAST_CullLargest(World);
    if (found < 0) return false;
    const Object_t *largest = &World->Object[found];
    if (largest->PolygonCount <= 0) return false;
    // Its order matters nothing when it is out of view.
    const FAST_CullObject_t *cull = FAST_CullFind(largest);
    if (cull && FAST_CullWholeHidden(cull)) return false;
    if (cull) {
        double depth[2];
        for (int part = 0; part < 2; part++) {
            const double *sum = cull->QuarterSum[part];
            if (sum[3] == 0) return false;
            depth[part] =
                (sum[0] * matrix[0][2] + sum[1] * matrix[1][2] + sum[2] * matrix[2][2]) / sum[3] +
                matrix[3][2];
        }
        return depth[0] > depth[1];
    }
    // Up to about 64 polygons of each quarter.
    int n = largest->PolygonCount, quarter = std::max(1, n / 4);
    int stride = std::max(1, quarter / 64);
    double depth[2] = {0, 0};
    int counted[2] = {0, 0};
    for (int part = 0; part < 2; part++)
        for (int k = 0; k < quarter; k += stride) {
            const Polygon_t &p = largest->Polygon[part ? n - quarter + k : k];
            if (p.Count <= 0) continue;
            // Its camera-space z, as the alignment forms it (culled
            // vertices are not aligned).
            const _3D &w = largest->Vertex[p.Vertex[0]].World;
            double x = w.x, y = w.y, z = w.z;
            depth[part] +=
                (float)(x * matrix[0][2] + y * matrix[1][2] + z * matrix[2][2] + matrix[3][2]);
            counted[part]++;
        }
    if (!counted[0] || !counted[1]) return false;
    return depth[0] / counted[0] > depth[1] / counted[1];
}

// FAST_ClipByCase lives with the frame, which calls it for every polygon
// it sets up, so that the choice of path is made inline there.
// Work records of the general path, overwritten for every polygon.
static CPolygon_t ZClipPoly;
static WidePolygon2D_t Flat;

uint16_t FAST_ClipByCase(Polygon_t *Polygon, Object_t *Object, int clipCase, Polygon2D_t *Clip) {
    if (clipCase == FAST_CLIP_INSIDE) {
        FAST_ClipFromCorners(Polygon, Clip);
        return 1;
    }
    if (Object == CodedObject && Polygon->Count <= CPOLY_MAXCOUNT)
        return FAST_ClipCoded(Polygon, Object, clipCase, Clip);
    if (clipCase == FAST_CLIP_FRONT) {
        FAST_FlatFromCorners(Polygon, Object, &Flat);
    } else {
        FAST_ClipZ(Polygon, Object, &ZClipPoly);
        if (ZClipPoly.Count == 0) return 0;
        M3D_ProjectWide(&ZClipPoly, &Flat, Focal_Distance);
    }
    FAST_ClipPolygonWide(&Flat, Clip);
    return Clip->PointsCount != 0;
}

// A polygon that its corners' codes and its D did not pass over, in the
// clip case they chose, set up and clipped into *Out through the fast
// functions: the rest of the facing test, the screen points of a polygon
// in front taken from its corners (as they are when it lies inside the
// view). Returns what became of it: ENG3D_COUNT_DRAWN when *Out is to be
// drawn, once its texture vectors and light are set (only for a polygon
// that survives clipping).
static ENG3D_Count Eng3DSetUpFast(Polygon_t *Polygon, Object_t *Object, int clipCase,
                                  const ENG3D_Plane_t *Plane, double noPlaneBelow,
                                  FAST_Drawn_t *Out) {
    unsigned t = (unsigned)Polygon->Texture;
    if (t >= TEX_SLOTS || !Eng3DLoaded[t]) return ENG3D_COUNT_UNLOADED;
    if (!FAST_SetFacingFrom(Polygon, Object, Plane, &Out->Setup, noPlaneBelow))
        return ENG3D_COUNT_BACKFACE;
    if (!FAST_ClipByCase(Polygon, Object, clipCase, &Out->Clip)) return ENG3D_COUNT_CLIPPED;
    Out->Clip.Texture = Polygon->Texture;
    return ENG3D_COUNT_DRAWN;
}

// The vertices of the blocks of Object that the view may see, aligned and
// coded run by run.
static void Eng3DAlignSeen(Object_t *Object, const Matrix_t matrix, const FAST_CullObject_t *cull) {
    FAST_BeginCoding(Object);
    for (int b = 0; b < cull->BlockCount; b++) {
        if (!cull->Visible[b]) continue;
        const FAST_CullBlock_t &block = cull->Block[b];
        for (int r = 0; r < block.VertexRuns; r++) {
            const FAST_CullRun_t &run = cull->VertexRun[block.FirstVertexRun + r];
            FAST_AlignAndCodeRun(Object, matrix, run.First, run.Count);
            Eng3DClearSome();
        }
    }
}

// FAST_AlignAndFacing of the polygons first to first + count - 1 that lie
// in blocks the view may see, in order.
static int Eng3DAlignAndFacingSeen(Object_t *Object, const Matrix_t matrix,
                                   const FAST_CullObject_t *cull, int first, int count, int *which,
                                   uint8_t *cases, ENG3D_Plane_t *planes) {
    const FAST_CullRun_t *runs = cull->Run, *end = cull->Run + cull->RunCount;
    // The run that holds polygon `first`.
    const FAST_CullRun_t *r =
        std::upper_bound(runs, end, first,
                         [](int p, const FAST_CullRun_t &run) { return p < run.First; }) -
        1;
    int kept = 0, last = first + count;
    for (; r < end && r->First < last; r++) {
        if (!cull->Visible[r->Block]) continue;
        int from = std::max(first, r->First), to = std::min(last, r->First + r->Count);
        kept += FAST_AlignAndFacing(Object, matrix, from, to - from, which + kept, cases + kept,
                                    planes + kept, cull->Quad, cull->Strip);
    }
    return kept;
}

// The objects, their blocks and each block's polygons are drawn in order,
// or all in reverse (FAST_ChooseReversed). An object is first culled by its
// boxes (viewcull.cpp): one wholly out of view is passed over, and of one
// in view only the blocks that may be seen have their vertices carried into
// camera space and coded; any other object has all of them. A polygon's
// texture points, which only its own setup reads, are aligned in its
// block, together with the block's cases.
void FAST_DisplayView(World_t *World, View_t *View) {
    static uint8_t cases[FAST_BLOCK];
    static int which[FAST_BLOCK];
    static ENG3D_Plane_t planes[FAST_BLOCK];
    // Several threads draw the frame in bands once it is all set up, each
    // band clearing its own rows of the depth buffer first.
    bool banded = FAST_Banded();
    ClearedTo = banded ? MEMORYSIZE : 0;
    Eng3DClearSome();
    ENG3D_StageMark(ENG3D_STAGE_CLEAR);
    Eng3DTakeLoaded();
    FAST_TilesBeginFrame();
    Matrix_t matrix;
    ENG3D_CameraMatrix(View, matrix);
    FAST_CullBeginFrame(matrix);
    FAST_CullBeginWorld(World);
    bool reversed = FAST_ChooseReversed(World, matrix);
    FAST_Reversed = reversed;
    if (banded) FAST_BandsBegin();
    for (int i = 0; i < World->Count && HOST_FrameGoesOn(); i++) {
        int index = FAST_InTurn(i, World->Count, reversed);
        if (FAST_CullGroupHidden(World, index)) { // and the rest of its group with it
            i += FAST_CullGroupRest(World, index, reversed);
            continue;
        }
        Object_t *Object = &World->Object[index];
        FAST_CullObject_t *cull = FAST_CullFind(Object);
        if (cull) {
            bool any = FAST_CullTestBlocks(cull) > 0;
            ENG3D_Counted(ENG3D_COUNT_HIDDEN, (uint32_t)cull->HiddenBlocks);
            ENG3D_Counted(ENG3D_COUNT_BOUNDS, (uint32_t)cull->HiddenPolygons);
            if (!any) {
                ENG3D_StageMark(ENG3D_STAGE_CULL);
                continue;
            }
            Eng3DAlignSeen(Object, matrix, cull);
        } else {
            FAST_AlignVertices(*Object, matrix);
            FAST_CodeVertices(Object);
        }
        ENG3D_StageMark(ENG3D_STAGE_ALIGN);
        int blocks = (Object->PolygonCount + FAST_BLOCK - 1) / FAST_BLOCK;
        for (int b = 0; b < blocks && HOST_FrameGoesOn(); b++) {
            int first = FAST_InTurn(b, blocks, reversed) * FAST_BLOCK;
            int count = Object->PolygonCount - first < FAST_BLOCK ? Object->PolygonCount - first
                                                                  : FAST_BLOCK;
            int kept =
                cull ? Eng3DAlignAndFacingSeen(Object, matrix, cull, first, count, which, cases,
                                               planes)
                     : FAST_AlignAndFacing(Object, matrix, first, count, which, cases, planes);
            ENG3D_StageMark(ENG3D_STAGE_CULL);
            // The block's plane setup and clipping while its vertices and
            // polygons are still in the cache, then its drawing, in order
            // (or, in bands, the frame's once it is all set up).
            FAST_Drawn_t *out = banded ? FAST_BandsRoom(kept) : Drawn;
            FAST_Setup_t *const *setups = banded ? Eng3DSetupsOf(out, kept) : DrawnSetup;
            int drawn = 0, clipped = 0, facing = 0;
            double noPlaneBelow = cull ? cull->NoPlaneBelow : INFINITY;
            for (int k = 0; k < kept; k++) {
                Polygon_t *polygon = &Object->Polygon[which[k]];
                ENG3D_Count outcome = Eng3DSetUpFast(polygon, Object, cases[k], &planes[k],
                                                     noPlaneBelow, &out[drawn]);
                DrawnPolygon[drawn] = polygon;
                drawn += outcome == ENG3D_COUNT_DRAWN;
                clipped += outcome == ENG3D_COUNT_CLIPPED;
                facing += outcome == ENG3D_COUNT_BACKFACE;
            }
            FAST_SetTexturingMany(DrawnPolygon, Object, setups, drawn);
            ENG3D_Counted(ENG3D_COUNT_DRAWN, (uint32_t)drawn);
            ENG3D_Counted(ENG3D_COUNT_CLIPPED, (uint32_t)clipped);
            ENG3D_Counted(ENG3D_COUNT_BACKFACE, (uint32_t)facing);
            ENG3D_Counted(ENG3D_COUNT_UNLOADED, (uint32_t)(kept - drawn - clipped - facing));
            ENG3D_StageMark(ENG3D_STAGE_SETUP);
            if (banded) {
                FAST_BandsKeep(drawn, reversed);
                continue;
            }
            if (drawn) Eng3DClearAll();
            for (int k = 0; k < drawn; k++) {
                const FAST_Drawn_t &kept = Drawn[FAST_InTurn(k, drawn, reversed)];
                FAST_DrawPolygon(&kept.Clip, &kept.Setup);
            }
            ENG3D_StageMark(ENG3D_STAGE_RASTER);
        }
    }
    ENG3D_StageMark(ENG3D_STAGE_CULL); // objects passed over with their group
    Eng3DClearAll();
    if (banded) {
        FAST_BandsDraw();
        ENG3D_StageMark(ENG3D_STAGE_RASTER);
    }
    FAST_Reversed = 0;
    FAST_TilesEndFrame();
}
