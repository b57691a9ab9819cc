// clip.cpp: the fast pipeline's clipping paths: a polygon's screen points
// from its coded corners where its corners' codes allow it, and otherwise
// near and view clipping that make only the passes that can change
// something; the same points as CLIP_Z, M3D_Project and CLIP_Polygon.
#include "render/fast/geometry.h"

// Wholly in front: every edge emits its second end, so the result is the
// polygon starting with its second vertex. Wholly behind: nothing.
void FAST_ClipZ(Polygon_t *Polygon, Object_t *Object, CPolygon_t *ZClipped) {
    const Vertex_t *vertex = Object->Vertex;
    int n = Polygon->Count;
    double zmin = ZMin;
    int in = 0;
    for (int i = 0; i < n; i++) in += vertex[Polygon->Vertex[i]].Aligned.z >= zmin;
    if (in == 0) {
        ZClipped->Count = 0;
    } else if (in == n && n <= CPOLY_MAXCOUNT) {
        for (int i = 0; i < n; i++)
            ZClipped->Vertex[i] = vertex[Polygon->Vertex[i + 1 == n ? 0 : i + 1]].Aligned;
        ZClipped->Count = n;
    } else {
        CLIP_Z(Polygon, Object, ZClipped);
    }
}

// Whether a point is inside one side, as CLIP_Left, CLIP_Right, CLIP_Top
// and CLIP_Bottom tell it.
template <int Side> static inline bool Clip2DInside(Wide2D_t p) {
    switch (Side) {
    case CLIP_SIDE_LEFT:
        return p.x >= TopLeft.x;
    case CLIP_SIDE_RIGHT:
        return p.x <= DownRight.x;
    case CLIP_SIDE_TOP:
        return p.y >= TopLeft.y;
    default:
        return p.y <= DownRight.y;
    }
}

// The crossing point of an edge whose ends lie on different sides, as the
// per-edge steps compute it.
template <int Side> static inline Wide2D_t Clip2DCrossing(Wide2D_t V1, Wide2D_t V2) {
    switch (Side) {
    case CLIP_SIDE_LEFT:
        return CLIP_AtX(V1, V2, TopLeft.x);
    case CLIP_SIDE_RIGHT:
        return CLIP_AtX(V1, V2, DownRight.x);
    case CLIP_SIDE_TOP:
        return CLIP_AtY(V1, V2, TopLeft.y);
    default:
        return CLIP_AtY(V1, V2, DownRight.y);
    }
}

// 1 when some point of In lies beyond the side.
template <int Side> static bool Clip2DBeyond(const WidePolygon2D_t *In) {
    for (int i = 0; i < In->PointsCount; i++)
        if (!Clip2DInside<Side>(In->Points[i])) return true;
    return false;
}

// A pass over In, its points read from index `from` on, cyclically: the
// pass CLIP_Polygon makes over In rotated by `from`, with the per-edge step
// of the side inline. Returns false when Out overflowed.
template <int Side>
static bool Clip2DPassFrom(const WidePolygon2D_t *In, int from, WidePolygon2D_t *Out) {
    Out->PointsCount = 0;
    int n = In->PointsCount;
    Wide2D_t V1 = In->Points[from];
    bool in1 = Clip2DInside<Side>(V1);
    for (int i = 0, k = from; i < n; i++) {
        k = k + 1 == n ? 0 : k + 1;
        Wide2D_t V2 = In->Points[k];
        bool in2 = Clip2DInside<Side>(V2);
        if (in1 != in2) CLIP_Append(Out, Clip2DCrossing<Side>(V1, V2));
        if (in2) CLIP_Append(Out, V2);
        V1 = V2, in1 = in2;
    }
    return Out->PointsCount <= POLY2D_MAXCOUNT;
}

// One side's pass when some point lies beyond it; otherwise the pass only
// starts its output one point later, which `from` takes up. Returns 0 when
// the polygon overflowed or came out empty. Of the polygon first handed in
// (`first`), the sides some point lies beyond are known (`any`); of one
// that a pass made, they are looked for.
template <int Side>
static bool Clip2DSideFast(const WidePolygon2D_t *&in, int &from, WidePolygon2D_t *out,
                           const WidePolygon2D_t *first, int any) {
    if (!(in == first ? (any >> Side & 1) != 0 : Clip2DBeyond<Side>(in))) {
        from = from + 1 == in->PointsCount ? 0 : from + 1;
        return true;
    }
    if (!Clip2DPassFrom<Side>(in, from, out) || out->PointsCount == 0) return false;
    in = out, from = 0;
    return true;
}

// The second record the passes that clip alternate with, beside TmpPoly.
static WidePolygon2D_t ClipSpare;

// The four passes, each one that meets no point beyond its side taken as
// what it is: its input started one point later. The rotations add up
// until a pass that clips, or the end, applies them, as the result is
// narrowed into Clipped. `any`: the sides some point of Polygon lies
// beyond (its outcodes' OR).
static void Clip2DPassesFast(const WidePolygon2D_t *Polygon, Polygon2D_t *Clipped, int any) {
    const WidePolygon2D_t *in = Polygon;
    int from = 0;
    WidePolygon2D_t *spare[2] = {&TmpPoly, &ClipSpare};
    int next = 0;
    bool fits = true;
    const WidePolygon2D_t *before = in;
    fits = Clip2DSideFast<CLIP_SIDE_LEFT>(in, from, spare[next], Polygon, any);
    if (fits && in != before) next ^= 1, before = in;
    fits = fits && Clip2DSideFast<CLIP_SIDE_RIGHT>(in, from, spare[next], Polygon, any);
    if (fits && in != before) next ^= 1, before = in;
    fits = fits && Clip2DSideFast<CLIP_SIDE_TOP>(in, from, spare[next], Polygon, any);
    if (fits && in != before) next ^= 1, before = in;
    fits = fits && Clip2DSideFast<CLIP_SIDE_BOTTOM>(in, from, spare[next], Polygon, any);
    if (!fits) {
        Clipped->PointsCount = 0;
        return;
    }
    int n = in->PointsCount;
    for (int i = 0, k = from; i < n; i++, k = k + 1 == n ? 0 : k + 1)
        Clipped->Points[i] = CLIP_Narrow(in->Points[k]);
    Clipped->PointsCount = n;
}

