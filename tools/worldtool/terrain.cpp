// terrain.cpp: terrains beyond the text height map: cells split into two
// flat triangles (heights from a grey PNG picture: picture.cpp).
#include "tools/worldtool/scene.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "render/mapping.h"

namespace {

// Polygon Index of Object: Count corners from Corners, its texture, its
// reference points from those corners. Returns false when memory runs out.
bool WT_MakePolygon(Object_t *Object, Polygon_t *Polygon, const int *Corners, int Count,
                    int Texture) {
    W3D_InitPolygon(Polygon, Count);
    if (!Polygon->Vertex) return false;
    for (int c = 0; c < Count; c++) Polygon->Vertex[c] = Corners[c];
    Polygon->Texture = Texture;
    TEX_Setup(Polygon, Object);
    return true;
}

} // namespace

// Cell a, b, b + 1, a + 1 (b = a + NX) into two triangles along the
// diagonal whose ends differ less in height, so that a ridge or a valley
// across the cell stays one. Each triangle starts at the corner whose two
// edges are the cell's sides, so its tile lies as the cell's, turned by a
// quarter or a half turn.
int WT_SplitCells(Object_t *Terrain) {
    int cells = Terrain->PolygonCount;
    Polygon_t *split = (Polygon_t *)std::malloc(sizeof(Polygon_t) * (size_t)(2 * cells));
    if (!split && cells) return 0;
    const Vertex_t *v = Terrain->Vertex;
    int made = 0;
    for (int p = 0; p < cells; p++) {
        const Polygon_t &cell = Terrain->Polygon[p];
        int a = cell.Vertex[0], b = cell.Vertex[1], c = cell.Vertex[2], d = cell.Vertex[3];
        bool acShorter = std::fabs((double)v[a].Local.y - v[c].Local.y) <=
                         std::fabs((double)v[b].Local.y - v[d].Local.y);
        int first[3] = {a, b, c}, second[3] = {c, d, a}; // along a - c
        int third[3] = {d, a, b}, fourth[3] = {b, c, d}; // along b - d
        bool ok = WT_MakePolygon(Terrain, &split[made], acShorter ? first : third, 3, cell.Texture);
        made += ok;
        ok = ok &&
             WT_MakePolygon(Terrain, &split[made], acShorter ? second : fourth, 3, cell.Texture);
        made += ok;
        if (!ok) {
            for (int k = 0; k < made; k++) std::free(split[k].Vertex);
            std::free(split);
            return 0;
        }
    }
    for (int p = 0; p < cells; p++) std::free(Terrain->Polygon[p].Vertex);
    std::free(Terrain->Polygon);
    Terrain->Polygon = split;
    Terrain->PolygonCount = 2 * cells;
    return 1;
}
