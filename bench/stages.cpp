// stages.cpp: the frame pipeline of ENG3D_DisplayView, stage by stage.
#include "bench/stages.h"

#include "math/arith.h"
#include "math/maths3d.h"
#include "math/transfrm.h"
#include "render/clipping.h"
#include "render/eng3d.h"
#include "render/fast/fast_local.h"
#include "render/mapping.h"
#include "render/poly3d.h"
#include "render/zclip3d.h"
#include "video/video.h"

// Runs one frame of a world up to a chosen stage, through either the straightforward or the fast
// functions. The argument last is cumulative: a run does every stage up to it, so the cost of one
// stage shows as the difference from a run stopped one stage earlier. The label tables and the
// tests on last share one numbering and must change together. Work buffers are static and reused
// from polygon to polygon, so two frames must not run at once.
static CPolygon_t ZClipPoly;
static Polygon2D_t Flat;
static Polygon2D_t Clip;

// Straightforward: clear, align, plane, clip, raster. Fast: clear, the
// camera matrix and the vertices, the vertices' codes, the texture points
// of a block of polygons aligned in one pass with their cases and their
// back-face test (counted as alignment), the rest of the facing test,
// clipping, texturing (the rest of the plane setup), then the block's
// raster.
static const BENCH_Label RefStages[] = {BENCH_UPDATE, BENCH_CLEAR,  BENCH_ALIGN,  BENCH_PLANE,
                                        BENCH_CLIP,   BENCH_RASTER, BENCH_PRESENT};
// Stage s is entry s - 1, and labels repeat where the path returns to a kind of work: 3 aligns
// vertices, 4 codes them, 5 aligns a block, 6 tests facing, 7 clips, 8 sets up texturing, 9 draws.
static const BENCH_Label FastStages[] = {BENCH_UPDATE, BENCH_CLEAR,  BENCH_ALIGN, BENCH_CLIP,
                                         BENCH_ALIGN,  BENCH_PLANE,  BENCH_CLIP,  BENCH_PLANE,
                                         BENCH_RASTER, BENCH_PRESENT};

int BENCH_StageCount(uint16_t fast) {
    return fast ? (int)(sizeof FastStages / sizeof FastStages[0])
                : (int)(sizeof RefStages / sizeof RefStages[0]);
}

// s counts from 1 and is not checked: fast with s = 6 reads FastStages[5], BENCH_PLANE.
BENCH_Label BENCH_StageLabel(uint16_t fast, int s) {
    return fast ? FastStages[s - 1] : RefStages[s - 1];
}

const char *BENCH_LabelName(int label) {
    switch (label) {
    case BENCH_UPDATE:
        return "world update (with steering)";
    case BENCH_CLEAR:
        return "clear";
    case BENCH_ALIGN:
        return "alignment";
    case BENCH_PLANE:
        return "plane setup";
    case BENCH_CLIP:
        return "clipping and projection";
    case BENCH_RASTER:
        return "rasterization and spans";
    case BENCH_PRESENT:
        return "presentation";
    }
    return "?";
}

static void BenchPolygonRef(Polygon_t *Polygon, Object_t *Object, int last) {
    ENG3D_SetPlane(Polygon, Object);
    // The plane is set up before this test, so stage 4 also counts polygons that are then dropped
    // as back-facing or edge-on.
    if (last < 5 || backface || edgeon) return;
    CLIP_Z(Polygon, Object, &ZClipPoly);
    if (ZClipPoly.Count == 0) return;
    M3D_Project(&ZClipPoly, &Flat, Focal_Distance);
    CLIP_Polygon(&Flat, &Clip);
    if (last < 6 || Clip.PointsCount == 0) return;
    Clip.Texture = Polygon->Texture;
    POLY3D_Draw(&Clip);
}

static ENG3D_Drawn_t Drawn[ENG3D_BLOCK];

