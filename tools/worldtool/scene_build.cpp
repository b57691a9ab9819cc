// scene_build.cpp: a scene's world, made by the engine's own builders: the
// height-map terrain builder for terrains, the cube builder for cubes, then
// each object's transform and textures as the scene gives them.
#include "tools/worldtool/scene.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "math/maths3d.h"
#include "world/altitude.h"

namespace {

// Mean height and slope (in degrees: the height range of the four corners
// over the grid spacing) of a terrain cell.
struct WtCell_t {
    double Height, Slope;
};

WtCell_t WT_MeasureCell(const Object_t *Terrain, const Polygon_t *Cell, int Spacing) {
    double sum = 0, low = 0, high = 0;
    for (int c = 0; c < 4; c++) {
        double h = Terrain->Vertex[Cell->Vertex[c]].Local.y;
        sum += h;
        low = c ? std::min(low, h) : h;
        high = c ? std::max(high, h) : h;
    }
    const double degrees = 180.0 / 3.14159265358979323846;
    return {sum / 4, std::atan((high - low) / Spacing) * degrees};
}

bool WT_Matches(const WtPaint_t &Rule, WtCell_t Cell, int x, int y) {
    if (Rule.ByHeight && (Cell.Height < Rule.HeightLow || Cell.Height > Rule.HeightHigh))
        return false;
    if (Rule.BySlope && (Cell.Slope < Rule.SlopeLow || Cell.Slope > Rule.SlopeHigh)) return false;
    if (Rule.ByCells && (x < Rule.CellX0 || x > Rule.CellX1 || y < Rule.CellY0 || y > Rule.CellY1))
        return false;
    return true;
}

// The terrain from its text map or its picture, painted, then split when
// asked (each triangle keeps its cell's paint).
int WT_BuildTerrain(const WtObject_t &Scene, Object_t *Object, std::string &Error) {
    errno = 0;
    std::vector<float> heights;
    if (Scene.Picture ? !WT_PictureHeights(Scene, heights, Error)
                      : !WT_TextHeights(Scene, heights, Error))
        return 0;
    if (!ALT_BuildHeights(heights.data(), Object, Scene.PointsX, Scene.PointsY, Scene.Spacing)) {
        const char *why = errno ? std::strerror(errno) : "cannot read the height map";
        Error = Scene.Map + ": " + why;
        return 0;
    }
    WT_PaintTerrain(&Scene, Object);
    if (Scene.Split && !WT_SplitCells(Object)) {
        Error = Scene.Map + ": " + std::strerror(ENOMEM);
        W3D_FreeObject(Object);
        return 0;
    }
    return 1;
}

// The cube builder's faces: polygon 0 lies at y = -10 (the top, as the
// world's up is -y), polygon 2 at y = +10, the others around.
int WT_BuildCube(const WtObject_t &Scene, World_t *World, int Index, std::string &Error) {
    if (!W3D_AddCube(World, Index, Scene.Texture)) {
        Error = "not enough memory for the cube";
        return 0;
    }
    Polygon_t *face = World->Object[Index].Polygon;
    const int sides[] = {1, 3, 4, 5};
    if (Scene.Face[WT_TOP] >= 0) face[0].Texture = Scene.Face[WT_TOP];
    if (Scene.Face[WT_BOTTOM] >= 0) face[2].Texture = Scene.Face[WT_BOTTOM];
    if (Scene.Face[WT_SIDES] >= 0)
        for (int p : sides) face[p].Texture = Scene.Face[WT_SIDES];
    if (Scene.Hide) WT_HideFaces(&World->Object[Index], Scene.Hide);
    return 1;
}

// Every vertex of the placed object, as the world update will put it, must
// lie within the coordinates a world keeps to (W3D_MAX_COORDINATE): beyond
// them the renderer's numbers and the camera's start are out of range, and
// a float may even have become infinite.
int WT_CheckPlacement(const Object_t *Object, std::string &Error) {
    Matrix_t matrix;
    W3D_ObjectMatrix(Object, matrix);
    for (int v = 0; v < Object->VertexCount; v++) {
        _3D p;
        VEC_MultMatrix(Object->Vertex[v].Local, matrix, p);
        const float c[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; i++)
            if (!(std::fabs(c[i]) <= W3D_MAX_COORDINATE)) {
                std::string limit = std::to_string((long)W3D_MAX_COORDINATE);
                Error = std::string("a vertex lands at ") + "xyz"[i] + " = " + WT_FloatText(c[i]) +
                        ", outside the coordinates -" + limit + " to " + limit + " of a world";
                return 0;
            }
    }
    return 1;
}

// The world's totals with the object built, against the limits a scene
// reader checks before building (a model's counts are known only now).
int WT_CheckSize(const Object_t *Object, long long *Vertices, long long *Polygons,
                 std::string &Error) {
    *Vertices += Object->VertexCount;
    *Polygons += Object->PolygonCount;
    if (*Vertices > WT_MAX_VERTICES)
        Error = "more than " + std::to_string(WT_MAX_VERTICES) + " vertices, the most a world " +
                "may hold";
    else if (*Polygons > WT_MAX_POLYGONS)
        Error = "more than " + std::to_string(WT_MAX_POLYGONS) + " polygons, the most a world " +
                "may hold";
    else
        return 1;
    return 0;
}

} // namespace

