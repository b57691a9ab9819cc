// plane.cpp: plane, back-face test, texture vectors and light level of the
// polygon about to be drawn.
#include <emmintrin.h>

#include <cmath>

#include "math/arith.h"
#include "math/maths3d.h"
#include "render/clipping.h"
#include "render/eng3d.h"

float A, B, C, D;
__3D O, H, V;
uint16_t light;
uint16_t backface;
uint16_t edgeon;
uint16_t AmbientLight = 20;

// The plane's normal into A, B and C.
static inline void PlaneNormal(const _3D &q0, const _3D &q1, const _3D &q2) {
    ENG3D_Plane_t plane;
    ENG3D_PlaneNormal(q0, q1, q2, plane);
    A = plane.A, B = plane.B, C = plane.C;
}

// Plane through the first three vertices.
static void PlaneOfVertices(_3D q0, _3D q1, _3D q2) {
    PlaneNormal(q0, q1, q2);
    D = ENG3D_PlaneD(q0, q1, q2);
}

// One texture-vector member: the value divided by 640 and truncated.
static int32_t PlaneTexel(double value) {
    return ARITH_Trunc(value / 640);
}

// Texture vectors from the reference points. In the space where x and y are
// scaled by the focal distance, the ray through pixel (i, j) has direction
// (i, j, 1); the columns of H, V, O are the cross products N x P, M x P and
// N x M of the scaled points.
static void PlaneTextureVectors(const Polygon_t *Polygon) {
    _3D P = Polygon->P.Aligned;
    _3D M = VEC_Difference(Polygon->M.Aligned, P);
    _3D N = VEC_Difference(Polygon->N.Aligned, P);
    double f = Focal_Distance;
    P.x = (float)(P.x * f), P.y = (float)(P.y * f);
    M.x = (float)(M.x * f), M.y = (float)(M.y * f);
    N.x = (float)(N.x * f), N.y = (float)(N.y * f);
    double Px = P.x, Py = P.y, Pz = P.z, Mx = M.x, My = M.y, Mz = M.z;
    double Nx = N.x, Ny = N.y, Nz = N.z;

    H.x = PlaneTexel(Pz * Ny - Py * Nz);
    H.y = PlaneTexel(My * Pz - Mz * Py);
    H.z = PlaneTexel(Ny * Mz - Nz * My);
    V.x = PlaneTexel(Px * Nz - Pz * Nx);
    V.y = PlaneTexel(Mz * Px - Mx * Pz);
    V.z = PlaneTexel(Nz * Mx - Nx * Mz);
    O.x = PlaneTexel(Py * Nx - Px * Ny);
    O.y = PlaneTexel(Mx * Py - My * Px);
    O.z = PlaneTexel(Nx * My - Ny * Mx);
}

// Flat shading: the unit normal against the light direction, 32 levels per
// unit plus the ambient level, clamped to the light table's rows 1 to 32.
static void PlaneLight(_3D q0, _3D q1, _3D q2) {
    _3D normal = VEC_CrossProduct(VEC_Difference(q1, q0), VEC_Difference(q2, q0));
    VEC_Normalize(normal);
    double d = VEC_DotProduct(normal, LightSource.World);
    int32_t level = ARITH_Trunc(d * 32 + AmbientLight);
    if (level > 32) level = 32;
    if (level < 1) level = 1;
    light = (uint16_t)level;
}

void ENG3D_SetPlane(Polygon_t *Polygon, Object_t *Object) {
    const Vertex_t *vertex = Object->Vertex;
    _3D q0 = vertex[Polygon->Vertex[0]].Aligned;
    _3D q1 = vertex[Polygon->Vertex[1]].Aligned;
    _3D q2 = vertex[Polygon->Vertex[2]].Aligned;

    PlaneOfVertices(q0, q1, q2);
    // D is the plane expression at the eye: negative when the normal points
    // away from it. A polygon without area, or seen exactly edge-on, has no
    // finite depth for the span renderer and is left undrawn.
    backface = D < 0 ? 1 : 0;
    edgeon = (D == 0 || (A == 0 && B == 0 && C == 0)) ? 1 : 0;

    PlaneTextureVectors(Polygon);
    PlaneLight(q0, q1, q2);
}

uint16_t ENG3D_SetFacing(Polygon_t *Polygon, Object_t *Object) {
    const Vertex_t *vertex = Object->Vertex;
    const int *corner = Polygon->Vertex;
    const _3D &q0 = vertex[corner[0]].Aligned;
    const _3D &q1 = vertex[corner[1]].Aligned;
    const _3D &q2 = vertex[corner[2]].Aligned;
    D = ENG3D_PlaneD(q0, q1, q2);
    backface = D < 0 ? 1 : 0;
    if (backface) return 0;
    PlaneNormal(q0, q1, q2);
    edgeon = (D == 0 || (A == 0 && B == 0 && C == 0)) ? 1 : 0;
    return !edgeon;
}

uint16_t ENG3D_SetFacingFrom(Polygon_t *Polygon, Object_t *Object, const ENG3D_Plane_t *Plane) {
    if (Polygon->Count < 3) return ENG3D_SetFacing(Polygon, Object);
    A = Plane->A, B = Plane->B, C = Plane->C, D = Plane->D;
    backface = 0;
    edgeon = (A == 0 && B == 0 && C == 0) ? 1 : 0;
    return !edgeon;
}

// PlaneTextureVectors with the nine divisions by 640 made two at a time
// (cvttpd gives INT32_MIN for NaN and values out of range, as ARITH_Trunc
// does); the products and sums are the same.
static void PlaneTextureVectorsFast(const Polygon_t *Polygon) {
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
// about unit length only). Anything else takes PlaneLight's own steps.
static void PlaneLightFast(const _3D &q0, const _3D &q1, const _3D &q2) {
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
        if (s > 0 && s * s >= high * high * nn) {
            light = 32;
            return;
        }
        if (s < 0 && s * s > low * low * nn) {
            light = 1;
            return;
        }
    }
    VEC_Normalize(n);
    double d = VEC_DotProduct(n, l);
    int32_t level = ARITH_Trunc(d * 32 + AmbientLight);
    if (level > 32) level = 32;
    if (level < 1) level = 1;
    light = (uint16_t)level;
}

void ENG3D_SetTexturing(Polygon_t *Polygon, Object_t *Object) {
    const Vertex_t *vertex = Object->Vertex;
    const int *corner = Polygon->Vertex;
    PlaneTextureVectorsFast(Polygon);
    PlaneLightFast(vertex[corner[0]].Aligned, vertex[corner[1]].Aligned, vertex[corner[2]].Aligned);
}
