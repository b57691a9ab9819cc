// clipping.cpp: Sutherland-Hodgman clipping of a screen polygon against the
// four sides of the view rectangle.
#include "render/clipping.h"

#include "math/arith.h"
#include "render/view.h"

uint16_t Focal_Distance = 200;
Polygon2D_t TmpPoly;

// The emit rule shared by the four sides: in-in gives V2, in-out the
// crossing, out-in the crossing then V2, out-out nothing.
static void Clip2DEmit(Polygon2D_t *Polygon, bool in1, bool in2, _2D I, _2D V2) {
    if (in1 && in2) {
        CLIP_Append(Polygon, V2);
    } else if (in1) {
        CLIP_Append(Polygon, I);
    } else if (in2) {
        CLIP_Append(Polygon, I);
        CLIP_Append(Polygon, V2);
    }
}

void CLIP_Left(Polygon2D_t *Polygon, _2D V1, _2D V2) {
    bool in1 = V1.x >= TopLeft.x, in2 = V2.x >= TopLeft.x;
    _2D I = {0, 0};
    if (in1 != in2) I = CLIP_AtX(V1, V2, TopLeft.x);
    Clip2DEmit(Polygon, in1, in2, I, V2);
}

void CLIP_Right(Polygon2D_t *Polygon, _2D V1, _2D V2) {
    bool in1 = V1.x <= DownRight.x, in2 = V2.x <= DownRight.x;
    _2D I = {0, 0};
    if (in1 != in2) I = CLIP_AtX(V1, V2, DownRight.x);
    Clip2DEmit(Polygon, in1, in2, I, V2);
}

void CLIP_Top(Polygon2D_t *Polygon, _2D V1, _2D V2) {
    bool in1 = V1.y >= TopLeft.y, in2 = V2.y >= TopLeft.y;
    _2D I = {0, 0};
    if (in1 != in2) I = CLIP_AtY(V1, V2, TopLeft.y);
    Clip2DEmit(Polygon, in1, in2, I, V2);
}

void CLIP_Bottom(Polygon2D_t *Polygon, _2D V1, _2D V2) {
    bool in1 = V1.y <= DownRight.y, in2 = V2.y <= DownRight.y;
    _2D I = {0, 0};
    if (in1 != in2) I = CLIP_AtY(V1, V2, DownRight.y);
    Clip2DEmit(Polygon, in1, in2, I, V2);
}

// Each pass walks the edges of In, point i to point i + 1, the last back to
// the first. Returns false when Out overflowed.
static bool Clip2DPass(const Polygon2D_t *In, Polygon2D_t *Out, CLIP_Side side) {
    Out->PointsCount = 0;
    for (int i = 0; i < In->PointsCount; i++) {
        int j = (i + 1 == In->PointsCount) ? 0 : i + 1;
        _2D V1 = In->Points[i], V2 = In->Points[j];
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

void CLIP_Polygon(Polygon2D_t *Polygon, Polygon2D_t *Clipped) {
    Clipped->PointsCount = 0;
    TmpPoly.PointsCount = 0;
    bool fits = Clip2DPass(Polygon, &TmpPoly, CLIP_SIDE_LEFT) &&
                Clip2DPass(&TmpPoly, Clipped, CLIP_SIDE_RIGHT) &&
                Clip2DPass(Clipped, &TmpPoly, CLIP_SIDE_TOP) &&
                Clip2DPass(&TmpPoly, Clipped, CLIP_SIDE_BOTTOM);
    if (!fits) Clipped->PointsCount = 0;
}
