// scene.h: the world builder's text scenes: reading one, building its world,
// describing a world file.
//
// A scene is a text file of one statement a line (README.md, "Worlds of
// your own", gives the grammar): terrains from height maps with rules that
// paint their cells, and textured cubes. Reading checks every line and
// refuses the first fault as "FILE:LINE: message"; building then makes the
// world with the engine's own builders (ALT_LoadASCII, W3D_AddCube).
#pragma once

#include <string>
#include <vector>

#include "world/world3d.h"

// The most a scene may make, in a world of at most WT_MAX_OBJECTS objects,
// WT_MAX_VERTICES vertices and WT_MAX_POLYGONS polygons (about 375 MB of
// memory and a 120 MB world file at the limits), and how much text it may
// take: lines of at most WT_MAX_LINE bytes, at most WT_MAX_LINES of them.
// A scene beyond them is refused at the line that passes them.
const int WT_MAX_OBJECTS = 65536;
const int WT_MAX_VERTICES = 2097152;
const int WT_MAX_POLYGONS = 2097152;
const int WT_MAX_LINE = 4096;
const int WT_MAX_LINES = 1048576;

// A rule that paints terrain cells: a cell takes Texture when every
// condition given holds. Heights and slopes are of the cell's four corners
// in the height map's units, before the object's transform.
struct WtPaint_t {
    int Texture;
    bool ByHeight;                      // the mean height of the corners lies in
    float HeightLow, HeightHigh;        // HeightLow to HeightHigh, both included
    bool BySlope;                       // the slope, in degrees, lies in
    float SlopeLow, SlopeHigh;          // SlopeLow to SlopeHigh, both included
    bool ByCells;                       // the cell (column x, row y of the grid)
    int CellX0, CellY0, CellX1, CellY1; // lies in these, both included
};

enum WtKind_t { WT_TERRAIN, WT_CUBE, WT_SHAPE, WT_MODEL };

// A model's material and the tile its faces take; Line is its scene line.
struct WtMaterial_t {
    std::string Name;
    int Texture, Line;
};

// Faces of a solid whose texture a scene may set apart from the solid's
// own: those turned up (toward -y), down, and the upright ones.
enum WtFace_t { WT_TOP, WT_BOTTOM, WT_SIDES, WT_FACES };

// Faces that `hide` leaves out, as bits: by their role as above, or by the
// direction they face squarely in the object's own frame (north +z, south
// -z, east +x, west -x).
enum {
    WT_HIDE_TOP = 1,
    WT_HIDE_BOTTOM = 2,
    WT_HIDE_SIDES = 4,
    WT_HIDE_NORTH = 8,
    WT_HIDE_SOUTH = 16,
    WT_HIDE_EAST = 32,
    WT_HIDE_WEST = 64
};

struct WtVec3_t {
    double x, y, z;
};

// A solid or a plate in its own frame: corners, and faces as corner lists
// in the engine's front order ((c1 - c0) x (c2 - c1) toward the viewer).
struct WtShape_t {
    std::vector<_3D> Corners;
    std::vector<std::vector<int>> Faces;
};

// One object of the scene, in the order of the lines.
struct WtObject_t {
    WtKind_t Kind;
    int Line; // the scene line that made it
    _3D Position, Scaling, Angle;
    // Terrain: the height map (as the scene names it, and the path to open;
    // for a model, its OBJ file)
    // and its grid, then the painting rules in the order given. A height
    // picture (Picture) gives its grid and its heights from black at
    // HeightLow to white at HeightHigh; Split cuts every cell into two flat
    // triangles.
    std::string Map, MapPath;
    int PointsX, PointsY, Spacing;
    bool Picture, Split;
    float HeightLow, HeightHigh;
    std::vector<WtPaint_t> Paint;
    // Cube and shapes: the texture of every face, and of the faces set apart
    // (-1: the solid's own), the faces left out (WT_HIDE_ bits), and the
    // shape's geometry (not for a cube, which the engine's builder makes).
    int Texture;
    int Face[WT_FACES];
    int Hide;
    WtShape_t Shape;
    // Model: the tiles of its materials (others take Texture).
    std::vector<WtMaterial_t> Materials;
};

struct WtScene_t {
    std::string FileName;
    std::vector<WtObject_t> Objects;
};

// Reads the scene FileName. Returns 1, or 0 with Error set to one line
// "FILE:LINE: message" (or "FILE: message" when the file cannot be read).
int WT_ReadScene(const char *FileName, WtScene_t *Scene, std::string &Error);

// The words of a line of text up to a "#" comment, blanks (spaces, tabs,
// carriage returns) between them; the words of a scene line, and of an OBJ
// line.
std::vector<std::string> WT_SplitWords(const std::string &Text);

