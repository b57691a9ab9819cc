// clipping.cpp: Sutherland-Hodgman clipping of a screen polygon against the
// four sides of the view rectangle.
#include "render/clipping.h"

#include "math/arith.h"
#include "render/view.h"

uint16_t Focal_Distance = 200;
WidePolygon2D_t TmpPoly;
// The second record the passes alternate with.
static WidePolygon2D_t Clip2DSpare;

// The emit rule shared by the four sides: in-in gives V2, in-out the
// crossing, out-in the crossing then V2, out-out nothing.
static void Clip2DEmit(WidePolygon2D_t *Polygon, bool in1, bool in2, Wide2D_t I, Wide2D_t V2) {
    if (in1 && in2) {
        CLIP_Append(Polygon, V2);
    } else if (in1) {
        CLIP_Append(Polygon, I);
    } else if (in2) {
        CLIP_Append(Polygon, I);
        CLIP_Append(Polygon, V2);
    }
}

void CLIP_Left(WidePolygon2D_t *Polygon, Wide2D_t V1, Wide2D_t V2) {
    bool in1 = V1.x >= TopLeft.x, in2 = V2.x >= TopLeft.x;
    Wide2D_t I = {0, 0};
    if (in1 != in2) I = CLIP_AtX(V1, V2, TopLeft.x);
    Clip2DEmit(Polygon, in1, in2, I, V2);
}

void CLIP_Right(WidePolygon2D_t *Polygon, Wide2D_t V1, Wide2D_t V2) {
    bool in1 = V1.x <= DownRight.x, in2 = V2.x <= DownRight.x;
    Wide2D_t I = {0, 0};
    if (in1 != in2) I = CLIP_AtX(V1, V2, DownRight.x);
    Clip2DEmit(Polygon, in1, in2, I, V2);
}

void CLIP_Top(WidePolygon2D_t *Polygon, Wide2D_t V1, Wide2D_t V2) {
    bool in1 = V1.y >= TopLeft.y, in2 = V2.y >= TopLeft.y;
    Wide2D_t I = {0, 0};
    if (in1 != in2) I = CLIP_AtY(V1, V2, TopLeft.y);
    Clip2DEmit(Polygon, in1, in2, I, V2);
}

void CLIP_Bottom(WidePolygon2D_t *Polygon, Wide2D_t V1, Wide2D_t V2) {
    bool in1 = V1.y <= DownRight.y, in2 = V2.y <= DownRight.y;
    Wide2D_t I = {0, 0};
    if (in1 != in2) I = CLIP_AtY(V1, V2, DownRight.y);
    Clip2DEmit(Polygon, in1, in2, I, V2);
}

// Each pass walks the edges of In, point i to point i + 1, the last back to
// the first. Returns false when Out overflowed.
static bool Clip2DPass(const WidePolygon2D_t *In, WidePolygon2D_t *Out, CLIP_Side side) {
    Out->PointsCount = 0;
    for (int i = 0; i < In->PointsCount; i++) {
        int j = (i + 1 == In->PointsCount) ? 0 : i + 1;
        Wide2D_t V1 = In->Points[i], V2 = In->Points[j];
        switch (side) {
        case CLIP_SIDE_LEFT:
            CLIP_Left(Out, V1, V2);
            break;
        case CLIP_SIDE_RIGHT:
            CLIP_Right(Out, V1, V2);
            break;
        case CLIP_SIDE_TOP:
            CLIP_Top(Out, V1, V2);
            break;
        case CLIP_SIDE_BOTTOM:
            CLIP_Bottom(Out, V1, V2);
            break;
        }
    }
    return Out->PointsCount <= POLY2D_MAXCOUNT;
}

void CLIP_PolygonWide(const WidePolygon2D_t *Polygon, Polygon2D_t *Clipped) {
    Clipped->PointsCount = 0;
    if (Polygon->PointsCount > POLY2D_MAXCOUNT) return; // no record holds such an outline
    TmpPoly.PointsCount = 0;
    bool fits = Clip2DPass(Polygon, &TmpPoly, CLIP_SIDE_LEFT) &&
                Clip2DPass(&TmpPoly, &Clip2DSpare, CLIP_SIDE_RIGHT) &&
                Clip2DPass(&Clip2DSpare, &TmpPoly, CLIP_SIDE_TOP) &&
                Clip2DPass(&TmpPoly, &Clip2DSpare, CLIP_SIDE_BOTTOM);
    if (!fits) return;
    for (int i = 0; i < Clip2DSpare.PointsCount; i++)
        Clipped->Points[i] = CLIP_Narrow(Clip2DSpare.Points[i]);
    Clipped->PointsCount = Clip2DSpare.PointsCount;
}

void CLIP_Polygon(Polygon2D_t *Polygon, Polygon2D_t *Clipped) {
    WidePolygon2D_t wide;
    CLIP_WidenPolygon(Polygon, &wide);
    CLIP_PolygonWide(&wide, Clipped);
}
