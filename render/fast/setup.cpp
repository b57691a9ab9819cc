// setup.cpp: the fast pipeline's polygon setup: a block of polygons passed
// over by their corners' codes and their facing in one pass that also
// aligns the texture points of those kept, then the rest of the plane setup of the
// polygons kept, in the steps of ENG3D_SetPlane.

#include <algorithm>
#include <cmath>

#include "math/arith.h"
#include "math/maths3d.h"
#include "render/fast/geometry.h"
#include "render/stats.h"

// The lanes of a texture point's World that are bit for bit its corner's:
// four words from each World compared, the fourth (the first of Aligned)
// to be left out by the caller.
static inline __m128i VertCullOnCorner(const Vertex_t &point, const Vertex_t &corner) {
    __m128i a = _mm_loadu_si128((const __m128i *)&point.World);
    __m128i b = _mm_loadu_si128((const __m128i *)&corner.World);
    return _mm_cmpeq_epi32(a, b);
}

// The texture points of polygon p aligned: a coded quad's by copying its
// corners' where they are their corners bit for bit.
static inline __attribute__((always_inline)) void
VertCullPoints(Object_t *Object, const Matrix_t matrix, int p, bool coded) {
    const Vertex_t *vertex = Object->Vertex;
    Polygon_t &poly = Object->Polygon[p];
    if (!coded || poly.Count != 4) {
        FAST_AlignTexturePoints(*Object, matrix, p, 1);
        return;
    }
    const int *corner = poly.Vertex;
    // The anchoring makes P the second corner, M the first, N the third.
    const Vertex_t &v0 = vertex[corner[0]], &v1 = vertex[corner[1]], &v2 = vertex[corner[2]];
    __m128i same =
        _mm_and_si128(_mm_and_si128(VertCullOnCorner(poly.P, v1), VertCullOnCorner(poly.M, v0)),
                      VertCullOnCorner(poly.N, v2));
    if ((_mm_movemask_ps(_mm_castsi128_ps(same)) & 7) == 7) {
        poly.P.Aligned = v1.Aligned, poly.M.Aligned = v0.Aligned;
        poly.N.Aligned = v2.Aligned;
    } else {
        FAST_AlignTexturePoint(poly.P, v1, matrix);
        FAST_AlignTexturePoint(poly.M, v0, matrix);
        FAST_AlignTexturePoint(poly.N, v2, matrix);
    }
}

// The clip case of polygon p by its corners' codes.
static inline int VertCullCaseOf(const Polygon_t &poly, bool coded) {
    if (!coded) return FAST_CLIP_NEAR;
    return poly.Count == 4 ? FAST_CodedQuadCase(poly.Vertex) : FAST_CodedCase(&poly);
}

// The polygon p whose clip case `clipCase` its corners' codes did not pass
// over, kept when its D is neither below 0 nor 0: its plane into the next
// of Planes, its texture points aligned, its index and case recorded.
// Returns 1 when kept.
static inline __attribute__((always_inline)) int
Eng3DKeepFacing(Object_t *Object, const Matrix_t matrix, int p, const int *corner, int clipCase,
                bool coded, int kept, int *Which, uint8_t *Cases, ENG3D_Plane_t *Planes) {
    const Vertex_t *vertex = Object->Vertex;
    const Polygon_t &poly = Object->Polygon[p];
    ENG3D_Plane_t &plane = Planes[kept];
    plane.D = NAN;
    if (corner || poly.Count >= 3) {
        if (!corner) corner = poly.Vertex;
        const _3D &q0 = vertex[corner[0]].Aligned, &q1 = vertex[corner[1]].Aligned;
        const _3D &q2 = vertex[corner[2]].Aligned;
        plane.D = ENG3D_PlaneD(q0, q1, q2);
        if (plane.D < 0 || plane.D == 0) return 0; // facing away, or seen edge-on
        ENG3D_PlaneNormal(q0, q1, q2, plane);
    }
    // Only the setup of a polygon kept reads its texture points.
    VertCullPoints(Object, matrix, p, coded);
    Which[kept] = p, Cases[kept] = (uint8_t)clipCase;
    return 1;
}

