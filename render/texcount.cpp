// texcount.cpp: the number of tiles the texture set is cut into, and the
// polygons of a world whose tile the set lacks. It sits apart from the
// texture set so that the world tools can check texture numbers against it
// without linking the texture loader and the display.
#include "render/mapping.h"

#include <set>

uint16_t TexturesNumber = 15;

std::string TEX_MissingTiles(const World_t *World, const bool Empty[TEX_SLOTS],
                             const char *SetName) {
    long polygons = 0;
    std::set<int> tiles;
    for (int o = 0; o < World->Count; o++)
        for (int p = 0; p < World->Object[o].PolygonCount; p++) {
            int t = World->Object[o].Polygon[p].Texture;
            if (t >= 0 && t < TexturesNumber && t < TEX_SLOTS && !Empty[t]) continue;
            polygons++;
            tiles.insert(t);
        }
    if (polygons == 0) return "";
    std::string text = std::to_string(polygons) +
                       (polygons == 1 ? " polygon uses a tile" : " polygons use tiles") + " that " +
                       SetName + " lacks:";
    for (int t : tiles) text += (t == *tiles.begin() ? " " : ", ") + std::to_string(t);
    return text;
}
