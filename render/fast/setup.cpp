// setup.cpp: the fast pipeline's polygon setup: a block of polygons passed
// over by their corners' codes and their facing in one pass that also
// aligns the texture points of those kept, then the rest of the plane setup of the
// polygons kept, in the steps of ENG3D_SetPlane.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "math/arith.h"
#include "math/maths3d.h"
#include "render/fast/fast_local.h"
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
        TR_AlignTexturePointsFast(*Object, matrix, p, 1);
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
        TR_AlignTexturePoint(poly.P, v1, matrix);
        TR_AlignTexturePoint(poly.M, v0, matrix);
        TR_AlignTexturePoint(poly.N, v2, matrix);
    }
}

// The clip case of polygon p by its corners' codes.
static inline int VertCullCaseOf(const Polygon_t &poly, bool coded) {
    if (!coded) return ENG3D_CLIP_NEAR;
    return poly.Count == 4 ? VertCullQuadCase(poly.Vertex) : VertCullCase(&poly);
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
// whose corners is behind and CLIP_OutcodesEmpty(any, all) holds. That is:
// bit j of all set while bits 0 to j - 1 of any are clear, for some j of 0
// to 3, so all & ~P & 15 != 0 with P = any << 1 | any << 2 | any << 3.
static inline uint32_t StripKeptLanes(__m128i w) {
    const __m128i zero = _mm_setzero_si128();
    __m128i all = _mm_andnot_si128(_mm_srli_epi16(w, 5), _mm_set1_epi16(31));
    __m128i prefix =
        _mm_or_si128(_mm_or_si128(_mm_slli_epi16(w, 1), _mm_slli_epi16(w, 2)), _mm_slli_epi16(w, 3));
    __m128i empty = _mm_and_si128(_mm_andnot_si128(prefix, all), _mm_set1_epi16(15));
    __m128i notAllBehind = _mm_cmpeq_epi16(_mm_and_si128(all, _mm_set1_epi16(16)), zero);
    __m128i noneBehind = _mm_cmpeq_epi16(_mm_and_si128(w, _mm_set1_epi16(16)), zero);
    __m128i beyond = _mm_andnot_si128(_mm_cmpeq_epi16(empty, zero), noneBehind);
    __m128i kept = _mm_andnot_si128(beyond, notAllBehind);
    return (uint32_t)_mm_movemask_epi8(_mm_packs_epi16(kept, zero));
}

// The quads p to p + n - 1 (n from 1 to 16) of a strip, whose corners each
// advance by one from quad to quad (CULL_Object_t::Strip): the ORs of their
// corners' words into Words, eight quads a load of each corner's words, and
// a bit for each quad that its corners' codes do not pass over. Lanes past
// n read words past the strip (VertexWord has room) and are dropped.
static inline uint32_t StripKept(const int32_t *quad, int n, uint16_t *Words) {
    uint32_t kept = 0;
    for (int h = 0; h < n; h += 8) {
        auto at = [&](int c) { return _mm_loadu_si128((const __m128i *)(VertexWord + quad[c] + h)); };
        __m128i w = _mm_or_si128(_mm_or_si128(at(0), at(1)), _mm_or_si128(at(2), at(3)));
        _mm_storeu_si128((__m128i *)(Words + h), w);
        kept |= StripKeptLanes(w) << h;
    }
    return kept & ((1u << n) - 1);
}

int ENG3D_AlignAndFacing(Object_t *Object, const Matrix_t matrix, int first, int count, int *Which,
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
            culled += n - __builtin_popcount(lanes);
            for (; lanes; lanes &= lanes - 1) {
                int k = __builtin_ctz(lanes);
                kept += Eng3DKeepFacing(Object, matrix, p + k, Quads + 4 * (p + k),
                                        ClipCaseTable[words[k]], coded, kept, Which, Cases,
                                        Planes);
            }
            p += n;
            continue;
        }
        // A quad's corners from Quads, without touching the polygon unless
        // it is kept.
        const int *corner = Quads && Quads[4 * p] >= 0 ? Quads + 4 * p : nullptr;
        int clipCase = corner ? VertCullQuadCase(corner) : VertCullCaseOf(polygon[p], coded);
        if (clipCase == ENG3D_CLIP_CULLED)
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

uint16_t ENG3D_SetFacing(Polygon_t *Polygon, Object_t *Object, ENG3D_Setup_t *Out) {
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
    bool edgeon = Out->D == 0 || (plane.A == 0 && plane.B == 0 && plane.C == 0);
    return !edgeon;
}

uint16_t ENG3D_SetFacingFrom(Polygon_t *Polygon, Object_t *Object, const ENG3D_Plane_t *Plane,
                             ENG3D_Setup_t *Out) {
    if (Polygon->Count < 3) return ENG3D_SetFacing(Polygon, Object, Out);
    Out->A = Plane->A, Out->B = Plane->B, Out->C = Plane->C, Out->D = Plane->D;
    bool edgeon = Plane->A == 0 && Plane->B == 0 && Plane->C == 0;
    return !edgeon;
}

// PlaneTextureVectors with the nine divisions by 640 made two at a time
// (cvttpd gives INT32_MIN for NaN and values out of range, as ARITH_Trunc
// does); the products and sums are the same.
static void PlaneTextureVectorsFast(const Polygon_t *Polygon, ENG3D_Setup_t *Out) {
    const _3D &p = Polygon->P.Aligned, &m = Polygon->M.Aligned, &n = Polygon->N.Aligned;
    double f = Focal_Distance;
    // VEC_Difference's floats, then the x and y components scaled, as floats.
    float mx = (float)((double)m.x - p.x), my = (float)((double)m.y - p.y);
    float nx = (float)((double)n.x - p.x), ny = (float)((double)n.y - p.y);
    double Mz = (float)((double)m.z - p.z), Nz = (float)((double)n.z - p.z);
    double Px = (float)(p.x * f), Py = (float)(p.y * f), Pz = p.z;
    double Mx = (float)(mx * f), My = (float)(my * f);
    double Nx = (float)(nx * f), Ny = (float)(ny * f);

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
    double lsum = std::fabs((double)l.x) + std::fabs((double)l.y) + std::fabs((double)l.z);
    double high = (32.0 - AmbientLight) / 32 + 1e-4, low = (2.0 - AmbientLight) / 32 - 1e-4;
    if (nn > 1e-30 && nn < 1e30 && lsum <= 2 && high > 0 && low < 0) {
        if (s > 0 && s * s >= high * high * nn) return 32;
        if (s < 0 && s * s > low * low * nn) return 1;
    }
    return ENG3D_LightLevel(n);
}

void ENG3D_SetTexturing(Polygon_t *Polygon, Object_t *Object, ENG3D_Setup_t *Out) {
    const Vertex_t *vertex = Object->Vertex;
    const int *corner = Polygon->Vertex;
    PlaneTextureVectorsFast(Polygon, Out);
    Out->light = PlaneLightFast(vertex[corner[0]].Aligned, vertex[corner[1]].Aligned,
                                vertex[corner[2]].Aligned);
}
