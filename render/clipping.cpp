// clipping.cpp: Sutherland-Hodgman clipping of a screen polygon against the
// four sides of the view rectangle.
#include "render/clipping.h"

#include "math/arith.h"
#include "render/eng3d.h"

uint16_t Focal_Distance = 200;
Polygon2D_t TmpPoly;

// Appends one point. A full polygon is marked by a count beyond the
// capacity, which CLIP_Polygon turns into a refusal.
static void Clip2DAppend(Polygon2D_t *Polygon, _2D Point) {
    if (Polygon->PointsCount >= POLY2D_MAXCOUNT) {
        Polygon->PointsCount = POLY2D_MAXCOUNT + 1;
        return;
    }
    Polygon->Points[Polygon->PointsCount++] = Point;
}

// The emit rule shared by the four sides: in-in gives V2, in-out the
// crossing, out-in the crossing then V2, out-out nothing.
static void Clip2DEmit(Polygon2D_t *Polygon, bool in1, bool in2, _2D I, _2D V2) {
    if (in1 && in2) {
        Clip2DAppend(Polygon, V2);
    } else if (in1) {
        Clip2DAppend(Polygon, I);
    } else if (in2) {
        Clip2DAppend(Polygon, I);
        Clip2DAppend(Polygon, V2);
    }
}

// Slope dy/dx of the edge; only called when dx is not 0.
static double Clip2DSlope(_2D V1, _2D V2) {
    return (double)(V2.y - V1.y) / (double)(V2.x - V1.x);
}

// Crossing with the vertical line x = side (the ends' x differ).
static _2D Clip2DAtX(_2D V1, _2D V2, int16_t side) {
    double m = Clip2DSlope(V1, V2);
    _2D I;
    I.x = side;
    I.y = ARITH_Low16(ARITH_Trunc(m * (side - V1.x) + V1.y));
    return I;
}

// Crossing with the horizontal line y = side (the ends' y differ); a
// vertical edge crosses at its own x, with no division.
static _2D Clip2DAtY(_2D V1, _2D V2, int16_t side) {
    _2D I;
    I.y = side;
    if (V2.x == V1.x) {
        I.x = V1.x;
    } else {
        double m = Clip2DSlope(V1, V2);
        I.x = ARITH_Low16(ARITH_Trunc((side - V1.y) / m + V1.x));
    }
    return I;
}

void CLIP_Left(Polygon2D_t *Polygon, _2D V1, _2D V2) {
    bool in1 = V1.x >= TopLeft.x, in2 = V2.x >= TopLeft.x;
    _2D I = {0, 0};
    if (in1 != in2) I = Clip2DAtX(V1, V2, TopLeft.x);
    Clip2DEmit(Polygon, in1, in2, I, V2);
}

void CLIP_Right(Polygon2D_t *Polygon, _2D V1, _2D V2) {
    bool in1 = V1.x <= DownRight.x, in2 = V2.x <= DownRight.x;
    _2D I = {0, 0};
    if (in1 != in2) I = Clip2DAtX(V1, V2, DownRight.x);
    Clip2DEmit(Polygon, in1, in2, I, V2);
}

void CLIP_Top(Polygon2D_t *Polygon, _2D V1, _2D V2) {
    bool in1 = V1.y >= TopLeft.y, in2 = V2.y >= TopLeft.y;
    _2D I = {0, 0};
    if (in1 != in2) I = Clip2DAtY(V1, V2, TopLeft.y);
    Clip2DEmit(Polygon, in1, in2, I, V2);
}

void CLIP_Bottom(Polygon2D_t *Polygon, _2D V1, _2D V2) {
    bool in1 = V1.y <= DownRight.y, in2 = V2.y <= DownRight.y;
    _2D I = {0, 0};
    if (in1 != in2) I = Clip2DAtY(V1, V2, DownRight.y);
    Clip2DEmit(Polygon, in1, in2, I, V2);
}

