// largeworld.cpp: writes the benchmark's large world, deterministically:
// a 257 x 257 height map 50 units apart (65,536 cells, 12,800 units
// across) and 1,000 textured cubes standing on it, as a world file.
//
//   bench/largeworld WORLD HEIGHTS
//
// writes the height map as text to HEIGHTS (the flight generator reads it
// for the camera's clearance) and the world to WORLD. Object 0 is the
// terrain, turned half a turn about x as the flythrough turns its own, so
// grid point (x, y) lies at world x = 50 x - 6425, z = 6425 - 50 y, its
// height rising upward. A broad valley runs along grid row y = 128 (world
// z = 25) between hills up to about 1,000 units high; the cubes stand in
// villages along the valley and scattered over the hills.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/largemap.h"
#include "world/altitude.h"
#include "world/world3d.h"

namespace {

const int CubeCount = 1000;
// Textures of the tile set: ground, water, sand, rock, grass, meadow, earth
// for the land; stone wall, brick, wood, metal, cobbles, slate for cubes.
const int Sand = 6, Meadow = 10, Grass = 9, Ground = 1, Earth = 13, Rock = 7;
const int CubeTextures[] = {0, 2, 4, 8, 11, 12};

// A small deterministic generator, so that every build writes the same world.
struct Random {
    uint32_t State;
    uint32_t Next() {
        State ^= State << 13, State ^= State >> 17, State ^= State << 5;
        return State;
    }
    double Unit() { return Next() / 4294967296.0; }
};

// The land's texture by height and slope.
int LandTexture(double height, double slope) {
    if (slope > 0.9) return Rock;
    if (height < 60) return Sand;
    if (height < 200) return Meadow;
    if (height < 450) return Grass;
    if (height < 750) return Ground;
    return slope > 0.5 ? Rock : Earth;
}

[[noreturn]] void Fail(const char *path, const char *what) {
    std::fprintf(stderr, "largeworld: %s: %s\n", path, what);
    std::exit(1);
}

void WriteHeights(const char *path, const std::vector<int> &heights) {
    FILE *f = std::fopen(path, "wb");
    if (!f) Fail(path, "cannot be written");
    for (int x = 0; x < LARGE_SIZE; x++) {
        for (int y = 0; y < LARGE_SIZE; y++)
            std::fprintf(f, "%d%c", heights[x * LARGE_SIZE + y], y + 1 < LARGE_SIZE ? ' ' : '\n');
    }
    if (std::fclose(f) != 0) Fail(path, "cannot be written");
}

// Each cell's texture from the heights of its corners.
void PaintTerrain(Object_t *terrain, const std::vector<int> &heights) {
    for (int p = 0; p < terrain->PolygonCount; p++) {
        int x = p % (LARGE_SIZE - 1), y = p / (LARGE_SIZE - 1);
        double h00 = heights[x * LARGE_SIZE + y], h10 = heights[(x + 1) * LARGE_SIZE + y];
        double h01 = heights[x * LARGE_SIZE + y + 1];
        double slope = std::hypot(h10 - h00, h01 - h00) / LARGE_SPACING;
        terrain->Polygon[p].Texture = LandTexture(h00, slope);
    }
}

// One cube of edge 20 * scale on the ground at grid point (x, y), turned
// about the vertical by `turn` steps and sunk a little into the ground.
void PlaceCube(World_t *world, int index, Random &random, double x, double y, double scale,
               const std::vector<int> &heights) {
    int texture = CubeTextures[random.Next() % (sizeof CubeTextures / sizeof *CubeTextures)];
    W3D_AddCube(world, index, texture);
    Object_t &cube = world->Object[index];
    double ground = LARGE_Ground(heights, x, y);
    cube.Scaling = {(float)scale, (float)scale, (float)scale};
    cube.Angle = {0, (float)(random.Next() % 64), 0};
    cube.Position = {(float)(x * LARGE_SPACING - LARGE_HALF), (float)-(ground + 8 * scale),
                     (float)(LARGE_HALF - y * LARGE_SPACING)};
}

// Villages of cubes along the valley, the rest scattered over the land.
void PlaceCubes(World_t *world, const std::vector<int> &heights) {
    Random random = {20260101u};
    int index = 1;
    const int villages = 12, perVillage = 50;
    for (int v = 0; v < villages; v++) {
        double cx = 12 + v * 20 + random.Unit() * 6, cy = LARGE_VALLEY + (random.Unit() - 0.5) * 8;
        for (int k = 0; k < perVillage; k++, index++) {
            double a = random.Unit() * 6.283185307179586, r = 1 + random.Unit() * 9;
            PlaceCube(world, index, random, cx + r * std::cos(a), cy + r * std::sin(a) * 0.6,
                      1.5 + random.Unit() * 2.5, heights);
        }
    }
    while (index <= CubeCount) {
        double x = 1 + random.Unit() * (LARGE_SIZE - 3), y = 1 + random.Unit() * (LARGE_SIZE - 3);
        PlaceCube(world, index++, random, x, y, 2 + random.Unit() * 5, heights);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "largeworld: usage: largeworld WORLD HEIGHTS\n");
        return 2;
    }
    const char *worldPath = argv[1], *heightsPath = argv[2];
    std::vector<int> heights = LARGE_Heights();
    WriteHeights(heightsPath, heights);

    World_t world;
    W3D_Init(&world, 1 + CubeCount);
    Object_t *terrain = &world.Object[0];
    if (!ALT_LoadASCII(heightsPath, terrain, LARGE_SIZE, LARGE_SIZE, LARGE_SPACING))
        Fail(heightsPath, "cannot be read back");
    terrain->Angle = {128, 0, 0};
    PaintTerrain(terrain, heights);
    PlaceCubes(&world, heights);
    if (!W3D_Save(worldPath, &world)) Fail(worldPath, "cannot be written");
    W3D_Free(&world);
    return 0;
}