// Returns 1 only when Out is complete. After a 0 the caller keeps its index, so the next polygon
// overwrites the half-filled slot.
static int BenchSetUpFast(Polygon_t *Polygon, Object_t *Object, int clipCase,
                          const ENG3D_Plane_t *Plane, int last, ENG3D_Drawn_t *Out) {
    if (last < 6 || !ENG3D_SetFacingFrom(Polygon, Object, Plane, &Out->Setup)) return 0;
    if (last < 7 || !ENG3D_ClipByCase(Polygon, Object, clipCase, &Out->Clip)) return 0;
    if (last < 8) return 0;
    ENG3D_SetTexturing(Polygon, Object, &Out->Setup);
    Out->Clip.Texture = Polygon->Texture;
    return 1;
}

static void BenchFrameRef(World_t *World, View_t *View, int last) {
    TEX_ClearZBuffer();
    if (last < 3) return;
    ENG3D_AlignWorld(World, View);
    if (last < 4) return;
    for (int o = 0; o < World->Count; o++) {
        Object_t *Object = &World->Object[o];
        for (int p = 0; p < Object->PolygonCount; p++) {
            Polygon_t *Polygon = &Object->Polygon[p];
            if (TEX_Loaded(Polygon->Texture)) BenchPolygonRef(Polygon, Object, last);
        }
    }
}

static void BenchFrameFast(World_t *World, View_t *View, int last) {
    // Entry k of cases and planes belongs to polygon which[k], not to polygon k of the block.
    static uint8_t cases[ENG3D_BLOCK];
    static int which[ENG3D_BLOCK];
    static ENG3D_Plane_t planes[ENG3D_BLOCK];
    TEX_ClearZBufferFast();
    if (last < 3) return;
    Matrix_t matrix;
    ENG3D_CameraMatrix(View, matrix);
    for (int o = 0; o < World->Count; o++) TR_AlignVerticesFast(World->Object[o], matrix);
    if (last < 4) return;
    TEX_BeginFrame();
    bool reversed = ENG3D_Reversed(World);
    TEX_Reversed = reversed;
    for (int i = 0; i < World->Count; i++) {
        Object_t *Object = &World->Object[ENG3D_InTurn(i, World->Count, reversed)];
        ENG3D_CodeVertices(Object);
        // Rounds up: with blocks of 64, 130 polygons would make 3 blocks, the last starting at 128
        // with a count of 2. No polygons make no block.
        int blocks = (Object->PolygonCount + ENG3D_BLOCK - 1) / ENG3D_BLOCK;
        for (int b = 0; b < blocks; b++) {
            int first = ENG3D_InTurn(b, blocks, reversed) * ENG3D_BLOCK;
            int count = Object->PolygonCount - first < ENG3D_BLOCK ? Object->PolygonCount - first
                                                                   : ENG3D_BLOCK;
            // Skips instead of returning, so that TEX_Reversed is still reset and TEX_EndFrame
            // still matches TEX_BeginFrame.
            if (last < 5) continue;
            int kept = ENG3D_AlignAndFacing(Object, matrix, first, count, which, cases, planes);
            int drawn = 0;
            for (int k = 0; k < kept; k++) {
                Polygon_t *Polygon = &Object->Polygon[which[k]];
                if (TEX_Loaded(Polygon->Texture))
                    drawn +=
                        BenchSetUpFast(Polygon, Object, cases[k], &planes[k], last, &Drawn[drawn]);
            }
            if (last < 9) continue;
            for (int k = 0; k < drawn; k++) {
                // This kept is one finished polygon and hides the count of the same name above.
                const ENG3D_Drawn_t &kept = Drawn[ENG3D_InTurn(k, drawn, reversed)];
                POLY3D_DrawFast(&kept.Clip, &kept.Setup);
            }
        }
    }
    TEX_Reversed = 0;
    TEX_EndFrame();
}

void BENCH_Frame(World_t *World, View_t *View, uint16_t fast, int last) {
    VID_ClearScreen();
    if (fast)
        BenchFrameFast(World, View, last);
    else
        BenchFrameRef(World, View, last);
}
