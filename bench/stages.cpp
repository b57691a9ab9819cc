// stages.cpp: the frame pipeline of ENG3D_DisplayView, stage by stage.
#include "bench/stages.h"

#include "math/arith.h"
#include "math/maths3d.h"
#include "math/transfrm.h"
#include "render/clipping.h"
#include "render/eng3d.h"
#include "render/mapping.h"
#include "render/poly3d.h"
#include "render/zclip3d.h"
#include "video/video.h"

static CPolygon_t ZClipPoly;
static Polygon2D_t Flat;
static Polygon2D_t Clip;

// Straightforward: clear, align, plane, clip, raster. Fast: clear, align,
// the vertices' codes, the polygons passed over by them, facing, clipping,
// texturing (the rest of the plane setup), raster.
static const BENCH_Label RefStages[] = {BENCH_UPDATE, BENCH_CLEAR,  BENCH_ALIGN,  BENCH_PLANE,
                                        BENCH_CLIP,   BENCH_RASTER, BENCH_PRESENT};
static const BENCH_Label FastStages[] = {BENCH_UPDATE, BENCH_CLEAR,  BENCH_ALIGN, BENCH_CLIP,
                                         BENCH_CLIP,   BENCH_PLANE,  BENCH_CLIP,  BENCH_PLANE,
                                         BENCH_RASTER, BENCH_PRESENT};

int BENCH_StageCount(uint16_t fast) {
    return fast ? (int)(sizeof FastStages / sizeof FastStages[0])
                : (int)(sizeof RefStages / sizeof RefStages[0]);
}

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
    if (last < 5 || backface || edgeon) return;
    CLIP_Z(Polygon, Object, &ZClipPoly);
    if (ZClipPoly.Count == 0) return;
    M3D_Project(&ZClipPoly, &Flat, Focal_Distance);
    CLIP_Polygon(&Flat, &Clip);
    if (last < 6 || Clip.PointsCount == 0) return;
    Clip.Texture = Polygon->Texture;
    POLY3D_Draw(&Clip);
}

static void BenchPolygonFast(Polygon_t *Polygon, Object_t *Object, int last) {
    if (last < 5) return;
    int road = ENG3D_Road(Polygon, Object);
    if (road == ENG3D_ROAD_CULLED) return;
    if (last < 6 || !ENG3D_SetFacing(Polygon, Object)) return;
    if (last < 7) return;
    if (road == ENG3D_ROAD_INSIDE) {
        ENG3D_ClipFromCorners(Polygon, &Clip);
    } else {
        if (road == ENG3D_ROAD_FRONT) {
            ENG3D_FlatFromCorners(Polygon, Object, &Flat);
        } else {
            CLIP_ZFast(Polygon, Object, &ZClipPoly);
            if (ZClipPoly.Count == 0) return;
            M3D_Project(&ZClipPoly, &Flat, Focal_Distance);
        }
        CLIP_PolygonFast(&Flat, &Clip);
        if (Clip.PointsCount == 0) return;
    }
    if (last < 8) return;
    ENG3D_SetTexturing(Polygon, Object);
    if (last < 9) return;
    Clip.Texture = Polygon->Texture;
    POLY3D_DrawFast(&Clip);
}

void BENCH_Frame(World_t *World, View_t *View, uint16_t fast, int last) {
    VID_ClearScreen();
    if (fast)
        TEX_ClearZBufferFast();
    else
        TEX_ClearZBuffer();
    if (last < 3) return;
    ENG3D_AlignWorld(World, View, fast);
    if (last < 4) return;
    for (int o = 0; o < World->Count; o++) {
        Object_t *Object = &World->Object[o];
        if (fast) ENG3D_CodeVertices(Object);
        for (int p = 0; p < Object->PolygonCount; p++) {
            Polygon_t *Polygon = &Object->Polygon[p];
            if (!TEX_Loaded(Polygon->Texture)) continue;
            if (fast)
                BenchPolygonFast(Polygon, Object, last);
            else
                BenchPolygonRef(Polygon, Object, last);
        }
    }
}
