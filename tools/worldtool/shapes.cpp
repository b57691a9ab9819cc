// shapes.cpp: the solids beside the cube (wedge, pyramid, prism) and the
// flat plate: their corners and faces in their own frame, and the object
// built from them, each face started where its tile lies square and
// upright, faces hidden where the scene asks.
#include "tools/worldtool/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/mapping.h"

WtVec3_t WT_Sub(const _3D &a, const _3D &b) {
    return {(double)a.x - b.x, (double)a.y - b.y, (double)a.z - b.z};
}

WtVec3_t WT_Cross(WtVec3_t a, WtVec3_t b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double WT_Dot(WtVec3_t a, WtVec3_t b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

namespace {

const double WT_PI = 3.14159265358979323846;

double WT_Length(WtVec3_t a) {
    return std::sqrt(WT_Dot(a, a));
}

// The sine of the angle at corner k between its edges to corners k - 1 and
// k + 1: 0 where the three lie on one line.
double WT_CornerSine(const std::vector<_3D> &P, int k) {
    int n = (int)P.size();
    WtVec3_t a = WT_Sub(P[(k + n - 1) % n], P[k]), b = WT_Sub(P[(k + 1) % n], P[k]);
    double la = WT_Length(a), lb = WT_Length(b);
    return la > 0 && lb > 0 ? WT_Length(WT_Cross(a, b)) / (la * lb) : 0;
}

// Every face turned to face away from the centre of the corners (the
// shapes here are convex).
void WT_FaceOutward(WtShape_t *Shape) {
    WtVec3_t sum = {0, 0, 0};
    for (const _3D &c : Shape->Corners) sum.x += c.x, sum.y += c.y, sum.z += c.z;
    double n = (double)Shape->Corners.size();
    _3D middle = {(float)(sum.x / n), (float)(sum.y / n), (float)(sum.z / n)};
    for (std::vector<int> &face : Shape->Faces) {
        std::vector<_3D> p;
        for (int c : face) p.push_back(Shape->Corners[c]);
        if (WT_Dot(WT_Normal(p), WT_Sub(p[0], middle)) < 0) std::reverse(face.begin(), face.end());
    }
}

// What a face with the outward normal n is for the texture options and for
// hide: its role (top, bottom or a side, with the world's up at -y) and the
// compass direction it faces, when it faces one squarely.
int WT_FaceMask(WtVec3_t n) {
    double l = WT_Length(n);
    if (l == 0) return 0;
    int mask = n.y < -0.01 * l ? WT_HIDE_TOP : n.y > 0.01 * l ? WT_HIDE_BOTTOM : WT_HIDE_SIDES;
    if (n.z > 0.99 * l) mask |= WT_HIDE_NORTH;
    if (n.z < -0.99 * l) mask |= WT_HIDE_SOUTH;
    if (n.x > 0.99 * l) mask |= WT_HIDE_EAST;
    if (n.x < -0.99 * l) mask |= WT_HIDE_WEST;
    return mask;
}

} // namespace

WtVec3_t WT_Normal(const std::vector<_3D> &P) {
    // The sum of (p[i] - p[0]) x (p[i + 1] - p[0]): for a convex polygon it
    // points as (c1 - c0) x (c2 - c1) of any three corners in turn that are
    // not on one line, the engine's front.
    WtVec3_t n = {0, 0, 0};
    for (size_t i = 1; i + 1 < P.size(); i++) {
        WtVec3_t c = WT_Cross(WT_Sub(P[i], P[0]), WT_Sub(P[i + 1], P[0]));
        n.x += c.x, n.y += c.y, n.z += c.z;
    }
    return n;
}

int WT_FaceStart(const std::vector<_3D> &P) {
    // The anchoring takes the second corner as the tile's corner (0, 0), the
    // first as column 64, the third as row 64: the best start has the
    // squarest angle at its second corner, and of those (a rectangle has
    // four) the one whose rows run most downward (+y), so that a wall's
    // tile stands upright.
    int n = (int)P.size(), best = 0;
    double bestSine = -1, bestDown = 0;
    for (int s = 0; s < n; s++) {
        int k = (s + 1) % n;
        double sine = WT_CornerSine(P, k);
        WtVec3_t row = WT_Sub(P[(s + 2) % n], P[k]);
        double l = WT_Length(row), down = l > 0 ? row.y / l : 0;
        if (sine > bestSine + 1e-9 || (sine > bestSine - 1e-9 && down > bestDown + 1e-9)) {
            if (sine > bestSine + 1e-9) bestSine = sine;
            best = s, bestDown = down;
        }
    }
    return best;
}

WtShape_t WT_WedgeShape(bool Ramp) {
    // Along x, 20 long: the floor at y = 10, the ridge at y = -10 over the
    // middle (a gable) or over the north edge z = 10 (a ramp rising north).
    float ridge = Ramp ? 10 : 0;
    WtShape_t s;
    s.Corners = {{-10, 10, -10}, {10, 10, -10},     {10, 10, 10},
                 {-10, 10, 10},  {-10, -10, ridge}, {10, -10, ridge}};
    s.Faces = {{0, 1, 2, 3}, {0, 1, 5, 4}, {3, 2, 5, 4}, {0, 3, 4}, {1, 2, 5}};
    WT_FaceOutward(&s);
    return s;
}

WtShape_t WT_CubeShape() {
    WtShape_t s;
    s.Corners = {{-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10},
                 {-10, -10, 10},  {10, -10, 10},  {10, 10, 10},  {-10, 10, 10}};
    s.Faces = {{0, 1, 5, 4}, {5, 6, 7, 4}, {6, 2, 3, 7}, {2, 1, 0, 3}, {2, 6, 5, 1}, {4, 7, 3, 0}};
    return s;
}

WtShape_t WT_PyramidShape() {
    WtShape_t s;
    s.Corners = {{-10, 10, -10}, {10, 10, -10}, {10, 10, 10}, {-10, 10, 10}, {0, -10, 0}};
    s.Faces = {{0, 1, 2, 3}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
    WT_FaceOutward(&s);
    return s;
}

WtShape_t WT_PrismShape(int Sides) {
    // Upright, its corners on a circle of radius 10 starting due south, so
    // that a prism of 4 sides is the cube turned 1/8 turn.
    WtShape_t s;
    std::vector<int> top, bottom;
    for (int k = 0; k < Sides; k++) {
        double a = 2 * WT_PI * k / Sides;
        float x = (float)(10 * std::sin(a)), z = (float)(-10 * std::cos(a));
        s.Corners.push_back({x, -10, z});
        s.Corners.push_back({x, 10, z});
        top.push_back(2 * k), bottom.push_back(2 * k + 1);
        int next = 2 * ((k + 1) % Sides);
        s.Faces.push_back({2 * k, next, next + 1, 2 * k + 1});
    }
    s.Faces.push_back(top);
    s.Faces.push_back(bottom);
    WT_FaceOutward(&s);
    return s;
}

std::string WT_PlateShape(const std::vector<_3D> &Points, WtShape_t *Shape) {
    WtVec3_t n = WT_Normal(Points);
    double size = 0;
    for (const _3D &p : Points) size = std::max(size, WT_Length(WT_Sub(p, Points[0])));
    double l = WT_Length(n);
    if (size == 0 || l <= 1e-9 * size * size) return "the points lie on one line";
    for (const _3D &p : Points)
        if (std::fabs(WT_Dot(WT_Sub(p, Points[0]), n)) / l > 1e-4 * size)
            return "the points do not lie in one plane";
    int count = (int)Points.size();
    for (int k = 0; k < count; k++) {
        WtVec3_t turn = WT_Cross(WT_Sub(Points[k], Points[(k + count - 1) % count]),
                                 WT_Sub(Points[(k + 1) % count], Points[k]));
        if (WT_Dot(turn, n) < -1e-9 * size * size)
            return "the outline is not convex (point " + std::to_string(k + 1) + ")";
    }
    Shape->Corners = Points;
    Shape->Faces = {{}};
    for (int k = 0; k < count; k++) Shape->Faces[0].push_back(k);
    return "";
}

int WT_BuildShape(const WtObject_t &Scene, Object_t *Object) {
    const WtShape_t &shape = Scene.Shape;
    std::vector<std::vector<int>> kept;
    std::vector<int> roles;
    for (const std::vector<int> &face : shape.Faces) {
        std::vector<_3D> p;
        for (int c : face) p.push_back(shape.Corners[c]);
        int mask = WT_FaceMask(WT_Normal(p));
        if (mask & Scene.Hide) continue;
        int start = WT_FaceStart(p);
        std::vector<int> turned;
        for (size_t k = 0; k < face.size(); k++) turned.push_back(face[(start + k) % face.size()]);
        kept.push_back(turned);
        roles.push_back(mask);
    }
    if (!W3D_InitObject(Object, (int)shape.Corners.size(), (int)kept.size())) return 0;
    for (size_t v = 0; v < shape.Corners.size(); v++) Object->Vertex[v].Local = shape.Corners[v];
    for (size_t p = 0; p < kept.size(); p++) {
        Polygon_t *poly = &Object->Polygon[p];
        if (!W3D_InitPolygon(poly, (int)kept[p].size())) {
            Object->PolygonCount = (int)p; // the polygons given corners so far
            W3D_FreeObject(Object);
            return 0;
        }
        for (size_t c = 0; c < kept[p].size(); c++) poly->Vertex[c] = kept[p][c];
        int face = roles[p] & WT_HIDE_TOP      ? WT_TOP
                   : roles[p] & WT_HIDE_BOTTOM ? WT_BOTTOM
                                               : WT_SIDES;
        poly->Texture = Scene.Face[face] >= 0 ? Scene.Face[face] : Scene.Texture;
        TEX_Setup(poly, Object);
    }
    Object->NeedUpdate = 1;
    Object->Scaling = {1, 1, 1}, Object->Angle = {0, 0, 0}, Object->Position = {0, 0, 0};
    return 1;
}

int WT_HideFaces(Object_t *Object, int Hide) {
    int kept = 0;
    for (int p = 0; p < Object->PolygonCount; p++) {
        Polygon_t &poly = Object->Polygon[p];
        std::vector<_3D> corners;
        for (int c = 0; c < poly.Count; c++)
            corners.push_back(Object->Vertex[poly.Vertex[c]].Local);
        if (WT_FaceMask(WT_Normal(corners)) & Hide)
            std::free(poly.Vertex);
        else
            Object->Polygon[kept++] = poly;
    }
    Object->PolygonCount = kept;
    return kept;
}