void WT_PaintTerrain(const WtObject_t *Scene, Object_t *Terrain) {
    int columns = Scene->PointsX - 1;
    for (int p = 0; p < Terrain->PolygonCount; p++) {
        Polygon_t *cell = &Terrain->Polygon[p];
        WtCell_t measure = WT_MeasureCell(Terrain, cell, Scene->Spacing);
        for (const WtPaint_t &rule : Scene->Paint)
            if (WT_Matches(rule, measure, p % columns, p / columns)) {
                cell->Texture = rule.Texture;
                break;
            }
    }
}

int WT_BuildWorld(const WtScene_t *Scene, World_t *World, std::string &Error) {
    M3D_Init(); // the placement check turns the objects
    int count = (int)Scene->Objects.size();
    if (!W3D_Init(World, count)) {
        Error = Scene->FileName + ": not enough memory for " + std::to_string(count) + " objects";
        W3D_Free(World);
        World->Count = 0, World->Object = nullptr;
        return 0;
    }
    long long vertices = 0, polygons = 0;
    for (int i = 0; i < count; i++) {
        const WtObject_t &scene = Scene->Objects[i];
        bool built = scene.Kind == WT_TERRAIN ? WT_BuildTerrain(scene, &World->Object[i], Error)
                     : scene.Kind == WT_CUBE  ? WT_BuildCube(scene, World, i, Error)
                     : scene.Kind == WT_MODEL ? WT_BuildModel(scene, &World->Object[i], Error)
                                              : WT_BuildShape(scene, &World->Object[i]);
        if (!built && scene.Kind == WT_SHAPE) Error = "not enough memory for the shape";
        Object_t *object = &World->Object[i];
        if (built) {
            // The builders leave World and Aligned unset and the file keeps
            // them as they stand: zeros, so that a scene always saves the
            // same bytes (the loader and the update recompute both).
            for (int v = 0; v < object->VertexCount; v++)
                object->Vertex[v].World = object->Vertex[v].Aligned = {0, 0, 0};
            object->Scaling = scene.Scaling;
            object->Angle = scene.Angle;
            object->Position = scene.Position;
        }
        if (!built || !WT_CheckPlacement(object, Error) ||
            !WT_CheckSize(object, &vertices, &polygons, Error)) {
            Error = Scene->FileName + ":" + std::to_string(scene.Line) + ": " + Error;
            World->Count = built ? i + 1 : i; // the objects built so far
            W3D_Free(World);
            World->Count = 0, World->Object = nullptr;
            return 0;
        }
    }
    return 1;
}
