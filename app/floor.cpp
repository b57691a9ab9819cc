// floor.cpp: the surface under the camera, found face by face.
#include "app/floor.h"

#include <cmath>

namespace {
const double WallSlope = 0.3; // a face whose normal is less upright than this is a wall

// The height of polygon p of object o at (x, z), when (x, z) lies inside it
// seen from above and it is no wall.
bool FaceHeight(const Object_t &o, const Polygon_t &p, double x, double z, double &y) {
    if (p.Count < 3) return false;
    const _3D &a = o.Vertex[p.Vertex[0]].World;
    // Seen from above: inside when the crossings of a ray along +x are odd.
    bool inside = false;
    for (int i = 0, j = p.Count - 1; i < p.Count; j = i++) {
        const _3D &u = o.Vertex[p.Vertex[i]].World, &v = o.Vertex[p.Vertex[j]].World;
        if ((u.z > z) != (v.z > z) && x < u.x + (z - u.z) * (v.x - u.x) / ((double)v.z - u.z))
            inside = !inside;
    }
    if (!inside) return false;
    // The plane through the first three corners (Newell's normal would take
    // every corner; the builders' faces are flat).
    const _3D &b = o.Vertex[p.Vertex[1]].World, &c = o.Vertex[p.Vertex[2]].World;
    double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length == 0 || std::fabs(ny) < WallSlope * length) return false;
    y = a.y - (nx * (x - a.x) + nz * (z - a.z)) / ny;
    return true;
}
} // namespace

bool FLOOR_Ground(const World_t *World, float x, float y, float z, float *Ground) {
    bool found = false;
    double best = 0, lowest = (double)y - FLOOR_Height; // surfaces from here down count
    for (int i = 0; i < World->Count; i++) {
        const Object_t &o = World->Object[i];
        for (int k = 0; k < o.PolygonCount; k++) {
            double h;
            if (!FaceHeight(o, o.Polygon[k], x, z, h) || h < lowest) continue;
            if (!found || h < best) best = h, found = true;
        }
    }
    if (found) *Ground = (float)best;
    return found;
}

void FLOOR_Hold(const World_t *World, View_t *View) {
    float ground;
    if (!FLOOR_Ground(World, View->Position.x, View->Position.y, View->Position.z, &ground)) return;
    float lowest = ground - FLOOR_Height; // y grows downward
    if (View->Position.y > lowest) View->Position.y = lowest;
}
