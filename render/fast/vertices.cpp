// vertices.cpp: the fast pipeline's per-vertex work. Every vertex of an
// object is carried into camera space, tested against the near plane and
// projected once per frame, so that a polygon can be passed over from the
// codes of its corners before its plane setup, and a polygon wholly in
// front takes its screen points from its corners instead of being clipped
// and projected anew.

#include "math/arith.h"
#include "math/maths3d.h"
#include "render/fast/geometry.h"

// ---------------------------------------------------------------------------
// Alignment

void FAST_AlignTexturePoints(Object_t &Object, const Matrix_t matrix, int first, int count) {
    const Vertex_t *vertex = Object.Vertex;
    Polygon_t *polygon = Object.Polygon;
    for (int p = first; p < first + count; p++) {
        Polygon_t &poly = polygon[p];
        if (poly.Count < 3) {
            VEC_MultMatrix(poly.P.World, matrix, poly.P.Aligned);
            VEC_MultMatrix(poly.M.World, matrix, poly.M.Aligned);
            VEC_MultMatrix(poly.N.World, matrix, poly.N.Aligned);
            continue;
        }
        // The anchoring makes P the second corner, M the first, N the third.
        const int *corner = poly.Vertex;
        FAST_AlignTexturePoint(poly.P, vertex[corner[1]], matrix);
        FAST_AlignTexturePoint(poly.M, vertex[corner[0]], matrix);
        FAST_AlignTexturePoint(poly.N, vertex[corner[2]], matrix);
    }
}

// The matrix's columns in double: x and y side by side for SSE2, z apart.
struct TrColumns_t {
    __m128d xy[4];
    double z[4];
};

static TrColumns_t TrColumns(const Matrix_t matrix) {
    TrColumns_t c;
    for (int r = 0; r < 4; r++) {
        c.xy[r] = _mm_set_pd(matrix[r][1], matrix[r][0]);
        c.z[r] = matrix[r][2];
    }
    return c;
}

// VEC_MultMatrix with the x and y components formed together: the same
// products and sums in the same order, so the same floats.
static inline void TrMultiply(const _3D &s, const TrColumns_t &c, _3D &d) {
    double x = s.x, y = s.y, z = s.z;
    __m128d xy =
        _mm_add_pd(_mm_mul_pd(_mm_set1_pd(x), c.xy[0]), _mm_mul_pd(_mm_set1_pd(y), c.xy[1]));
    xy = _mm_add_pd(_mm_add_pd(xy, _mm_mul_pd(_mm_set1_pd(z), c.xy[2])), c.xy[3]);
    __m128 f = _mm_cvtpd_ps(xy);
    d.x = _mm_cvtss_f32(f);
    d.y = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
    d.z = (float)(x * c.z[0] + y * c.z[1] + z * c.z[2] + c.z[3]);
}

static void TrAlignVerticesSse2(Vertex_t *vertex, int count, const Matrix_t matrix) {
    TrColumns_t columns = TrColumns(matrix);
    for (int v = 0; v < count; v++) TrMultiply(vertex[v].World, columns, vertex[v].Aligned);
}

#if FAST_X86
// With AVX the three components of a vertex are formed in one register of
// four doubles, row r of the matrix in lanes 0 to 2: again the same
// products and sums in the same order. The fourth lane is never stored.
__attribute__((target("avx"))) static void TrAlignVerticesAvx(Vertex_t *vertex, int count,
                                                              const Matrix_t matrix) {
    __m256d row[4];
    for (int r = 0; r < 4; r++) row[r] = _mm256_set_pd(0, matrix[r][2], matrix[r][1], matrix[r][0]);
    for (int v = 0; v < count; v++) {
        const _3D &s = vertex[v].World;
        __m256d d = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(s.x), row[0]),
                                  _mm256_mul_pd(_mm256_set1_pd(s.y), row[1]));
        d = _mm256_add_pd(_mm256_add_pd(d, _mm256_mul_pd(_mm256_set1_pd(s.z), row[2])), row[3]);
        __m128 f = _mm256_cvtpd_ps(d);
        _3D &a = vertex[v].Aligned;
        _mm_storeu_si64(&a.x, _mm_castps_si128(f));
        a.z = _mm_cvtss_f32(_mm_movehl_ps(f, f));
    }
}

#endif

static void TrAlignVertexRun(Vertex_t *vertex, int count, const Matrix_t matrix) {
#if FAST_X86
    if (FAST_Takes(FAST_ROAD_AVX)) return TrAlignVerticesAvx(vertex, count, matrix);
#endif
    TrAlignVerticesSse2(vertex, count, matrix);
}

