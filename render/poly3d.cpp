// poly3d.cpp: triangle rasterization by integer edge walking.
#include "render/poly3d.h"

#include "math/arith.h"
#include "render/mapping.h"
#include "render/stats.h"
#include "video/video.h"

POLY3D_Trace_t POLY3D_Trace;

// Hands one row to the span renderer. The view rectangle reaches one row
// past the frame buffer's last (its bottom edge is the resolution itself),
// so rows outside the buffer are dropped here.
static void Poly3DSpan(int32_t x1, int32_t x2, int32_t y, int8_t c) {
    if (y < 0 || y >= (int32_t)MODEINFO.YResolution) return;
    POLY3D_Span_t span = {ARITH_ULow16(x1), ARITH_ULow16(x2), ARITH_ULow16(y), ARITH_ULow16(c)};
    if (POLY3D_Trace.Record) {
        if (POLY3D_Trace.Count < POLY3D_TRACEMAX) POLY3D_Trace.Span[POLY3D_Trace.Count] = span;
        POLY3D_Trace.Count++;
    }
    ENG3D_Counted(ENG3D_COUNT_SPANS);
    TEX_HLine(span.x1, span.x2, span.y, span.texture);
}

// x of a side on row i: its upper end's x plus the row's distance from that
// end times the side's slope, truncated toward the upper end's x.
static int32_t Poly3DSideX(int32_t x0, int32_t y0, int32_t dx, int32_t dy, int32_t i) {
    return ARITH_Add(x0, ARITH_Div(ARITH_Mul(ARITH_Sub(i, y0), dx), dy));
}

// The span between the two sides, if they do not meet.
static void Poly3DRow(int32_t Lx, int32_t Rx, int32_t i, int8_t c) {
    if (Lx == Rx) return;
    if (Lx < Rx)
        Poly3DSpan(Lx, Rx, i, c);
    else
        Poly3DSpan(Rx, Lx, i, c);
}

void POLY3D_Triangle(_2D p1, _2D p2, _2D p3, int8_t c) {
    // Sort the corners by y: top, middle, bottom.
    _2D t;
    if (p2.y < p1.y) t = p1, p1 = p2, p2 = t;
    if (p3.y < p1.y) t = p1, p1 = p3, p3 = t;
    if (p3.y < p2.y) t = p2, p2 = p3, p3 = t;
    int32_t xT = p1.x, yT = p1.y, xM = p2.x, yM = p2.y, xB = p3.x, yB = p3.y;

    int32_t xd1 = xM - xT, yd1 = yM - yT;
    int32_t xd2 = xB - xT, yd2 = yB - yT;

    // Upper half: the short side top-middle against the long side top-bottom.
    if (yM != yT) {
        for (int32_t i = yT; i <= yM; i++)
            Poly3DRow(Poly3DSideX(xT, yT, xd1, yd1, i), Poly3DSideX(xT, yT, xd2, yd2, i), i, c);
    }
    // Lower half: the long side again against the short side middle-bottom.
    if (yB != yM) {
        xd1 = xB - xM;
        yd1 = yB - yM;
        for (int32_t i = yM; i <= yB; i++)
            Poly3DRow(Poly3DSideX(xT, yT, xd2, yd2, i), Poly3DSideX(xM, yM, xd1, yd1, i), i, c);
    }
}

void POLY3D_Draw(Polygon2D_t *Polygon) {
    int8_t c = (int8_t)(uint8_t)(uint32_t)Polygon->Texture;
    for (int i = 1; i < Polygon->PointsCount - 1; i++)
        POLY3D_Triangle(Polygon->Points[0], Polygon->Points[i], Polygon->Points[i + 1], c);
}