// Each pass walks the edges of In, point i to point i + 1, the last back to
// the first. Returns false when Out overflowed.
enum Clip2DSide { CLIP2D_LEFT, CLIP2D_RIGHT, CLIP2D_TOP, CLIP2D_BOTTOM };

static bool Clip2DPass(const Polygon2D_t *In, Polygon2D_t *Out, Clip2DSide side) {
    Out->PointsCount = 0;
    for (int i = 0; i < In->PointsCount; i++) {
        int j = (i + 1 == In->PointsCount) ? 0 : i + 1;
        _2D V1 = In->Points[i], V2 = In->Points[j];
        switch (side) {
        case CLIP2D_LEFT:
            CLIP_Left(Out, V1, V2);
            break;
        case CLIP2D_RIGHT:
            CLIP_Right(Out, V1, V2);
            break;
        case CLIP2D_TOP:
            CLIP_Top(Out, V1, V2);
            break;
        case CLIP2D_BOTTOM:
            CLIP_Bottom(Out, V1, V2);
            break;
        }
    }
    return Out->PointsCount <= POLY2D_MAXCOUNT;
}

void CLIP_Polygon(Polygon2D_t *Polygon, Polygon2D_t *Clipped) {
    Clipped->PointsCount = 0;
    TmpPoly.PointsCount = 0;
    bool fits =
        Clip2DPass(Polygon, &TmpPoly, CLIP2D_LEFT) && Clip2DPass(&TmpPoly, Clipped, CLIP2D_RIGHT) &&
        Clip2DPass(Clipped, &TmpPoly, CLIP2D_TOP) && Clip2DPass(&TmpPoly, Clipped, CLIP2D_BOTTOM);
    if (!fits) Clipped->PointsCount = 0;
}

int CLIP_Outcode(_2D p) {
    return (p.x < TopLeft.x ? 1 : 0) | (p.x > DownRight.x ? 2 : 0) | (p.y < TopLeft.y ? 4 : 0) |
           (p.y > DownRight.y ? 8 : 0);
}

uint16_t CLIP_OutcodesEmpty(int any, int all) {
    return (all & 1) || ((all & 2) && !(any & 1)) || ((all & 4) && !(any & 3)) ||
           ((all & 8) && !(any & 7));
}

// Whether a point is inside one side, as CLIP_Left, CLIP_Right, CLIP_Top
// and CLIP_Bottom tell it.
template <int Side> static inline bool Clip2DInside(_2D p) {
    switch (Side) {
    case CLIP2D_LEFT:
        return p.x >= TopLeft.x;
    case CLIP2D_RIGHT:
        return p.x <= DownRight.x;
    case CLIP2D_TOP:
        return p.y >= TopLeft.y;
    default:
        return p.y <= DownRight.y;
    }
}

// The crossing point of an edge whose ends lie on different sides, as the
// per-edge steps compute it.
template <int Side> static inline _2D Clip2DCrossing(_2D V1, _2D V2) {
    switch (Side) {
    case CLIP2D_LEFT:
        return Clip2DAtX(V1, V2, TopLeft.x);
    case CLIP2D_RIGHT:
        return Clip2DAtX(V1, V2, DownRight.x);
    case CLIP2D_TOP:
        return Clip2DAtY(V1, V2, TopLeft.y);
    default:
        return Clip2DAtY(V1, V2, DownRight.y);
    }
}

// 1 when some point of In lies beyond the side.
template <int Side> static bool Clip2DBeyond(const Polygon2D_t *In) {
    for (int i = 0; i < In->PointsCount; i++)
        if (!Clip2DInside<Side>(In->Points[i])) return true;
    return false;
}