void FAST_AlignVertices(Object_t &Object, const Matrix_t matrix) {
    TrAlignVertexRun(Object.Vertex, Object.VertexCount, matrix);
}

void FAST_AlignObject(Object_t &Object, const Matrix_t matrix) {
    FAST_AlignVertices(Object, matrix);
    FAST_AlignTexturePoints(Object, matrix, 0, Object.PolygonCount);
}

// ---------------------------------------------------------------------------
// Coding

Wide2D_t VertexWide[VERTCULL_MAX];
_2D VertexPoint[VERTCULL_MAX];
uint16_t VertexWord[VERTCULL_MAX + 16];
const Object_t *CodedObject;
uint8_t ClipCaseTable[1024];
static bool ClipCaseTableFilled;

static inline uint16_t VertCullWord(int code) {
    return (uint16_t)(code | (~code & 31) << 5);
}

static inline int VertCullAny(int word) {
    return word & 31;
}

static void VertCullFillCases() {
    for (int word = 0; word < 1024; word++) {
        int any = VertCullAny(word), all = FAST_CodedAll(word);
        int clipCase = FAST_CLIP_FRONT;
        if (all & VERTCULL_BEHIND)
            clipCase = FAST_CLIP_CULLED;
        else if (any & VERTCULL_BEHIND)
            clipCase = FAST_CLIP_NEAR;
        else if (any == 0)
            clipCase = FAST_CLIP_INSIDE;
        else if (FAST_OutcodesEmpty(any, all))
            clipCase = FAST_CLIP_CULLED;
        ClipCaseTable[word] = (uint8_t)clipCase;
    }
    ClipCaseTableFilled = true;
}

// The vertex's screen point as M3D_ProjectWide computes it (z exactly 0
// taken as 1) into wide and its low 16 bits into point, and its outcode.
static uint8_t VertCullCode(const _3D &v, Wide2D_t &wide, _2D &point) {
    float z = v.z == 0.0f ? 1.0f : v.z;
    // (F x) / z + Origin.x and (F y) / z + Origin.y, one division for both.
    __m128d f = _mm_set1_pd((double)Focal_Distance);
    __m128d p = _mm_div_pd(_mm_mul_pd(f, _mm_set_pd(v.y, v.x)), _mm_set1_pd(z));
    p = _mm_add_pd(p, _mm_set_pd(Origin.y, Origin.x));
    wide.x = ARITH_Trunc(_mm_cvtsd_f64(p));
    wide.y = ARITH_Trunc(_mm_cvtsd_f64(_mm_unpackhi_pd(p, p)));
    point = CLIP_Narrow(wide);
    return (uint8_t)FAST_Outcode(wide);
}

// Codes count vertices, one at a time, into the tables from entry `first` on.
static void VertCullSse2(const Vertex_t *vertex, int count, int first) {
    double zmin = ZMin;
    for (int v = 0; v < count; v++) {
        const _3D &a = vertex[v].Aligned;
        int k = first + v;
        VertexWord[k] = VertCullWord(a.z >= zmin ? VertCullCode(a, VertexWide[k], VertexPoint[k])
                                                 : VERTCULL_BEHIND);
    }
}

#if FAST_X86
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

// The view rectangle's sides in the lanes (x, y, x, y), the near plane, the
// focal distance and the screen centre.
struct VertCullSides_t {
    __m128i TopLeft, DownRight;
    __m256d ZMin, F, Origin;
};

