// vertcull.cpp: the fast pipeline's per-vertex work. Every vertex of an
// object is tested against the near plane and projected once per frame, so
// that a polygon can be passed over from the codes of its corners before
// its plane setup, and a polygon wholly in front takes its screen points
// from its corners instead of being clipped and projected anew.
#include <emmintrin.h>

#include "math/arith.h"
#include "render/clipping.h"
#include "render/eng3d.h"

// Objects of more vertices than this take the general road.
#define VERTCULL_MAX 65536
// Code bit of a vertex behind the near plane (the outcode bits lie below).
#define VERTCULL_BEHIND 16

static _2D VertexPoint[VERTCULL_MAX];
static uint8_t VertexCode[VERTCULL_MAX];
static const Object_t *CodedObject;

// The vertex's screen point as M3D_Project computes it (z exactly 0 taken
// as 1), and its outcode.
static uint8_t VertCullCode(const _3D &v, _2D &point) {
    float z = v.z == 0.0f ? 1.0f : v.z;
    // (F x) / z + Origin.x and (F y) / z + Origin.y, one division for both.
    __m128d f = _mm_set1_pd((double)Focal_Distance);
    __m128d p = _mm_div_pd(_mm_mul_pd(f, _mm_set_pd(v.y, v.x)), _mm_set1_pd(z));
    p = _mm_add_pd(p, _mm_set_pd(Origin.y, Origin.x));
    point.x = ARITH_Low16(ARITH_Trunc(_mm_cvtsd_f64(p)));
    point.y = ARITH_Low16(ARITH_Trunc(_mm_cvtsd_f64(_mm_unpackhi_pd(p, p))));
    return (uint8_t)CLIP_Outcode(point);
}

uint16_t ENG3D_CodeVertices(Object_t *Object) {
    CodedObject = nullptr;
    if (Object->VertexCount < 0 || Object->VertexCount > VERTCULL_MAX) return 0;
    double zmin = ZMin;
    for (int v = 0; v < Object->VertexCount; v++) {
        const _3D &a = Object->Vertex[v].Aligned;
        VertexCode[v] = a.z >= zmin ? VertCullCode(a, VertexPoint[v]) : VERTCULL_BEHIND;
    }
    CodedObject = Object;
    return 1;
}

// OR and AND of the codes of the polygon's corners.
static void VertCullCorners(const Polygon_t *Polygon, int &any, int &all) {
    any = 0, all = ~0;
    for (int i = 0; i < Polygon->Count; i++) {
        int code = VertexCode[Polygon->Vertex[i]];
        any |= code;
        all &= code;
    }
}

uint16_t ENG3D_Culled(Polygon_t *Polygon, Object_t *Object) {
    if (Object != CodedObject) return 0;
    if (Polygon->Count <= 0) return 1;
    int any, all;
    VertCullCorners(Polygon, any, all);
    if (all & VERTCULL_BEHIND) return 1; // near clipping leaves nothing
    if (any & VERTCULL_BEHIND) return 0; // crosses the near plane
    return CLIP_OutcodesEmpty(any, all);
}

uint16_t ENG3D_FlatFromCorners(Polygon_t *Polygon, Object_t *Object, Polygon2D_t *Flat) {
    int n = Polygon->Count;
    if (Object != CodedObject || n <= 0 || n > CPOLY_MAXCOUNT) return 0;
    int any, all;
    VertCullCorners(Polygon, any, all);
    if (any & VERTCULL_BEHIND) return 0;
    // Near clipping starts a polygon wholly in front with its second corner.
    for (int i = 0; i < n; i++)
        Flat->Points[i] = VertexPoint[Polygon->Vertex[i + 1 == n ? 0 : i + 1]];
    Flat->PointsCount = n;
    return 1;
}
