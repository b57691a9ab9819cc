// flyworld.cpp: a world file as the flythrough's world.
#include "app/flyworld.h"

#include <algorithm>
#include <cmath>

#include "app/move.h"
#include "render/mapping.h"

// The first polygon whose texture has no tile, as "object O, polygon P:
// texture T has no tile ...", or "" when every texture has one. The engine
// start cuts TexturesNumber tiles, so this holds before it too.
static std::string FLYWORLD_MissingTile(const World_t *World) {
    for (int o = 0; o < World->Count; o++) {
        const Object_t &object = World->Object[o];
        for (int p = 0; p < object.PolygonCount; p++) {
            int t = object.Polygon[p].Texture;
            if (t >= 0 && t < TexturesNumber) continue;
            return "object " + std::to_string(o) + ", polygon " + std::to_string(p) + ": texture " +
                   std::to_string(t) + " has no tile (the texture set has " +
                   std::to_string(TexturesNumber) + ", 0 to " + std::to_string(TexturesNumber - 1) +
                   ")";
        }
    }
    return "";
}

uint16_t FLYWORLD_Load(const char *FileName, World_t *World, std::string &Error) {
    World_t loaded;
    if (!W3D_Load(FileName, &loaded)) {
        Error = W3D_Error();
        return 0;
    }
    std::string missing = FLYWORLD_MissingTile(&loaded);
    if (!missing.empty()) {
        W3D_Free(&loaded);
        Error = std::string(FileName) + ": " + missing;
        return 0;
    }
    *World = loaded;
    return 1;
}

void FLYWORLD_StartView(World_t *World, View_t *View) {
    W3D_Update(World);
    _3D low = {0, 0, 0}, high = {0, 0, 0};
    bool any = false;
    for (int o = 0; o < World->Count; o++) {
        _3D a, b;
        if (!W3D_Bounds(&World->Object[o], &a, &b)) continue;
        if (!any) low = a, high = b;
        low = {std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z)};
        high = {std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z)};
        any = true;
    }
    View->Position = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    View->Angle = {0, 0, 0};
    if (!any) return;
    double dx = high.x - low.x, dy = high.y - low.y, dz = high.z - low.z;
    double halfDiagonal = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
    // 16 steps below the horizon (the view tilts down as Angle.x falls), then
    // back along the line of sight: the eye looks at the centre.
    View->Angle.x = 256 - 16;
    MOVE_Forward(View, (float)(-2.5 * halfDiagonal));
}