// VertCullCode for two vertices: the same operations in the same order,
// (F x) / z + Origin truncated (cvttpd gives INT32_MIN for NaN and values
// out of range, as ARITH_Trunc does), kept in 32 bits and in 16; the
// outcodes by compares of the 32-bit values, the code of a vertex behind
// the near plane (or with a NaN z) VERTCULL_BEHIND.
__attribute__((target("avx"))) static inline void VertCullProject2(const Vertex_t *v,
                                                                   Wide2D_t *wide, _2D *point,
                                                                   uint16_t *word,
                                                                   const VertCullSides_t &sides) {
    __m256d xy, zz;
    VertCullLoad2(v, xy, zz);
    int front = _mm256_movemask_pd(_mm256_cmp_pd(zz, sides.ZMin, _CMP_GE_OQ));
    __m256d one = _mm256_set1_pd(1.0);
    __m256d zero = _mm256_cmp_pd(zz, _mm256_setzero_pd(), _CMP_EQ_OQ);
    zz = _mm256_or_pd(_mm256_andnot_pd(zero, zz), _mm256_and_pd(zero, one));
    __m256d p = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(sides.F, xy), zz), sides.Origin);
    __m128i i = _mm256_cvttpd_epi32(p);
    _mm_storeu_si128((__m128i *)wide, i);
    // (x < left, x > right, y < top, y > bottom) of each vertex: bits 1, 2, 4, 8.
    __m128i lt = _mm_cmplt_epi32(i, sides.TopLeft), gt = _mm_cmpgt_epi32(i, sides.DownRight);
    __m128i low = _mm_srai_epi32(_mm_slli_epi32(i, 16), 16); // the low 16 bits, sign-extended
    _mm_storeu_si64(point, _mm_packs_epi32(low, low));
    int c0 = _mm_movemask_ps(_mm_castsi128_ps(_mm_unpacklo_epi32(lt, gt)));
    int c1 = _mm_movemask_ps(_mm_castsi128_ps(_mm_unpackhi_epi32(lt, gt)));
    // Without a branch: which vertices are in front follows no pattern.
    int m0 = -(front & 1), m1 = -(front >> 2 & 1);
    int k0 = (c0 & m0) | (VERTCULL_BEHIND & ~m0), k1 = (c1 & m1) | (VERTCULL_BEHIND & ~m1);
    word[0] = VertCullWord(k0), word[1] = VertCullWord(k1);
}

// Codes count vertices, two at a time, into the tables from entry `first` on.
__attribute__((target("avx"))) static void VertCullAvx(const Vertex_t *vertex, int count,
                                                       int first) {
    VertCullSides_t sides;
    sides.TopLeft = _mm_set_epi32(TopLeft.y, TopLeft.x, TopLeft.y, TopLeft.x);
    sides.DownRight = _mm_set_epi32(DownRight.y, DownRight.x, DownRight.y, DownRight.x);
    sides.ZMin = _mm256_set1_pd((double)ZMin);
    sides.F = _mm256_set1_pd((double)Focal_Distance);
    sides.Origin = _mm256_set_pd(Origin.y, Origin.x, Origin.y, Origin.x);
    double zmin = ZMin;
    int v = 0;
    for (; v + 2 <= count; v += 2) {
        // Two vertices behind the near plane (or of NaN z) need no point.
        if (!(vertex[v].Aligned.z >= zmin) && !(vertex[v + 1].Aligned.z >= zmin)) {
            VertexWord[first + v] = VertexWord[first + v + 1] = VertCullWord(VERTCULL_BEHIND);
            continue;
        }
        VertCullProject2(&vertex[v], &VertexWide[first + v], &VertexPoint[first + v],
                         &VertexWord[first + v], sides);
    }
    if (v < count) VertCullSse2(&vertex[v], 1, first + v);
}

#endif

static void VertCullRun(const Vertex_t *vertex, int count, int first) {
#if FAST_X86
    if (FAST_Takes(FAST_ROAD_AVX)) return VertCullAvx(vertex, count, first);
#endif
    VertCullSse2(vertex, count, first);
}

uint16_t FAST_CodeVertices(Object_t *Object) {
    CodedObject = nullptr;
    if (Object->VertexCount < 0 || Object->VertexCount > VERTCULL_MAX) return 0;
    VertCullRun(Object->Vertex, Object->VertexCount, 0);
    if (!ClipCaseTableFilled) VertCullFillCases();
    CodedObject = Object;
    return 1;
}

void FAST_BeginCoding(Object_t *Object) {
    if (!ClipCaseTableFilled) VertCullFillCases();
    CodedObject = Object;
}

#if FAST_X86
// Alignment and coding together, eight vertices at a time with AVX-512:
// each lane makes the operations of TrAlignVerticesAvx and then of
// VertCullProject2 in the same order on the same values, so the same
// Aligned, points and words.
#define VERT512 __attribute__((target("avx512f,avx512vl")))
// GCC 12's AVX-512 intrinsics leave a placeholder register uninitialized
// on purpose and then warn about it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The World of vertices v[0] to v[7] as x, y and z in eight float lanes:
// each vertex's 16 bytes from World on (the last four, Aligned.x, dropped).
VERT512 static inline void Vert512Load(const Vertex_t *v, __m256 &x, __m256 &y, __m256 &z) {
    __m256 a0 = _mm256_loadu2_m128(&v[4].World.x, &v[0].World.x);
    __m256 a1 = _mm256_loadu2_m128(&v[5].World.x, &v[1].World.x);
    __m256 a2 = _mm256_loadu2_m128(&v[6].World.x, &v[2].World.x);
    __m256 a3 = _mm256_loadu2_m128(&v[7].World.x, &v[3].World.x);
    __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpackhi_ps(a0, a1);
    __m256 t2 = _mm256_unpacklo_ps(a2, a3), t3 = _mm256_unpackhi_ps(a2, a3);
    x = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    y = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    z = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
}

