// eng3d.cpp: the engine core: start, the per-frame pipeline, stop.
#include "render/eng3d.h"

#include <algorithm>

#include "app/mouse.h"
#include "math/arith.h"
#include "math/maths3d.h"
#include "math/transfrm.h"
#include "render/clipping.h"
#include "render/mapping.h"
#include "render/poly3d.h"
#include "render/zclip3d.h"
#include "video/video.h"

_2D TopLeft = {0, 0};
_2D DownRight = {0, 0};
_2D Origin = {0, 0};
Vertex_t LightSource;

// Work records of the pipeline, overwritten for every polygon.
static CPolygon_t ZClipPoly;
static Polygon2D_t Flat;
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
    MOUSE_Init();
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

// One polygon through plane setup, near clipping, projection, view
// clipping and rasterization. The plane setup's globals are read by the
// span renderer while this polygon is drawn.
static void Eng3DDrawPolygon(Polygon_t *Polygon, Object_t *Object) {
    if (!TEX_Loaded(Polygon->Texture)) return;
    ENG3D_SetPlane(Polygon, Object);
    if (backface || edgeon) return;
    CLIP_Z(Polygon, Object, &ZClipPoly);
    if (ZClipPoly.Count == 0) return;
    M3D_Project(&ZClipPoly, &Flat, Focal_Distance);
    CLIP_Polygon(&Flat, &Clip);
    if (Clip.PointsCount == 0) return;
    Clip.Texture = Polygon->Texture;
    POLY3D_Draw(&Clip);
}

uint16_t ENG3D_FastPath = 1;

// Which textures are loaded, taken once per frame for the fast pipeline.
static uint8_t Eng3DLoaded[TEX_SLOTS];

static void Eng3DTakeLoaded() {
    for (int t = 0; t < TEX_SLOTS; t++) Eng3DLoaded[t] = (uint8_t)TEX_Loaded(t);
}

static ENG3D_Drawn_t Drawn[ENG3D_BLOCK];

uint16_t ENG3D_ClipOnRoad(Polygon_t *Polygon, Object_t *Object, int road, Polygon2D_t *Clip) {
    if (road == ENG3D_ROAD_INSIDE) {
        ENG3D_ClipFromCorners(Polygon, Clip);
        return 1;
    }
    if (road == ENG3D_ROAD_FRONT) {
        ENG3D_FlatFromCorners(Polygon, Object, &Flat);
    } else {
        CLIP_ZFast(Polygon, Object, &ZClipPoly);
        if (ZClipPoly.Count == 0) return 0;
        M3D_Project(&ZClipPoly, &Flat, Focal_Distance);
    }
    CLIP_PolygonFast(&Flat, Clip);
    return Clip->PointsCount != 0;
}

bool ENG3D_Reversed(const World_t *World) {
    if (POLY3D_Trace.Record) return false;
    const Object_t *largest = nullptr;
    for (int o = 0; o < World->Count; o++) {
        const Object_t &object = World->Object[o];
        if (object.PolygonCount > (largest ? largest->PolygonCount : 0)) largest = &object;
    }
    if (!largest) return false;
    // Up to about 64 polygons of each quarter.
    int n = largest->PolygonCount, quarter = std::max(1, n / 4);
    int stride = std::max(1, quarter / 64);
    double depth[2] = {0, 0};
    int counted[2] = {0, 0};
    for (int part = 0; part < 2; part++)
        for (int k = 0; k < quarter; k += stride) {
            const Polygon_t &p = largest->Polygon[part ? n - quarter + k : k];
            if (p.Count <= 0) continue;
            depth[part] += largest->Vertex[p.Vertex[0]].Aligned.z;
            counted[part]++;
        }
    if (!counted[0] || !counted[1]) return false;
    return depth[0] / counted[0] > depth[1] / counted[1];
}

void ENG3D_KeepPlane(ENG3D_Drawn_t *Out) {
    Out->A = A, Out->B = B, Out->C = C, Out->D = D;
    Out->O = O, Out->H = H, Out->V = V, Out->light = light;
}

void ENG3D_DrawKept(ENG3D_Drawn_t *In) {
    A = In->A, B = In->B, C = In->C, D = In->D;
    O = In->O, H = In->H, V = In->V, light = In->light;
    backface = 0, edgeon = 0;
    POLY3D_DrawFast(&In->Clip);
}

