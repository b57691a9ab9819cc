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

// Whether every coordinate of p lies in the range a world and --view keep to.
static bool FLYWORLD_InRange(const _3D &p) {
    const double m = W3D_MAX_COORDINATE;
    return std::fabs(p.x) <= m && std::fabs(p.y) <= m && std::fabs(p.z) <= m;
}

// A coordinate pulled into that range; one that is not a number, to 0.
static float FLYWORLD_Clamp(float c) {
    if (std::isnan(c)) return 0;
    return (float)std::max(-W3D_MAX_COORDINATE, std::min(W3D_MAX_COORDINATE, (double)c));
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
    View->Position = {FLYWORLD_Clamp((low.x + high.x) / 2), FLYWORLD_Clamp((low.y + high.y) / 2),
                      FLYWORLD_Clamp((low.z + high.z) / 2)};
    View->Angle = {0, 0, 0};
    if (!any) return;
    double dx = high.x - low.x, dy = high.y - low.y, dz = high.z - low.z;
    double halfDiagonal = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
    // 16 steps below the horizon (the view tilts down as Angle.x falls), then
    // back along the line of sight: the eye looks at the centre.
    View->Angle.x = 256 - 16;
    // A world that reaches the edge of the range (or beyond it) is seen from
    // nearer, so that the start stays a view --view takes and a record of
    // the flight replays.
    float back = (float)(-2.5 * halfDiagonal);
    View_t start = *View;
    MOVE_Forward(&start, back);
    for (int i = 0; i < 64 && !FLYWORLD_InRange(start.Position); i++) {
        back /= 2;
        start = *View;
        MOVE_Forward(&start, back);
    }
    if (FLYWORLD_InRange(start.Position)) *View = start;
}