// Of eight ORs of corners' words, a bit (0 to 7) for each that the clip
// case table does not pass over. With any = w & 31 and all = ~(w >> 5) &
// 31 (all within any, as for any OR of vertices' words), the table passes
// over a polygon all of whose corners are behind (all & 16), or none of
// whose corners is behind and FAST_OutcodesEmpty(any, all) holds. That is:
// bit j of all set while bits 0 to j - 1 of any are clear, for some j of 0
// to 3, so all & ~P & 15 != 0 with P = any << 1 | any << 2 | any << 3.
static inline uint32_t StripKeptLanes(__m128i w) {
    const __m128i zero = _mm_setzero_si128();
    __m128i all = _mm_andnot_si128(_mm_srli_epi16(w, 5), _mm_set1_epi16(31));
    __m128i prefix = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(w, 1), _mm_slli_epi16(w, 2)),
                                  _mm_slli_epi16(w, 3));
    __m128i empty = _mm_and_si128(_mm_andnot_si128(prefix, all), _mm_set1_epi16(15));
    __m128i notAllBehind = _mm_cmpeq_epi16(_mm_and_si128(all, _mm_set1_epi16(16)), zero);
    __m128i noneBehind = _mm_cmpeq_epi16(_mm_and_si128(w, _mm_set1_epi16(16)), zero);
    __m128i beyond = _mm_andnot_si128(_mm_cmpeq_epi16(empty, zero), noneBehind);
    __m128i kept = _mm_andnot_si128(beyond, notAllBehind);
    return (uint32_t)_mm_movemask_epi8(_mm_packs_epi16(kept, zero));
}

// The quads p to p + n - 1 (n from 1 to 16) of a strip, whose corners each
// advance by one from quad to quad (FAST_CullObject_t::Strip): the ORs of their
// corners' words into Words, eight quads a load of each corner's words, and
// a bit for each quad that its corners' codes do not pass over. Lanes past
// n read words past the strip (VertexWord has room) and are dropped.
static inline uint32_t StripKept(const int32_t *quad, int n, uint16_t *Words) {
    uint32_t kept = 0;
    for (int h = 0; h < n; h += 8) {
        auto at = [&](int c) {
            return _mm_loadu_si128((const __m128i *)(VertexWord + quad[c] + h));
        };
        __m128i w = _mm_or_si128(_mm_or_si128(at(0), at(1)), _mm_or_si128(at(2), at(3)));
        _mm_storeu_si128((__m128i *)(Words + h), w);
        kept |= StripKeptLanes(w) << h;
    }
    return kept & ((1u << n) - 1);
}

int FAST_AlignAndFacing(Object_t *Object, const Matrix_t matrix, int first, int count, int *Which,
                        uint8_t *Cases, ENG3D_Plane_t *Planes, const int32_t *Quads,
                        const uint8_t *Strips) {
    Polygon_t *polygon = Object->Polygon;
    bool coded = Object == CodedObject;
    if (!coded) Quads = nullptr, Strips = nullptr;
    if (!Quads) Strips = nullptr;
    int kept = 0, culled = 0, last = first + count;
    for (int p = first; p < last;) {
        int n = Strips ? std::min((int)Strips[p], last - p) : 0;
        if (n >= 2) {
            // A strip of quads: its cases told eight at a time, only the
            // quads kept by them looked at one by one, in order.
            alignas(16) uint16_t words[16];
            uint32_t lanes = StripKept(Quads + 4 * p, n, words);
            culled += n; // less each quad kept by the codes, below
            for (; lanes; lanes &= lanes - 1) {
                int k = __builtin_ctz(lanes);
                culled--;
                kept += Eng3DKeepFacing(Object, matrix, p + k, Quads + 4 * (p + k),
                                        ClipCaseTable[words[k]], coded, kept, Which, Cases, Planes);
            }
            p += n;
            continue;
        }
        // A quad's corners from Quads, without touching the polygon unless
        // it is kept.
        const int *corner = Quads && Quads[4 * p] >= 0 ? Quads + 4 * p : nullptr;
        int clipCase = corner ? FAST_CodedQuadCase(corner) : VertCullCaseOf(polygon[p], coded);
        if (clipCase == FAST_CLIP_CULLED)
            culled++;
        else
            kept += Eng3DKeepFacing(Object, matrix, p, corner, clipCase, coded, kept, Which, Cases,
                                    Planes);
        p++;
    }
    ENG3D_Counted(ENG3D_COUNT_CODES, (uint32_t)culled);
    ENG3D_Counted(ENG3D_COUNT_BACKFACE, (uint32_t)(count - kept - culled));
    return kept;
}

