// plane.cpp: plane, back-face test, texture vectors and light level of the
// polygon about to be drawn.
#include "math/arith.h"
#include "math/maths3d.h"
#include "render/clipping.h"
#include "render/plane.h"
#include "render/view.h"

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

uint16_t ENG3D_LightLevel(_3D normal) {
    VEC_Normalize(normal);
    double d = VEC_DotProduct(normal, LightSource.World);
    int32_t level = ARITH_Trunc(d * 32 + AmbientLight);
    if (level > 32) level = 32;
    if (level < 1) level = 1;
    return (uint16_t)level;
}

// Flat shading of the face through the three points.
static void PlaneLight(_3D q0, _3D q1, _3D q2) {
    light = ENG3D_LightLevel(VEC_CrossProduct(VEC_Difference(q1, q0), VEC_Difference(q2, q0)));
}

void ENG3D_SetPlane(Polygon_t *Polygon, Object_t *Object) {
    const Vertex_t *vertex = Object->Vertex;
    _3D q0 = vertex[Polygon->Vertex[0]].Aligned;
    _3D q1 = vertex[Polygon->Vertex[1]].Aligned;
    _3D q2 = vertex[Polygon->Vertex[2]].Aligned;

    PlaneOfVertices(q0, q1, q2);
    // D is the plane expression at the eye: negative when the normal points
    // away from it. A polygon without area or plane, or seen exactly
    // edge-on, has no finite depth for the span renderer and is left undrawn.
    backface = D < 0 ? 1 : 0;
    edgeon = (D == 0 || (A == 0 && B == 0 && C == 0) ||
              ENG3D_NoPlane(vertex[Polygon->Vertex[0]], vertex[Polygon->Vertex[1]],
                            vertex[Polygon->Vertex[2]]))
                 ? 1
                 : 0;

    PlaneTextureVectors(Polygon);
    PlaneLight(q0, q1, q2);
}