// Aligned of vertices v[0] to v[7] from eight lanes of x, y and z, twelve
// bytes each (masked stores).
VERT512 static inline void Vert512Store(Vertex_t *v, __m256 x, __m256 y, __m256 z) {
    __m256 u0 = _mm256_unpacklo_ps(x, y), u1 = _mm256_unpackhi_ps(x, y);
    __m256 u2 = _mm256_unpacklo_ps(z, z), u3 = _mm256_unpackhi_ps(z, z);
    __m256 p[4] = {_mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0)),
                   _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2)),
                   _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(1, 0, 1, 0)),
                   _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(3, 2, 3, 2))};
    for (int k = 0; k < 4; k++) {
        _mm_mask_storeu_ps(&v[k].Aligned.x, 7, _mm256_castps256_ps128(p[k]));
        _mm_mask_storeu_ps(&v[k + 4].Aligned.x, 7, _mm256_extractf128_ps(p[k], 1));
    }
}

// One component of the alignment: ((x m0 + y m1) + z m2) + m3.
VERT512 static inline __m256 Vert512Row(__m512d x, __m512d y, __m512d z, const __m512d *m) {
    __m512d d = _mm512_add_pd(_mm512_mul_pd(x, m[0]), _mm512_mul_pd(y, m[1]));
    return _mm512_cvtpd_ps(_mm512_add_pd(_mm512_add_pd(d, _mm512_mul_pd(z, m[2])), m[3]));
}

