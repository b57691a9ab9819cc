// plane.h: the plane setup of the polygon being drawn by the straightforward
// path: its plane, facing, texture vectors and light level, left in globals
// for the span renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "math/defs3d.h"
#include "world/world3d.h"

// The current polygon, as ENG3D_SetPlane leaves it for the span renderer:
// its plane A*x + B*y + C*z + D = 0 in camera space, its texture vectors and
// its light level (1 to 32).
extern float A, B, C, D;
extern __3D O, H, V;
extern uint16_t light;
// 1 when the current polygon faces away from the eye (D < 0).
extern uint16_t backface;
// 1 when the current polygon covers no area on the screen or has no plane
// to draw it by: its first three vertices are collinear as far as their
// rounded coordinates tell (ENG3D_NoPlane), or its plane passes through the
// eye (D = 0).
extern uint16_t edgeon;
// Light level of a face lit edge-on.
extern uint16_t AmbientLight;

// Sets the plane, backface, edgeon, the texture vectors and the light level
// of Polygon from the Aligned coordinates of Object's vertices and of the
// polygon's texture reference points.
void ENG3D_SetPlane(Polygon_t *Polygon, Object_t *Object);

// Flat shading: the normal scaled to unit length against the light
// direction, 32 levels per unit plus the ambient level, clamped to the light
// table's rows 1 to 32.
uint16_t ENG3D_LightLevel(_3D normal);

// D = -(A x1 + B y1 + C z1) of the plane through q0, q1, q2, the eye's side
// of it, formed in double and stored as float, as ENG3D_SetPlane forms it
// from a polygon's first three corners: all a back face needs.
inline float ENG3D_PlaneD(const _3D &q0, const _3D &q1, const _3D &q2) {
    double x1 = q0.x, y1 = q0.y, z1 = q0.z;
    double x2 = q1.x, y2 = q1.y, z2 = q1.z;
    double x3 = q2.x, y3 = q2.y, z3 = q2.z;
    return (float)(-x1 * (y2 * z3 - y3 * z2) - x2 * (y3 * z1 - y1 * z3) - x3 * (y1 * z2 - y2 * z1));
}

// A polygon's plane A x + B y + C z + D = 0, as ENG3D_SetPlane forms it.
struct ENG3D_Plane_t {
    float A, B, C, D;
};

// The normal (A, B, C) = (q1 - q0) x (q2 - q0) of the plane through q0, q1,
// q2 into Plane, each component formed in double and stored as float, as
// ENG3D_SetPlane forms it.
inline void ENG3D_PlaneNormal(const _3D &q0, const _3D &q1, const _3D &q2, ENG3D_Plane_t &Plane) {
    double x1 = q0.x, y1 = q0.y, z1 = q0.z;
    double x2 = q1.x, y2 = q1.y, z2 = q1.z;
    double x3 = q2.x, y3 = q2.y, z3 = q2.z;
    Plane.A = (float)(y1 * (z2 - z3) + y2 * (z3 - z1) + y3 * (z1 - z2));
    Plane.B = (float)(z1 * (x2 - x3) + z2 * (x3 - x1) + z3 * (x1 - x2));
    Plane.C = (float)(x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2));
}

// True when the first three corners v0, v1, v2 of a polygon give no plane:
// the cross product of their camera-space edges is no larger than the
// rounding of their coordinates could make it for corners on one line. The
// World and Aligned coordinates each carry an error of a few units in the
// last place of their largest component, so corners on one line give an
// edge product of up to about 2^-22 x that component x the edges' length,
// a plane of noise (what a pentagon started at a corner in the middle of an
// edge has). Both paths leave such a polygon undrawn, as one seen edge-on.
// Four float bit patterns as whole numbers, a group of the search below.
typedef int32_t ENG3D_Bits4_t __attribute__((vector_size(16)));

// The magnitudes of the four floats at p as bit patterns, a NaN as 0: a
// float's magnitude orders as its bits without the sign, and NaNs lie
// above infinity there.
inline ENG3D_Bits4_t ENG3D_MagnitudeBits(const unsigned char *p) {
    ENG3D_Bits4_t bits;
    std::memcpy(&bits, p, sizeof bits);
    bits &= 0x7fffffff;
    return bits & ~(bits > 0x7f800000);
}

inline ENG3D_Bits4_t ENG3D_LargerBits(ENG3D_Bits4_t a, ENG3D_Bits4_t b) {
    ENG3D_Bits4_t a_larger = a > b;
    return (a & a_larger) | (b & ~a_larger);
}

// The largest magnitude among the World and Aligned coordinates of v0, v1
// and v2, a NaN counting for none. The six floats of a vertex lie side by
// side and are read as two overlapping groups of four, so that the whole
// search takes a few vector steps.
inline double ENG3D_LargestCoordinate(const Vertex_t &v0, const Vertex_t &v1, const Vertex_t &v2) {
    static_assert(offsetof(Vertex_t, Aligned) == offsetof(Vertex_t, World) + sizeof(_3D) &&
                      sizeof(Vertex_t) == offsetof(Vertex_t, Aligned) + sizeof(_3D),
                  "World and Aligned end the vertex, side by side");
    ENG3D_Bits4_t largest = {0, 0, 0, 0};
    for (const Vertex_t *v : {&v0, &v1, &v2}) {
        const unsigned char *world = reinterpret_cast<const unsigned char *>(v) + offsetof(Vertex_t, World);
        largest = ENG3D_LargerBits(largest, ENG3D_MagnitudeBits(world));
        largest = ENG3D_LargerBits(largest, ENG3D_MagnitudeBits(world + 2 * sizeof(float)));
    }
    int32_t most = 0;
    for (int k = 0; k < 4; k++) most = largest[k] > most ? largest[k] : most;
    float size;
    std::memcpy(&size, &most, sizeof size);
    return size;
}

inline bool ENG3D_NoPlane(const Vertex_t &v0, const Vertex_t &v1, const Vertex_t &v2) {
    const _3D &q0 = v0.Aligned, &q1 = v1.Aligned, &q2 = v2.Aligned;
    double ex = (double)q1.x - q0.x, ey = (double)q1.y - q0.y, ez = (double)q1.z - q0.z;
    double fx = (double)q2.x - q0.x, fy = (double)q2.y - q0.y, fz = (double)q2.z - q0.z;
    double nx = ey * fz - ez * fy, ny = ez * fx - ex * fz, nz = ex * fy - ey * fx;
    double noise = ENG3D_LargestCoordinate(v0, v1, v2) * 0x1p-16; // 64 units in the last place of a float
    double edges = 2 * (ex * ex + ey * ey + ez * ez + fx * fx + fy * fy + fz * fz);
    return nx * nx + ny * ny + nz * nz <= noise * noise * edges;
}