// A pass over In, its points read from index `from` on, cyclically: the
// pass CLIP_Polygon makes over In rotated by `from`, with the per-edge step
// of the side inline. Returns false when Out overflowed.
template <int Side> static bool Clip2DPassFrom(const Polygon2D_t *In, int from, Polygon2D_t *Out) {
    Out->PointsCount = 0;
    int n = In->PointsCount;
    _2D V1 = In->Points[from];
    bool in1 = Clip2DInside<Side>(V1);
    for (int i = 0, k = from; i < n; i++) {
        k = k + 1 == n ? 0 : k + 1;
        _2D V2 = In->Points[k];
        bool in2 = Clip2DInside<Side>(V2);
        if (in1 != in2) Clip2DAppend(Out, Clip2DCrossing<Side>(V1, V2));
        if (in2) Clip2DAppend(Out, V2);
        V1 = V2, in1 = in2;
    }
    return Out->PointsCount <= POLY2D_MAXCOUNT;
}

// One side's pass when some point lies beyond it; otherwise the pass only
// starts its output one point later, which `from` takes up. Returns 0 when
// the polygon overflowed or came out empty.
template <int Side>
static bool Clip2DSideFast(const Polygon2D_t *&in, int &from, Polygon2D_t *out) {
    if (!Clip2DBeyond<Side>(in)) {
        from = from + 1 == in->PointsCount ? 0 : from + 1;
        return true;
    }
    if (!Clip2DPassFrom<Side>(in, from, out) || out->PointsCount == 0) return false;
    in = out, from = 0;
    return true;
}

// The four passes, each one that meets no point beyond its side taken as
// what it is: its input started one point later. The rotations add up
// until a pass that clips, or the end, applies them.
static void Clip2DPassesFast(Polygon2D_t *Polygon, Polygon2D_t *Clipped) {
    // The passes that clip write TmpPoly and Clipped in turn.
    const Polygon2D_t *in = Polygon;
    int from = 0;
    Polygon2D_t *spare[2] = {&TmpPoly, Clipped};
    int next = 0;
    bool fits = true;
    const Polygon2D_t *before = in;
    fits = Clip2DSideFast<CLIP2D_LEFT>(in, from, spare[next]);
    if (fits && in != before) next ^= 1, before = in;
    fits = fits && Clip2DSideFast<CLIP2D_RIGHT>(in, from, spare[next]);
    if (fits && in != before) next ^= 1, before = in;
    fits = fits && Clip2DSideFast<CLIP2D_TOP>(in, from, spare[next]);
    if (fits && in != before) next ^= 1, before = in;
    fits = fits && Clip2DSideFast<CLIP2D_BOTTOM>(in, from, spare[next]);
    if (!fits) {
        Clipped->PointsCount = 0;
        return;
    }
    int n = in->PointsCount;
    if (in == Clipped && from == 0) return;
    if (in == Clipped) { // rotate in place through TmpPoly
        TmpPoly = *Clipped;
        in = &TmpPoly;
    }
    for (int i = 0, k = from; i < n; i++, k = k + 1 == n ? 0 : k + 1)
        Clipped->Points[i] = in->Points[k];
    Clipped->PointsCount = n;
}

// Wholly inside: each of the four passes starts its output with the second
// point of its input, so the result starts with point 4 mod n. Wholly
// beyond the left side, or beyond a later side while inside every earlier
// one, a pass empties the polygon. Otherwise only the passes of sides that
// some point lies beyond are made.
void CLIP_PolygonFast(Polygon2D_t *Polygon, Polygon2D_t *Clipped) {
    int n = Polygon->PointsCount;
    int any = 0, all = ~0;
    for (int i = 0; i < n; i++) {
        int code = CLIP_Outcode(Polygon->Points[i]);
        any |= code;
        all &= code;
    }
    if (n > 0 && n <= POLY2D_MAXCOUNT && any == 0) {
        for (int i = 0; i < n; i++) Clipped->Points[i] = Polygon->Points[(i + 4) % n];
        Clipped->PointsCount = n;
        return;
    }
    if (n <= 0 || CLIP_OutcodesEmpty(any, all)) {
        Clipped->PointsCount = 0;
        TmpPoly.PointsCount = 0;
        return;
    }
    if (n > POLY2D_MAXCOUNT) {
        CLIP_Polygon(Polygon, Clipped);
        return;
    }
    Clip2DPassesFast(Polygon, Clipped);
}