VERT512 static void VertAlignAndCode512(Vertex_t *vertex, int count, int first,
                                        const Matrix_t matrix) {
    __m512d m[3][4];
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 4; r++) m[c][r] = _mm512_set1_pd(matrix[r][c]);
    const __m512d zmin = _mm512_set1_pd((double)ZMin), f = _mm512_set1_pd((double)Focal_Distance);
    const __m512d ox = _mm512_set1_pd(Origin.x), oy = _mm512_set1_pd(Origin.y);
    const __m256i left = _mm256_set1_epi32(TopLeft.x), right = _mm256_set1_epi32(DownRight.x);
    const __m256i top = _mm256_set1_epi32(TopLeft.y), bottom = _mm256_set1_epi32(DownRight.y);
    int v = 0;
    for (; v + 8 <= count; v += 8) {
        __m256 wx, wy, wz;
        Vert512Load(vertex + v, wx, wy, wz);
        __m512d x = _mm512_cvtps_pd(wx), y = _mm512_cvtps_pd(wy), z = _mm512_cvtps_pd(wz);
        __m256 ax = Vert512Row(x, y, z, m[0]), ay = Vert512Row(x, y, z, m[1]);
        __m256 az = Vert512Row(x, y, z, m[2]);
        Vert512Store(vertex + v, ax, ay, az);
        // The points: (F x) / z + Origin, z exactly 0 taken as 1, truncated
        // and kept in 16 bits.
        __m512d zz = _mm512_cvtps_pd(az);
        __mmask8 front = _mm512_cmp_pd_mask(zz, zmin, _CMP_GE_OQ);
        zz = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(zz, _mm512_setzero_pd(), _CMP_EQ_OQ), zz,
                                  _mm512_set1_pd(1.0));
        __m256i px = _mm512_cvttpd_epi32(
            _mm512_add_pd(_mm512_div_pd(_mm512_mul_pd(f, _mm512_cvtps_pd(ax)), zz), ox));
        __m256i py = _mm512_cvttpd_epi32(
            _mm512_add_pd(_mm512_div_pd(_mm512_mul_pd(f, _mm512_cvtps_pd(ay)), zz), oy));
        __m256i xy03 = _mm256_unpacklo_epi32(px, py), xy47 = _mm256_unpackhi_epi32(px, py);
        _mm256_storeu_si256((__m256i *)(VertexWide + first + v),
                            _mm256_permute2x128_si256(xy03, xy47, 0x20));
        _mm256_storeu_si256((__m256i *)(VertexWide + first + v + 4),
                            _mm256_permute2x128_si256(xy03, xy47, 0x31));
        _mm256_storeu_si256((__m256i *)(VertexPoint + first + v),
                            _mm256_or_si256(_mm256_and_si256(px, _mm256_set1_epi32(0xffff)),
                                            _mm256_slli_epi32(py, 16)));
        // Outcodes 1 left, 2 right, 4 top, 8 bottom, of the 32-bit points;
        // VERTCULL_BEHIND behind.
        __m256i code = _mm256_and_si256(_mm256_cmpgt_epi32(left, px), _mm256_set1_epi32(1));
        code = _mm256_or_si256(
            code, _mm256_and_si256(_mm256_cmpgt_epi32(px, right), _mm256_set1_epi32(2)));
        code = _mm256_or_si256(code,
                               _mm256_and_si256(_mm256_cmpgt_epi32(top, py), _mm256_set1_epi32(4)));
        code = _mm256_or_si256(
            code, _mm256_and_si256(_mm256_cmpgt_epi32(py, bottom), _mm256_set1_epi32(8)));
        code = _mm256_mask_blend_epi32(front, _mm256_set1_epi32(VERTCULL_BEHIND), code);
        __m256i word = _mm256_or_si256(
            code, _mm256_slli_epi32(_mm256_xor_si256(code, _mm256_set1_epi32(31)), 5));
        _mm_storeu_si128((__m128i *)(VertexWord + first + v), _mm256_cvtepi32_epi16(word));
    }
    if (v < count) {
        TrAlignVerticesAvx(vertex + v, count - v, matrix);
        VertCullAvx(vertex + v, count - v, first + v);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

void FAST_AlignAndCodeRun(Object_t *Object, const Matrix_t matrix, int first, int count) {
#if FAST_X86
    if (FAST_Takes(FAST_ROAD_AVX512_VERTICES) && FAST_Takes(FAST_ROAD_AVX))
        return VertAlignAndCode512(Object->Vertex + first, count, first, matrix);
#endif
    TrAlignVertexRun(Object->Vertex + first, count, matrix);
    VertCullRun(Object->Vertex + first, count, first);
}

int FAST_ClipCase(Polygon_t *Polygon, Object_t *Object) {
    if (Object != CodedObject) return FAST_CLIP_NEAR;
    return FAST_CodedCase(Polygon);
}

void FAST_ClipCases(Object_t *Object, int first, int count, uint8_t *Cases) {
    const Polygon_t *polygon = Object->Polygon;
    if (Object != CodedObject) {
        for (int i = 0; i < count; i++) Cases[i] = FAST_CLIP_NEAR;
        return;
    }
    for (int i = 0; i < count; i++) Cases[i] = (uint8_t)FAST_CodedCase(&polygon[first + i]);
}

// Near clipping starts a polygon wholly in front with its second corner,
// and each of the four view passes over a polygon wholly inside starts
// with the second point again: corner i + 5 comes out at i.
void FAST_ClipFromCorners(Polygon_t *Polygon, Polygon2D_t *Clip) {
    int n = Polygon->Count;
    const int *corner = Polygon->Vertex;
    if (n == 4) { // the terrain's quads: corner 5 mod 4 = 1 first
        _2D p1 = VertexPoint[corner[1]], p2 = VertexPoint[corner[2]];
        _2D p3 = VertexPoint[corner[3]], p0 = VertexPoint[corner[0]];
        Clip->Points[0] = p1, Clip->Points[1] = p2, Clip->Points[2] = p3, Clip->Points[3] = p0;
        Clip->PointsCount = 4;
        return;
    }
    for (int i = 0, k = 5 % n; i < n; i++, k = k + 1 == n ? 0 : k + 1)
        Clip->Points[i] = VertexPoint[corner[k]];
    Clip->PointsCount = n;
}

uint16_t FAST_FlatFromCorners(Polygon_t *Polygon, Object_t *Object, WidePolygon2D_t *Flat) {
    int n = Polygon->Count;
    if (Object != CodedObject || n <= 0 || n > CPOLY_MAXCOUNT) return 0;
    if (FAST_CodedCorners(Polygon) & VERTCULL_BEHIND) return 0;
    // Near clipping starts a polygon wholly in front with its second corner.
    for (int i = 0; i < n; i++)
        Flat->Points[i] = VertexWide[Polygon->Vertex[i + 1 == n ? 0 : i + 1]];
    Flat->PointsCount = n;
    return 1;
}
