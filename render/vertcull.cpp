// vertcull.cpp: the fast pipeline's per-vertex work. Every vertex of an
// object is tested against the near plane and projected once per frame, so
// that a polygon can be passed over from the codes of its corners before
// its plane setup, and a polygon wholly in front takes its screen points
// from its corners instead of being clipped and projected anew.
#include <immintrin.h>

#include "math/arith.h"
#include "math/maths3d.h"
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

static void VertCullSse2(const Vertex_t *vertex, int count) {
    double zmin = ZMin;
    for (int v = 0; v < count; v++) {
        const _3D &a = vertex[v].Aligned;
        VertexCode[v] = a.z >= zmin ? VertCullCode(a, VertexPoint[v]) : VERTCULL_BEHIND;
    }
}

// Two vertices' (x, y) as doubles in one register of four, and their z
// twice each beside them.
__attribute__((target("avx"))) static inline void VertCullLoad2(const Vertex_t *v, __m256d &xy,
                                                                __m256d &zz) {
    __m128d a = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadu_si64(&v[0].Aligned.x)));
    __m128d b = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadu_si64(&v[1].Aligned.x)));
    xy = _mm256_insertf128_pd(_mm256_castpd128_pd256(a), b, 1);
    __m128d za = _mm_set1_pd(v[0].Aligned.z), zb = _mm_set1_pd(v[1].Aligned.z);
    zz = _mm256_insertf128_pd(_mm256_castpd128_pd256(za), zb, 1);
}

// VertCullCode for two vertices: the same operations in the same order,
// (F x) / z + Origin truncated (cvttpd gives INT32_MIN for NaN and values
// out of range, as ARITH_Trunc does) and kept in 16 bits.
__attribute__((target("avx"))) static inline void VertCullProject2(const Vertex_t *v, _2D *point,
                                                                   __m256d f, __m256d origin) {
    __m256d xy, zz;
    VertCullLoad2(v, xy, zz);
    __m256d one = _mm256_set1_pd(1.0);
    zz = _mm256_blendv_pd(zz, one, _mm256_cmp_pd(zz, _mm256_setzero_pd(), _CMP_EQ_OQ));
    __m256d p = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(f, xy), zz), origin);
    __m128i i = _mm256_cvttpd_epi32(p);
    i = _mm_srai_epi32(_mm_slli_epi32(i, 16), 16); // the low 16 bits, sign-extended
    _mm_storeu_si64(point, _mm_packs_epi32(i, i));
}

__attribute__((target("avx"))) static void VertCullAvx(const Vertex_t *vertex, int count) {
    double zmin = ZMin;
    __m256d f = _mm256_set1_pd((double)Focal_Distance);
    __m256d origin = _mm256_set_pd(Origin.y, Origin.x, Origin.y, Origin.x);
    int v = 0;
    for (; v + 2 <= count; v += 2) VertCullProject2(&vertex[v], &VertexPoint[v], f, origin);
    for (; v < count; v++) VertCullCode(vertex[v].Aligned, VertexPoint[v]);
    for (v = 0; v < count; v++)
        VertexCode[v] =
            vertex[v].Aligned.z >= zmin ? (uint8_t)CLIP_Outcode(VertexPoint[v]) : VERTCULL_BEHIND;
}

uint16_t ENG3D_CodeVertices(Object_t *Object) {
    CodedObject = nullptr;
    if (Object->VertexCount < 0 || Object->VertexCount > VERTCULL_MAX) return 0;
    if (M3D_UseAvx())
        VertCullAvx(Object->Vertex, Object->VertexCount);
    else
        VertCullSse2(Object->Vertex, Object->VertexCount);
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

int ENG3D_Road(Polygon_t *Polygon, Object_t *Object) {
    if (Object != CodedObject) return ENG3D_ROAD_CLIP;
    int n = Polygon->Count;
    if (n <= 0) return ENG3D_ROAD_CULLED;
    int any, all;
    VertCullCorners(Polygon, any, all);
    if (all & VERTCULL_BEHIND) return ENG3D_ROAD_CULLED;
    if ((any & VERTCULL_BEHIND) || n > CPOLY_MAXCOUNT) return ENG3D_ROAD_CLIP;
    if (any == 0) return ENG3D_ROAD_INSIDE;
    return CLIP_OutcodesEmpty(any, all) ? ENG3D_ROAD_CULLED : ENG3D_ROAD_FRONT;
}

// Near clipping starts a polygon wholly in front with its second corner,
// and each of the four view passes over a polygon wholly inside starts
// with the second point again: corner i + 5 comes out at i.
void ENG3D_ClipFromCorners(Polygon_t *Polygon, Polygon2D_t *Clip) {
    int n = Polygon->Count;
    const int *corner = Polygon->Vertex;
    for (int i = 0, k = 5 % n; i < n; i++, k = k + 1 == n ? 0 : k + 1)
        Clip->Points[i] = VertexPoint[corner[k]];
    Clip->PointsCount = n;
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
