// heightmap.cpp: the castle height map.
//
// Grid point (x, y) lies at world x = 50 x - 825 and, once the flythrough
// has turned the terrain half a turn about x, at world z = 825 - 50 y, with
// its height rising upward. The camera starts at height 600 over the middle
// of the map looking toward small y, and a level view from there only shows
// what stands high enough in the far half (a point at distance z shows when
// it is more than 600 - z / 2 high). So the castle stands on a broad hill
// at the far edge (its moat from y = 0 to 8): the gate faces the camera,
// the keep is in the middle, and all of it stays well below the camera.
// Rolling land covers the rest, with higher hills framing the castle.
#include "tools/datagen/datagen.h"
#include "tools/datagen/noise.h"

#include <cmath>
#include <cstdlib>

namespace {
// The castle on the grid: the curtain wall's ring, its gate and its keep.
const int WALL_LEFT = 11, WALL_RIGHT = 21, WALL_FAR = 1, WALL_NEAR = 7;
const int GATE_X = 16;
const int KEEP_LEFT = 15, KEEP_RIGHT = 17, KEEP_FAR = 3, KEEP_NEAR = 5;
const double CENTRE_X = 16.0, CENTRE_Y = 4.0;

// Heights above the hill's plateau.
const int PLATEAU = 360;
const int MOAT = -60, WALL = 55, GATE_TOWER = 100, CORNER_TOWER = 120;
const int KEEP = 90, KEEP_TURRET = 125;
} // namespace

static double GEN_Smooth(double Edge0, double Edge1, double x) {
    double t = (x - Edge0) / (Edge1 - Edge0);
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    return t * t * (3.0 - 2.0 * t);
}

// A round hill of height Height and radius Radius (grid points) at (cx, cy).
static double GEN_Hill(int x, int y, double cx, double cy, double Radius, double Height) {
    double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
    return Height * (1.0 - GEN_Smooth(0.0, Radius, d));
}

// Rolling land: gentle noise swells plus the hills that frame the castle.
static double GEN_Land(int x, int y) {
    double u = x / 32.0, v = y / 32.0;
    double h = 20.0 + 130.0 * GEN_Fbm(u, v, 3, 3, 0.45, 7u);
    h += GEN_Hill(x, y, 2.0, 2.0, 10.0, 360.0);  // far left
    h += GEN_Hill(x, y, 31.0, 3.0, 9.0, 330.0);  // far right
    h += GEN_Hill(x, y, 5.0, 28.0, 8.0, 180.0);  // behind the start, left
    h += GEN_Hill(x, y, 27.0, 24.0, 7.0, 140.0); // behind the start, right
    return h;
}

// The castle hill: flat over the castle and its moat, falling smoothly to
// the surrounding land. The distance is a rounded square around the castle.
static double GEN_CastleHill(int x, int y, double Land) {
    double dx = std::fabs(x - CENTRE_X), dy = std::fabs(y - CENTRE_Y);
    double d = std::sqrt(std::sqrt(dx * dx * dx * dx + dy * dy * dy * dy));
    double t = 1.0 - GEN_Smooth(6.6, 13.0, d);
    return Land + (PLATEAU - Land) * t;
}

static bool GEN_OnRing(int x, int y, int Left, int Right, int Far, int Near) {
    bool inside = x >= Left && x <= Right && y >= Far && y <= Near;
    return inside && (x == Left || x == Right || y == Far || y == Near);
}

// Whether (x, y) is one of the four points of a corner tower: the towers
// stand on the wall's corners and reach one point into the bailey.
static bool GEN_InCornerTower(int x, int y) {
    bool nearX = x - WALL_LEFT <= 1 || WALL_RIGHT - x <= 1;
    bool nearY = y - WALL_FAR <= 1 || WALL_NEAR - y <= 1;
    return nearX && nearY;
}

// Height of the castle's works at (x, y) above the plateau, or 0.
static int GEN_Castle(int x, int y) {
    bool inWalls = x >= WALL_LEFT && x <= WALL_RIGHT && y >= WALL_FAR && y <= WALL_NEAR;
    if (inWalls && GEN_InCornerTower(x, y)) return CORNER_TOWER;
    // The gateway and its passage. The moat runs on in front of it (the
    // drawbridge is up): a causeway there made cells whose corners lie far
    // from one plane, and the renderer, which takes a cell's plane from its
    // first three corners, left holes beside it.
    if (x == GATE_X && y >= WALL_NEAR - 1 && y <= WALL_NEAR) return 0;
    if (std::abs(x - GATE_X) == 1 && y >= WALL_NEAR - 1 && y <= WALL_NEAR) return GATE_TOWER;
    if (GEN_OnRing(x, y, WALL_LEFT, WALL_RIGHT, WALL_FAR, WALL_NEAR)) return WALL;
    if (GEN_OnRing(x, y, WALL_LEFT - 1, WALL_RIGHT + 1, WALL_FAR - 1, WALL_NEAR + 1)) return MOAT;
    if (x == (KEEP_LEFT + KEEP_RIGHT) / 2 && y == (KEEP_FAR + KEEP_NEAR) / 2) return KEEP_TURRET;
    if (x >= KEEP_LEFT && x <= KEEP_RIGHT && y >= KEEP_FAR && y <= KEEP_NEAR) return KEEP;
    return 0;
}

void GEN_MakeHeightMap(GenHeightMap_t *Map) {
    for (int x = 0; x < GEN_MAP_SIZE; x++) {
        for (int y = 0; y < GEN_MAP_SIZE; y++) {
            double h = GEN_CastleHill(x, y, GEN_Land(x, y)) + GEN_Castle(x, y);
            Map->Height[x][y] = (int)std::floor(h + 0.5);
        }
    }
}

std::string GEN_FormatHeightMap(const GenHeightMap_t *Map) {
    std::string text;
    for (int x = 0; x < GEN_MAP_SIZE; x++) {
        for (int y = 0; y < GEN_MAP_SIZE; y++) {
            text += std::to_string(Map->Height[x][y]);
            text += y + 1 < GEN_MAP_SIZE ? ' ' : '\n';
        }
    }
    return text;
}