// ---------------------------------------------------------------------------
// Plane setup

uint16_t FAST_SetFacing(Polygon_t *Polygon, Object_t *Object, FAST_Setup_t *Out) {
    const Vertex_t *vertex = Object->Vertex;
    const int *corner = Polygon->Vertex;
    const _3D &q0 = vertex[corner[0]].Aligned;
    const _3D &q1 = vertex[corner[1]].Aligned;
    const _3D &q2 = vertex[corner[2]].Aligned;
    Out->D = ENG3D_PlaneD(q0, q1, q2);
    if (Out->D < 0) return 0; // facing away
    ENG3D_Plane_t plane;
    ENG3D_PlaneNormal(q0, q1, q2, plane);
    Out->A = plane.A, Out->B = plane.B, Out->C = plane.C;
    bool edgeon = Out->D == 0 || (plane.A == 0 && plane.B == 0 && plane.C == 0) ||
                  ENG3D_NoPlane(vertex[corner[0]], vertex[corner[1]], vertex[corner[2]]);
    return !edgeon;
}

uint16_t FAST_SetFacingFrom(Polygon_t *Polygon, Object_t *Object, const ENG3D_Plane_t *Plane,
                            FAST_Setup_t *Out, double NoPlaneBelow) {
    if (Polygon->Count < 3) return FAST_SetFacing(Polygon, Object, Out);
    Out->A = Plane->A, Out->B = Plane->B, Out->C = Plane->C, Out->D = Plane->D;
    const Vertex_t *vertex = Object->Vertex;
    const int *corner = Polygon->Vertex;
    double a = Plane->A, b = Plane->B, c = Plane->C;
    if (a * a + b * b + c * c > NoPlaneBelow) return 1;
    bool edgeon = (Plane->A == 0 && Plane->B == 0 && Plane->C == 0) ||
                  ENG3D_NoPlane(vertex[corner[0]], vertex[corner[1]], vertex[corner[2]]);
    return !edgeon;
}

// PlaneTextureVectors with the nine divisions by 640 made two at a time
// (cvttpd gives INT32_MIN for NaN and values out of range, as ARITH_Trunc
// does); the products and sums are the same.
static void PlaneTextureVectorsFast(const Polygon_t *Polygon, FAST_Setup_t *Out) {
    const _3D &p = Polygon->P.Aligned, &m = Polygon->M.Aligned, &n = Polygon->N.Aligned;
    double f = Focal_Distance;
    // VEC_Difference's floats, then the x and y components scaled, as floats.
    float mx = (float)((double)m.x - p.x), my = (float)((double)m.y - p.y);
    float nx = (float)((double)n.x - p.x), ny = (float)((double)n.y - p.y);
    // The roundings to float by the conversion instruction, which no
    // compiler pass removes (GCC 12's vectorizer dropped the rounding of a
    // pair of products in a build with -fsanitize=thread).
    auto pair = [](double hi, double lo, double &h, double &l) {
        __m128d r = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_set_pd(hi, lo)));
        l = _mm_cvtsd_f64(r), h = _mm_cvtsd_f64(_mm_unpackhi_pd(r, r));
    };
    double Mz, Nz, Px, Py, Mx, My, Nx, Ny, Pz = p.z;
    pair((double)m.z - p.z, (double)n.z - p.z, Mz, Nz);
    pair(p.x * f, p.y * f, Px, Py);
    pair(mx * f, my * f, Mx, My);
    pair(nx * f, ny * f, Nx, Ny);

    __m128d d = _mm_set1_pd(640.0);
    __m128i hxy = _mm_cvttpd_epi32(_mm_div_pd(_mm_set_pd(My * Pz - Mz * Py, Pz * Ny - Py * Nz), d));
    __m128i hzvx =
        _mm_cvttpd_epi32(_mm_div_pd(_mm_set_pd(Px * Nz - Pz * Nx, Ny * Mz - Nz * My), d));
    __m128i vyz = _mm_cvttpd_epi32(_mm_div_pd(_mm_set_pd(Nz * Mx - Nx * Mz, Mz * Px - Mx * Pz), d));
    __m128i oxy = _mm_cvttpd_epi32(_mm_div_pd(_mm_set_pd(Mx * Py - My * Px, Py * Nx - Px * Ny), d));
    __m128i oz = _mm_cvttpd_epi32(_mm_div_sd(_mm_set_sd(Nx * My - Ny * Mx), d));
    __3D &H = Out->H, &V = Out->V, &O = Out->O;
    H.x = _mm_cvtsi128_si32(hxy), H.y = _mm_cvtsi128_si32(_mm_srli_si128(hxy, 4));
    H.z = _mm_cvtsi128_si32(hzvx), V.x = _mm_cvtsi128_si32(_mm_srli_si128(hzvx, 4));
    V.y = _mm_cvtsi128_si32(vyz), V.z = _mm_cvtsi128_si32(_mm_srli_si128(vyz, 4));
    O.x = _mm_cvtsi128_si32(oxy), O.y = _mm_cvtsi128_si32(_mm_srli_si128(oxy, 4));
    O.z = _mm_cvtsi128_si32(oz);
}