// A polygon that its corners' codes and its D did not pass over, on the
// road they chose, set up and clipped into *Out through the fast
// functions: the rest of the facing test, the screen points of a polygon
// in front taken from its corners (as they are when it lies inside the
// view), the texture vectors and light only for a polygon that survives
// clipping. Returns 0 when there is nothing to draw.
static uint16_t Eng3DSetUpFast(Polygon_t *Polygon, Object_t *Object, int road,
                               const ENG3D_Plane_t *Plane, ENG3D_Drawn_t *Out) {
    unsigned t = (unsigned)Polygon->Texture;
    if (t >= TEX_SLOTS || !Eng3DLoaded[t]) return 0;
    if (!ENG3D_SetFacingFrom(Polygon, Object, Plane)) return 0;
    if (!ENG3D_ClipOnRoad(Polygon, Object, road, &Out->Clip)) return 0;
    ENG3D_SetTexturing(Polygon, Object);
    Out->Clip.Texture = Polygon->Texture;
    ENG3D_KeepPlane(Out);
    return 1;
}

void ENG3D_CameraMatrix(View_t *View, Matrix_t matrix) {
    MAT_Identity(matrix);
    TR_Translate(matrix, -View->Position.x, -View->Position.y, -View->Position.z);
    TR_Rotate(matrix, ARITH_Trunc(-View->Angle.x), ARITH_Trunc(-View->Angle.y),
              ARITH_Trunc(-View->Angle.z));
}

void ENG3D_AlignWorld(World_t *World, View_t *View, uint16_t fast) {
    Matrix_t matrix;
    ENG3D_CameraMatrix(View, matrix);
    for (int o = 0; o < World->Count; o++) {
        if (fast)
            TR_AlignObjectFast(World->Object[o], matrix);
        else
            TR_AlignObject(World->Object[o], matrix);
    }
}

static void Eng3DDisplayViewRef(World_t *World, View_t *View) {
    TEX_ClearZBuffer();
    // Every object into camera space before the first polygon is drawn.
    ENG3D_AlignWorld(World, View, 0);
    // Polygons in a fixed order, unsorted: the depth buffer decides.
    for (int o = 0; o < World->Count; o++) {
        Object_t *Object = &World->Object[o];
        for (int p = 0; p < Object->PolygonCount; p++)
            Eng3DDrawPolygon(&Object->Polygon[p], Object);
    }
}

// Every object's vertices into camera space before the first polygon is
// drawn; a polygon's texture points, which only its own setup reads, are
// aligned in its block, together with the block's roads. The objects, their
// blocks and each block's polygons are drawn in order, or all in reverse
// (ENG3D_Reversed).
static void Eng3DDisplayViewFast(World_t *World, View_t *View) {
    static uint8_t roads[ENG3D_BLOCK];
    static int which[ENG3D_BLOCK];
    static ENG3D_Plane_t planes[ENG3D_BLOCK];
    TEX_ClearZBufferFast();
    Eng3DTakeLoaded();
    TEX_TakeOpacity();
    Matrix_t matrix;
    ENG3D_CameraMatrix(View, matrix);
    for (int o = 0; o < World->Count; o++) TR_AlignVerticesFast(World->Object[o], matrix);
    bool reversed = ENG3D_Reversed(World);
    TEX_Reversed = reversed;
    for (int i = 0; i < World->Count; i++) {
        Object_t *Object = &World->Object[ENG3D_InTurn(i, World->Count, reversed)];
        ENG3D_CodeVertices(Object);
        int blocks = (Object->PolygonCount + ENG3D_BLOCK - 1) / ENG3D_BLOCK;
        for (int b = 0; b < blocks; b++) {
            int first = ENG3D_InTurn(b, blocks, reversed) * ENG3D_BLOCK;
            int count = Object->PolygonCount - first < ENG3D_BLOCK ? Object->PolygonCount - first
                                                                   : ENG3D_BLOCK;
            int kept = ENG3D_AlignAndFacing(Object, matrix, first, count, which, roads, planes);
            // The block's plane setup and clipping while its vertices and
            // polygons are still in the cache, then its drawing, in order.
            int drawn = 0;
            for (int k = 0; k < kept; k++)
                drawn += Eng3DSetUpFast(&Object->Polygon[which[k]], Object, roads[k], &planes[k],
                                        &Drawn[drawn]);
            for (int k = 0; k < drawn; k++)
                ENG3D_DrawKept(&Drawn[ENG3D_InTurn(k, drawn, reversed)]);
        }
    }
    TEX_Reversed = 0;
    TEX_DropOpacity();
}

void ENG3D_DisplayView(World_t *World, View_t *View) {
    // No frame without a depth buffer and a texture set.
    if (!Eng3DReady) return;
    if (ENG3D_FastPath)
        Eng3DDisplayViewFast(World, View);
    else
        Eng3DDisplayViewRef(World, View);
}

uint16_t ENG3D_End() {
    Eng3DReady = 0;
    TEX_Free();
    VID_Terminate();
    return 1;
}