// Wholly inside: each of the four passes starts its output with the second
// point of its input, so the result starts with point 4 mod n. Wholly
// beyond the left side, or beyond a later side while inside every earlier
// one, a pass empties the polygon. Otherwise only the passes of sides that
// some point lies beyond are made.
static void Clip2DKnown(const WidePolygon2D_t *Polygon, int any, int all, Polygon2D_t *Clipped) {
    int n = Polygon->PointsCount;
    if (n > 0 && n <= POLY2D_MAXCOUNT && any == 0) {
        for (int i = 0; i < n; i++) Clipped->Points[i] = CLIP_Narrow(Polygon->Points[(i + 4) % n]);
        Clipped->PointsCount = n;
        return;
    }
    if (n <= 0 || FAST_OutcodesEmpty(any, all)) {
        Clipped->PointsCount = 0;
        return;
    }
    if (n > POLY2D_MAXCOUNT) {
        CLIP_PolygonWide(Polygon, Clipped);
        return;
    }
    Clip2DPassesFast(Polygon, Clipped, any);
}

void FAST_ClipPolygonWide(const WidePolygon2D_t *Polygon, Polygon2D_t *Clipped) {
    int n = Polygon->PointsCount;
    int any = 0, all = ~0;
    for (int i = 0; i < n; i++) {
        int code = FAST_Outcode(Polygon->Points[i]);
        any |= code;
        all &= code;
    }
    Clip2DKnown(Polygon, any, all, Clipped);
}

void FAST_ClipPolygon(Polygon2D_t *Polygon, Polygon2D_t *Clipped) {
    WidePolygon2D_t wide;
    CLIP_WidenPolygon(Polygon, &wide);
    FAST_ClipPolygonWide(&wide, Clipped);
}

// ---------------------------------------------------------------------------
// Coded polygons

// Work record for the screen polygon before view clipping.
static WidePolygon2D_t CodedFlat;

// Appends a point and its outcode to Flat, of which n points are taken;
// past CPOLY_MAXCOUNT points only n grows, as CLIP_Z's refusal marks them.
static inline void CodedAppend(WidePolygon2D_t *Flat, int &n, Wide2D_t p, int code, int &any,
                               int &all) {
    if (n < CPOLY_MAXCOUNT) Flat->Points[n] = p;
    n++;
    any |= code, all &= code;
}

// The screen polygon of a polygon crossing the near plane, as CLIP_Z and
// M3D_Project make it: each edge emits what CLIP_Front emits, a corner in
// front as the point its code holds (M3D_Project's own, vertices.cpp), a
// crossing by CLIP_ZCrossing projected by M3D_ProjectPoint. Returns the
// points' count (0 for none, and for an outline that CLIP_Z refuses), and
// the OR and AND of their outcodes.
static int CodedNearFlat(const Polygon_t *Polygon, const Vertex_t *vertex, WidePolygon2D_t *Flat,
                         int &any, int &all) {
    const int *corner = Polygon->Vertex;
    int count = Polygon->Count, n = 0;
    int c1 = corner[0];
    bool in1 = !(VertexWord[c1] & VERTCULL_BEHIND);
    for (int i = 0; i < count; i++) {
        int c2 = corner[i + 1 == count ? 0 : i + 1];
        bool in2 = !(VertexWord[c2] & VERTCULL_BEHIND);
        if (in1 != in2) {
            Wide2D_t p = M3D_ProjectWidePoint(
                CLIP_ZCrossing(vertex[c1].Aligned, vertex[c2].Aligned), Focal_Distance, Origin);
            CodedAppend(Flat, n, p, FAST_Outcode(p), any, all);
        }
        if (in2) CodedAppend(Flat, n, VertexWide[c2], VertexWord[c2] & 15, any, all);
        c1 = c2, in1 = in2;
    }
    if (n > CPOLY_MAXCOUNT) n = 0;
    Flat->PointsCount = n;
    return n;
}

uint16_t FAST_ClipCoded(Polygon_t *Polygon, Object_t *Object, int clipCase, Polygon2D_t *Clip) {
    int any = 0, all = ~0;
    WidePolygon2D_t *flat = &CodedFlat;
    if (clipCase == FAST_CLIP_FRONT) {
        // Near clipping starts a polygon wholly in front with its second
        // corner; the outcodes are the corners'.
        FAST_FlatFromCorners(Polygon, Object, flat);
        int word = FAST_CodedCorners(Polygon);
        any = word & 15, all = FAST_CodedAll(word) & 15;
    } else if (!CodedNearFlat(Polygon, Object->Vertex, flat, any, all)) {
        return 0;
    }
    Clip2DKnown(flat, any, all, Clip);
    return Clip->PointsCount != 0;
}
