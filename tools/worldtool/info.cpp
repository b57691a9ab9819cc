// info.cpp: what a world holds, as text.
#include "tools/worldtool/scene.h"

#include <charconv>
#include <map>

#include "math/maths3d.h"

std::string WT_FloatText(float f) {
    char text[64];
    // to_chars writes no terminating zero, so the string's length comes from result.ptr; the
    // shortest form of a float, such as 0.1 or 1e+10, fits well within the 64 characters.
    auto result = std::to_chars(text, text + sizeof text, f);
    return std::string(text, result.ptr);
}

static std::string WT_PointText(const _3D &p) {
    return WT_FloatText(p.x) + " " + WT_FloatText(p.y) + " " + WT_FloatText(p.z);
}

static std::string WT_DescribeObject(int Index, const Object_t *Object) {
    std::string text = "object " + std::to_string(Index) + ": " +
                       std::to_string(Object->VertexCount) + " vertices, " +
                       std::to_string(Object->PolygonCount) + " polygons\n";
    text += "  scaling " + WT_PointText(Object->Scaling) + "\n";
    text += "  angle " + WT_PointText(Object->Angle) + "\n";
    text += "  position " + WT_PointText(Object->Position) + "\n";
    // Both corners are read only when W3D_Bounds reports success; otherwise the bounds line is
    // left out.
    _3D low, high;
    if (W3D_Bounds(Object, &low, &high))
        text += "  bounds " + WT_PointText(low) + " to " + WT_PointText(high) + "\n";
    // The map sorts by texture number and starts each new count at 0, so polygons with textures 4,
    // 1, 4 print as " 1:1 4:2"; an object without polygons leaves the bare word "textures".
    std::map<int, int> uses; // texture number: polygons
    for (int p = 0; p < Object->PolygonCount; p++) uses[Object->Polygon[p].Texture]++;
    text += "  textures";
    for (const auto &use : uses)
        text += " " + std::to_string(use.first) + ":" + std::to_string(use.second);
    return text + "\n";
}

// The bounds need World coordinates: the update computes them from the
// transform (the angle tables must be filled for it).
std::string WT_DescribeWorld(const char *FileName, long Bytes, World_t *World) {
    M3D_Init();
    W3D_Update(World);
    long vertices = 0, polygons = 0;
    for (int i = 0; i < World->Count; i++) {
        vertices += World->Object[i].VertexCount;
        polygons += World->Object[i].PolygonCount;
    }
    // Bytes is printed as the caller passed it, not measured from World; a world with no objects
    // yields this line alone.
    std::string text = std::string(FileName) + ": " + std::to_string(World->Count) + " objects, " +
                       std::to_string(vertices) + " vertices, " + std::to_string(polygons) +
                       " polygons, " + std::to_string(Bytes) + " bytes\n";
    for (int i = 0; i < World->Count; i++) text += WT_DescribeObject(i, &World->Object[i]);
    return text;
}