// The light level from the unit normal, as PlaneLight computes it. Most
// faces are lit so far above or below the clamps that the level is known
// from the unnormalised normal: d >= (32 - AmbientLight) / 32 gives 32 and
// d < (2 - AmbientLight) / 32 gives 1, and d = (n . L) / |n| is compared
// through squares, with a margin far above the rounding of the float
// steps of PlaneLight (normals of ordinary size and a light direction of
// about unit length only). Anything else takes PlaneLight's own steps
// (ENG3D_LightLevel).

// The bounds on d of that shortcut, from the light and the ambient level;
// false where it may not be taken (a light direction far from unit
// length, or clamps the levels cannot reach).
static bool PlaneLightBounds(double &high, double &low) {
    const _3D &l = LightSource.World;
    double lsum = std::fabs((double)l.x) + std::fabs((double)l.y) + std::fabs((double)l.z);
    high = (32.0 - AmbientLight) / 32 + 1e-4, low = (2.0 - AmbientLight) / 32 - 1e-4;
    return lsum <= 2 && high > 0 && low < 0;
}

static uint16_t PlaneLightFast(const _3D &q0, const _3D &q1, const _3D &q2) {
    // VEC_Difference's floats, formed here.
    _3D e1 = {(float)((double)q1.x - q0.x), (float)((double)q1.y - q0.y),
              (float)((double)q1.z - q0.z)};
    _3D e2 = {(float)((double)q2.x - q0.x), (float)((double)q2.y - q0.y),
              (float)((double)q2.z - q0.z)};
    _3D n;
    n.x = (float)((double)e1.y * e2.z - (double)e1.z * e2.y);
    n.y = (float)((double)e1.z * e2.x - (double)e1.x * e2.z);
    n.z = (float)((double)e1.x * e2.y - (double)e1.y * e2.x);
    const _3D &l = LightSource.World;
    double nn = (double)n.x * n.x + (double)n.y * n.y + (double)n.z * n.z;
    double s = (double)n.x * l.x + (double)n.y * l.y + (double)n.z * l.z;
    double high, low;
    if (nn > 1e-30 && nn < 1e30 && PlaneLightBounds(high, low)) {
        if (s > 0 && s * s >= high * high * nn) return 32;
        if (s < 0 && s * s > low * low * nn) return 1;
    }
    return ENG3D_LightLevel(n);
}

void FAST_SetTexturing(Polygon_t *Polygon, Object_t *Object, FAST_Setup_t *Out) {
    const Vertex_t *vertex = Object->Vertex;
    const int *corner = Polygon->Vertex;
    PlaneTextureVectorsFast(Polygon, Out);
    Out->light = PlaneLightFast(vertex[corner[0]].Aligned, vertex[corner[1]].Aligned,
                                vertex[corner[2]].Aligned);
}

#if FAST_X86
// FAST_SetTexturing of four polygons at once, one in each lane of four
// doubles: every operation of PlaneTextureVectorsFast and PlaneLightFast,
// in the same order on the same values, each rounding to float written
// out (AVX without FMA, so that no product and sum are fused). A light
// level that the squares do not tell takes ENG3D_LightLevel.

// Four points (floats) as their x, y and z in four lanes of doubles. Each
// reads its own 12 bytes only.
struct Tex4Point_t {
    __m256d x, y, z;
};