// The whole word as a finite number, rounded to float; a leading "+" is
// allowed. Locale-free.
bool WT_ParseFloat(const std::string &Word, float *Value);

// A terrain's grid: 2 to WT_MAX_POINTS points a side.
const int WT_MAX_POINTS = 1024;

// The size of the grey PNG Path as a height picture (8 or 16 bits a
// sample, 2 to WT_MAX_POINTS pixels a side). Returns 1, or 0 with Error
// naming the file and the fault.
int WT_PictureSize(const std::string &Path, int *Width, int *Height, std::string &Error);

// The heights of a terrain's text height map, read strictly: NX * NY whole
// numbers, one space or one line feed apart, at most one of them behind
// the last; Heights[x * NY + y] in the order of the file. Returns 1, or 0
// with Error "MAP:LINE:COLUMN: height K of N (points NX NY): fault" (or
// "MAP: cause" when the file cannot be read).
int WT_TextHeights(const WtObject_t &Scene, std::vector<float> &Heights, std::string &Error);

// The heights of the terrain's picture, Heights[x * PointsY + y] for the
// pixel in column x, row y, black at HeightLow and white at HeightHigh,
// linearly. Returns 1, or 0 with Error set.
int WT_PictureHeights(const WtObject_t &Scene, std::vector<float> &Heights, std::string &Error);

// Every four-cornered cell of a terrain built by the height-map builder
// cut into two flat triangles of its texture. Returns 0 when memory runs
// out, the terrain then as it was.
int WT_SplitCells(Object_t *Terrain);

// Builds the scene's world into World (fresh, not initialised): one object
// per scene object, every object marked for update. Returns 1, or 0 with
// Error set to one line naming the scene line and the fault (a height map
// that cannot be read); World then holds nothing.
int WT_BuildWorld(const WtScene_t *Scene, World_t *World, std::string &Error);

// The painting rules of Object applied to a terrain built from its map:
// each cell takes the texture of the first rule it matches; a cell that
// matches none keeps the builder's texture 1.
void WT_PaintTerrain(const WtObject_t *Scene, Object_t *Terrain);

// What a world holds, as text: for every object its vertex and polygon
// counts, its transform, its bounding box in the world (after an update)
// and the textures of its polygons with how many use each. Every number of
// the transform is written in the fewest digits that read back as the same
// float. FileName and Bytes head the text.
std::string WT_DescribeWorld(const char *FileName, long Bytes, World_t *World);

// The shortest decimal text that reads back as the float f.
std::string WT_FloatText(float f);

// Shapes, each within the cube's box of -10 to 10 about its origin: a wedge
// along x (a gable, its ridge over the middle, or a ramp rising north), a
// pyramid on a square floor, an upright prism of 3 to 20 sides.
WtShape_t WT_WedgeShape(bool Ramp);
// The engine's cube (its corners and faces), for a cube line with upright:
// built as a shape, so that its faces start where their tiles stand upright.
WtShape_t WT_CubeShape();
WtShape_t WT_PyramidShape();
WtShape_t WT_PrismShape(int Sides);

// One flat convex polygon of the points in order, facing the side from
// which they run counter-clockwise. Returns "" or what is wrong with them
// (on one line, not in one plane, not convex).
std::string WT_PlateShape(const std::vector<_3D> &Points, WtShape_t *Shape);

// The object of a shape line (unset slot): its faces less the hidden ones,
// each started where its tile lies square (WT_FaceStart), textured by its
// role; identity transform. Returns 0 when memory runs out, nothing held.
int WT_BuildShape(const WtObject_t &Scene, Object_t *Object);

// Leaves out an object's faces that Hide names (WT_HIDE_ bits); returns
// how many remain.
int WT_HideFaces(Object_t *Object, int Hide);

// Vector arithmetic in double for the shapes and models.
WtVec3_t WT_Sub(const _3D &a, const _3D &b);
WtVec3_t WT_Cross(WtVec3_t a, WtVec3_t b);
double WT_Dot(WtVec3_t a, WtVec3_t b);

// The normal of a polygon's corners in order, as long as twice its area,
// pointing to the side from which they run counter-clockwise.
WtVec3_t WT_Normal(const std::vector<_3D> &P);

// The corner at which a polygon of corners P should start: its first three
// never on one line, the second the squarest corner (the tile's corner),
// the rows running down a wall.
int WT_FaceStart(const std::vector<_3D> &P);

// The model of a model line from its OBJ file (unset slot): the OBJ's
// triangles, coplanar neighbours of one material merged into convex
// polygons of up to 20 corners, in the model's winding, each started where
// its texture points put the tile's corner; each material's tile from the
// line's material lines, Texture for the others. Returns 1, or 0 with Error
// set ("OBJ:LINE: message" for a fault of a line of the OBJ).
int WT_BuildModel(const WtObject_t &Scene, Object_t *Object, std::string &Error);
