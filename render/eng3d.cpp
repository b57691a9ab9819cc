// eng3d.cpp: the engine core: start, the per-frame pipeline, stop.
#include "render/eng3d.h"

#include "math/arith.h"
#include "math/maths3d.h"
#include "math/transfrm.h"
#include "platform/host.h"
#include "world/objtransform.h"
#include "render/clipping.h"
#include "render/fast/fast_shared.h"
#include "render/fast/raster.h"
#include "render/mapping.h"
#include "render/poly3d.h"
#include "render/stats.h"
#include "render/zclip3d.h"
#include "video/video.h"

// Work records of the pipeline, overwritten for every polygon.
static CPolygon_t ZClipPoly;
static WidePolygon2D_t Flat;
static Polygon2D_t Clip;

// Whether the last start set the mode and loaded the textures and the depth
// buffer, and why not.
static uint16_t Eng3DReady;
static const char *Eng3DError = "";

// The view rectangle defaults to the whole screen, DownRight being the
// resolution itself; the centre is halved toward zero.
static void Eng3DViewRectangle() {
    if (DownRight.x == 0) DownRight.x = ARITH_Low16(MODEINFO.XResolution);
    if (DownRight.y == 0) DownRight.y = ARITH_Low16(MODEINFO.YResolution);
    Origin = P2D(((int32_t)TopLeft.x + DownRight.x) / 2, ((int32_t)TopLeft.y + DownRight.y) / 2);
}

// The light direction: the origin carried through a translation by
// (10, 10, 10) and a rotation by (0, 96, 128), scaled to unit length. It is
// never turned with the camera, so it stays fixed relative to the viewer.
static void Eng3DLightDirection() {
    Matrix_t matrix;
    LightSource.Local = P3D(0, 0, 0);
    MAT_Identity(matrix);
    TR_Translate(matrix, 10, 10, 10);
    TR_Rotate(matrix, 0, 96, 128);
    VEC_MultMatrix(LightSource.Local, matrix, LightSource.World);
    VEC_Normalize(LightSource.World);
}

uint16_t ENG3D_Start(const char *TextureFile, const char *LightFile) {
    return ENG3D_StartMode(19, TextureFile, LightFile);
}

uint16_t ENG3D_StartMode(int Mode, const char *TextureFile, const char *LightFile) {
    Eng3DReady = 0;
    Eng3DError = "";
    M3D_Init();
    uint16_t video = VID_Init(Mode);
    Eng3DViewRectangle();
    uint16_t textures = TEX_Init(TextureFile, LightFile);
    VID_SetPalette(TEXTURESPAL);
    Eng3DLightDirection();

    if (!video)
        Eng3DError =
            Mode == 19 ? "video: mode 13h could not be set" : "video: the mode could not be set";
    else if (!textures)
        Eng3DError = TEX_Error();
    Eng3DReady = video && textures;
    return 1;
}

uint16_t ENG3D_Ready() {
    return Eng3DReady;
}

const char *ENG3D_Error() {
    return Eng3DError;
}

// One polygon through plane setup, near clipping, projection and view
// clipping into Clip; returns what became of it. The plane setup's globals
// are read by the span renderer while the polygon is drawn.
static ENG3D_Count Eng3DSetUp(Polygon_t *Polygon, Object_t *Object) {
    if (!TEX_Loaded(Polygon->Texture)) return ENG3D_COUNT_UNLOADED;
    ENG3D_SetPlane(Polygon, Object);
    if (backface || edgeon) return ENG3D_COUNT_BACKFACE;
    CLIP_Z(Polygon, Object, &ZClipPoly);
    if (ZClipPoly.Count == 0) return ENG3D_COUNT_CLIPPED;
    M3D_ProjectWide(&ZClipPoly, &Flat, Focal_Distance);
    CLIP_PolygonWide(&Flat, &Clip);
    if (Clip.PointsCount == 0) return ENG3D_COUNT_CLIPPED;
    Clip.Texture = Polygon->Texture;
    return ENG3D_COUNT_DRAWN;
}

// One polygon set up, clipped and rasterized.
static void Eng3DDrawPolygon(Polygon_t *Polygon, Object_t *Object) {
    ENG3D_Count outcome = Eng3DSetUp(Polygon, Object);
    ENG3D_Counted(outcome);
    ENG3D_StageMark(ENG3D_STAGE_SETUP);
    if (outcome != ENG3D_COUNT_DRAWN) return;
    POLY3D_Draw(&Clip);
    ENG3D_StageMark(ENG3D_STAGE_RASTER);
}

void ENG3D_AlignWorld(World_t *World, View_t *View) {
    Matrix_t matrix;
    ENG3D_CameraMatrix(View, matrix);
    for (int o = 0; o < World->Count; o++) TR_AlignObject(World->Object[o], matrix);
}

static void Eng3DDisplayViewRef(World_t *World, View_t *View) {
    TEX_ClearZBuffer();
    ENG3D_StageMark(ENG3D_STAGE_CLEAR);
    // Every object into camera space before the first polygon is drawn.
    ENG3D_AlignWorld(World, View);
    ENG3D_StageMark(ENG3D_STAGE_ALIGN);
    // Polygons in a fixed order, unsorted: the depth buffer decides.
    for (int o = 0; o < World->Count && HOST_FrameGoesOn(); o++) {
        Object_t *Object = &World->Object[o];
        for (int p = 0; p < Object->PolygonCount && !(p % 256 == 255 && !HOST_FrameGoesOn()); p++)
            Eng3DDrawPolygon(&Object->Polygon[p], Object);
    }
}

void ENG3D_DisplayView(World_t *World, View_t *View) {
    // No frame without a depth buffer and a texture set.
    if (!Eng3DReady) return;
    ENG3D_Counters = {};
    ENG3D_StageStart();
    for (int o = 0; o < World->Count; o++)
        if (World->Object[o].PolygonCount > 0)
            ENG3D_Counted(ENG3D_COUNT_SEEN, (uint32_t)World->Object[o].PolygonCount);
    if (FAST_Roads.Fast)
        FAST_DisplayView(World, View);
    else
        Eng3DDisplayViewRef(World, View);
}

void ENG3D_DisplayFrame(World_t *World, View_t *View) {
    if (!Eng3DReady || !FAST_Roads.Fast || !FAST_Banded()) {
        VID_ClearScreen();
        ENG3D_DisplayView(World, View);
        VID_Display();
        return;
    }
    bool parts = FAST_BandsAlso(true, VID_PresentsInParts());
    ENG3D_DisplayView(World, View);
    if (!parts) VID_Display();
}

uint16_t ENG3D_End() {
    Eng3DReady = 0;
    TEX_Free();
    VID_Terminate();
    return 1;
}