__attribute__((target("avx"))) static inline Tex4Point_t Tex4Load(const _3D &a, const _3D &b,
                                                                  const _3D &c, const _3D &d) {
    auto row = [](const _3D &p) {
        // x and y as one unaligned 8-byte load (a _3D is only 4-aligned).
        __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64((const __m128i *)&p.x));
        return _mm_movelh_ps(xy, _mm_load_ss(&p.z));
    };
    __m128 r0 = row(a), r1 = row(b), r2 = row(c), r3 = row(d);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {_mm256_cvtps_pd(r0), _mm256_cvtps_pd(r1), _mm256_cvtps_pd(r2)};
}

// The double rounded to float, as a double again.
__attribute__((target("avx"))) static inline __m256d Tex4Float(__m256d v) {
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
}

// a b - c d.
__attribute__((target("avx"))) static inline __m256d Tex4Cross(__m256d a, __m256d b, __m256d c,
                                                               __m256d d) {
    return _mm256_sub_pd(_mm256_mul_pd(a, b), _mm256_mul_pd(c, d));
}

// trunc(v / 640) of four lanes as ARITH_Trunc gives it (cvttpd: INT32_MIN
// for NaN and out of range).
__attribute__((target("avx"))) static inline __m128i Tex4Div640(__m256d v) {
    return _mm256_cvttpd_epi32(_mm256_div_pd(v, _mm256_set1_pd(640.0)));
}

__attribute__((target("avx"))) static void Tex4(Polygon_t *const *poly, Object_t *Object,
                                                FAST_Setup_t *const *Out) {
    Tex4Point_t p =
        Tex4Load(poly[0]->P.Aligned, poly[1]->P.Aligned, poly[2]->P.Aligned, poly[3]->P.Aligned);
    Tex4Point_t m =
        Tex4Load(poly[0]->M.Aligned, poly[1]->M.Aligned, poly[2]->M.Aligned, poly[3]->M.Aligned);
    Tex4Point_t n =
        Tex4Load(poly[0]->N.Aligned, poly[1]->N.Aligned, poly[2]->N.Aligned, poly[3]->N.Aligned);
    __m256d f = _mm256_set1_pd((double)Focal_Distance);
    // PlaneTextureVectorsFast's floats.
    __m256d mx = Tex4Float(_mm256_sub_pd(m.x, p.x)), my = Tex4Float(_mm256_sub_pd(m.y, p.y));
    __m256d nx = Tex4Float(_mm256_sub_pd(n.x, p.x)), ny = Tex4Float(_mm256_sub_pd(n.y, p.y));
    __m256d Mz = Tex4Float(_mm256_sub_pd(m.z, p.z)), Nz = Tex4Float(_mm256_sub_pd(n.z, p.z));
    __m256d Px = Tex4Float(_mm256_mul_pd(p.x, f)), Py = Tex4Float(_mm256_mul_pd(p.y, f));
    __m256d Pz = p.z;
    __m256d Mx = Tex4Float(_mm256_mul_pd(mx, f)), My = Tex4Float(_mm256_mul_pd(my, f));
    __m256d Nx = Tex4Float(_mm256_mul_pd(nx, f)), Ny = Tex4Float(_mm256_mul_pd(ny, f));
    alignas(16) int32_t t[9][4];
    _mm_store_si128((__m128i *)t[0], Tex4Div640(Tex4Cross(Pz, Ny, Py, Nz))); // H.x
    _mm_store_si128((__m128i *)t[1], Tex4Div640(Tex4Cross(My, Pz, Mz, Py))); // H.y
    _mm_store_si128((__m128i *)t[2], Tex4Div640(Tex4Cross(Ny, Mz, Nz, My))); // H.z
    _mm_store_si128((__m128i *)t[3], Tex4Div640(Tex4Cross(Px, Nz, Pz, Nx))); // V.x
    _mm_store_si128((__m128i *)t[4], Tex4Div640(Tex4Cross(Mz, Px, Mx, Pz))); // V.y
    _mm_store_si128((__m128i *)t[5], Tex4Div640(Tex4Cross(Nz, Mx, Nx, Mz))); // V.z
    _mm_store_si128((__m128i *)t[6], Tex4Div640(Tex4Cross(Py, Nx, Px, Ny))); // O.x
    _mm_store_si128((__m128i *)t[7], Tex4Div640(Tex4Cross(Mx, Py, My, Px))); // O.y
    _mm_store_si128((__m128i *)t[8], Tex4Div640(Tex4Cross(Nx, My, Ny, Mx))); // O.z
    // PlaneLightFast's normal and squares.
    const Vertex_t *vertex = Object->Vertex;
    auto corner = [&](int k, int i) -> const _3D & { return vertex[poly[k]->Vertex[i]].Aligned; };
    Tex4Point_t q0 = Tex4Load(corner(0, 0), corner(1, 0), corner(2, 0), corner(3, 0));
    Tex4Point_t q1 = Tex4Load(corner(0, 1), corner(1, 1), corner(2, 1), corner(3, 1));
    Tex4Point_t q2 = Tex4Load(corner(0, 2), corner(1, 2), corner(2, 2), corner(3, 2));
    __m256d e1x = Tex4Float(_mm256_sub_pd(q1.x, q0.x)), e1y = Tex4Float(_mm256_sub_pd(q1.y, q0.y));
    __m256d e1z = Tex4Float(_mm256_sub_pd(q1.z, q0.z));
    __m256d e2x = Tex4Float(_mm256_sub_pd(q2.x, q0.x)), e2y = Tex4Float(_mm256_sub_pd(q2.y, q0.y));
    __m256d e2z = Tex4Float(_mm256_sub_pd(q2.z, q0.z));
    __m256d cx = Tex4Float(Tex4Cross(e1y, e2z, e1z, e2y));
    __m256d cy = Tex4Float(Tex4Cross(e1z, e2x, e1x, e2z));
    __m256d cz = Tex4Float(Tex4Cross(e1x, e2y, e1y, e2x));
    const _3D &l = LightSource.World;
    __m256d nn = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(cx, cx), _mm256_mul_pd(cy, cy)),
                               _mm256_mul_pd(cz, cz));
    __m256d sl = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(cx, _mm256_set1_pd(l.x)),
                                             _mm256_mul_pd(cy, _mm256_set1_pd(l.y))),
                               _mm256_mul_pd(cz, _mm256_set1_pd(l.z)));
    double high, low;
    int top = 0, bottom = 0;
    if (PlaneLightBounds(high, low)) {
        __m256d zero = _mm256_setzero_pd(), ss = _mm256_mul_pd(sl, sl);
        __m256d sized = _mm256_and_pd(_mm256_cmp_pd(nn, _mm256_set1_pd(1e-30), _CMP_GT_OQ),
                                      _mm256_cmp_pd(nn, _mm256_set1_pd(1e30), _CMP_LT_OQ));
        __m256d hh = _mm256_mul_pd(_mm256_set1_pd(high * high), nn);
        __m256d ll = _mm256_mul_pd(_mm256_set1_pd(low * low), nn);
        top = _mm256_movemask_pd(
            _mm256_and_pd(sized, _mm256_and_pd(_mm256_cmp_pd(sl, zero, _CMP_GT_OQ),
                                               _mm256_cmp_pd(ss, hh, _CMP_GE_OQ))));
        bottom = _mm256_movemask_pd(
            _mm256_and_pd(sized, _mm256_and_pd(_mm256_cmp_pd(sl, zero, _CMP_LT_OQ),
                                               _mm256_cmp_pd(ss, ll, _CMP_GT_OQ))));
    }
    alignas(16) float normal[3][4];
    _mm_store_ps(normal[0], _mm256_cvtpd_ps(cx));
    _mm_store_ps(normal[1], _mm256_cvtpd_ps(cy));
    _mm_store_ps(normal[2], _mm256_cvtpd_ps(cz));
    for (int k = 0; k < 4; k++) {
        FAST_Setup_t &o = *Out[k];
        o.H = {t[0][k], t[1][k], t[2][k]};
        o.V = {t[3][k], t[4][k], t[5][k]};
        o.O = {t[6][k], t[7][k], t[8][k]};
        o.light = top >> k & 1      ? 32
                  : bottom >> k & 1 ? 1
                                    : ENG3D_LightLevel({normal[0][k], normal[1][k], normal[2][k]});
    }
}
#endif

void FAST_SetTexturingMany(Polygon_t *const *Polygons, Object_t *Object, FAST_Setup_t *const *Out,
                           int count) {
    int k = 0;
#if FAST_X86
    if (FAST_Takes(FAST_ROAD_AVX))
        for (; k + 4 <= count; k += 4) Tex4(Polygons + k, Object, Out + k);
#endif
    for (; k < count; k++) FAST_SetTexturing(Polygons[k], Object, Out[k]);
}
