// world3d.h: the world model: worlds, objects, polygons, vertices, the camera.
//
// A world owns its objects, an object its vertices and polygons, a polygon
// its corner indexes. Allocated arrays are not cleared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "math/defs3d.h"

// One point of an object in its three frames.
struct Vertex_t {
    _3D Local;   // object frame; set by a builder or the loader
    _3D World;   // world; written by the object update
    _3D Aligned; // camera frame; written by the renderer every frame
};

// One face: corner indexes into the owning object's vertices, its texture
// and its three texture reference points.
struct Polygon_t {
    int Count;   // number of corners
    int *Vertex; // Count corner indexes, in drawing order
    int Texture; // texture number in the texture set
    Vertex_t P, M, N;
};

struct Object_t {
    int VertexCount;
    int PolygonCount;
    Vertex_t *Vertex;
    Polygon_t *Polygon;
    _3D Scaling;
    _3D Position;
    _3D Angle;      // angle steps of 1/256 turn, held as floats
    int NeedUpdate; // non-zero while World must be recomputed
    // Which W3D_UpdateObject call last wrote World, numbered from 1 over the
    // program's run (0: none since W3D_InitObject). The fast renderer keeps
    // bounds of the object's polygons for as long as this stays the same, so
    // World and the polygons' corners change only through an update.
    uint64_t Placed;
};

struct World_t {
    int Count;
    Object_t *Object;
};

// The camera.
struct View_t {
    _3D Position;
    _3D Angle; // x pitch, y yaw, z roll, in angle steps
};

// The coordinates a world and its camera keep to, in world units: every
// vertex a world tool places and every camera start lies within
// -W3D_MAX_COORDINATE to W3D_MAX_COORDINATE on each axis. Far beyond any
// map, well inside the float's exact integers, so that a position prints
// and reads back as itself.
constexpr double W3D_MAX_COORDINATE = 1e6;

// Sets World->Count to NumObj and gives it a new array of NumObj unset
// objects, each to be filled by a builder or the loader. Returns 1, or 0
// when memory runs out: the world then holds no object (Count 0).
uint16_t W3D_Init(World_t *World, int NumObj);

// VertexCount and a new vertex array (cleared), then PolygonCount and a new
// polygon array (contents not set); transform and NeedUpdate left as they
// are, Placed 0. Returns 1, or 0 when memory runs out: the object then
// owns nothing (counts 0, no arrays).
uint16_t W3D_InitObject(Object_t *Object, int NumVertices, int NumPolygons);

// Count and a new index array of NumVertices corners, contents not set.
// Returns 1, or 0 when memory runs out: Count 0 and no array then.
uint16_t W3D_InitPolygon(Polygon_t *Polygon, int NumVertices);

// Stores the Num corner indexes that follow into Polygon->Vertex[0..Num-1];
// the index array must already hold Num entries. Count is not changed.
void W3D_SetVert(Polygon_t *Polygon, int Num, ...);

// The matrix that carries the object's Local coordinates into the world:
// scale, then rotate by the truncated angles, then move. Needs the angle
// tables (M3D_Init).
void W3D_ObjectMatrix(const Object_t *Object, Matrix_t Matrix);

// Recomputes the object's World coordinates (W3D_ObjectMatrix applied to
// Local), clears NeedUpdate and numbers Placed anew.
void W3D_UpdateObject(Object_t *Object);

// W3D_UpdateObject for every object whose NeedUpdate is set; called once
// per frame.
void W3D_Update(World_t *World);

// Releases the arrays one built object owns (its vertices, its polygons'
// corners, its polygons); the slot is unset after it.
void W3D_FreeObject(Object_t *Object);

// Releases every array the world owns; W3D_Init must run before it is used
// again.
void W3D_Free(World_t *World);

// The smallest box around the object's vertices in the world (their World
// coordinates, as the last update left them). Returns 1, or 0 for an object
// without vertices, leaving Min and Max as they were.
uint16_t W3D_Bounds(const Object_t *Object, _3D *Min, _3D *Max);

// Fills the unset slot World->Object[index] with a cube of edge 20 centred on
// its origin, every face outward and of texture Texture; NeedUpdate set,
// identity transform. Neither index nor Texture is checked. Returns 1, or 0
// when memory runs out: the slot then holds an empty object (no vertex, no
// polygon, nothing owned).
uint16_t W3D_AddCube(World_t *World, int index, int Texture);

// Writes World to FileName (little-endian, no header), streamed through a
// buffer of fixed size. The bytes go to a temporary file in the same folder
// that replaces FileName only once it is complete, so a failed save leaves
// the previous file as it was; a symbolic link is followed, the replaced
// file's mode, owner and group are kept, and its other hard links keep the
// old content (world/replace.h); a device or FIFO is written in place, and
// a file that the run reads is refused. Returns 1, or 0 on any failure,
// with W3D_Error giving "FILE: cannot write the world file: CAUSE".
uint16_t W3D_Save(const char *FileName, World_t *World);

// Fills World, which must hold no objects, from the world file FileName,
// every object marked for update and every polygon's texture anchored. The
// file is read as it goes: for a regular file every count is checked
// against the bytes left before its array is allocated; a pipe or device
// has its arrays grown with the data that arrives. Returns 1, or 0 when the
// file cannot be read or is malformed (ends early, a negative count, a
// count beyond the data, a polygon of fewer than three corners or with a
// corner outside its object, bytes behind the last object) or its arrays
// cannot be allocated; World is then unchanged and W3D_Error tells why (for
// a malformed file that starts as text: that it is a text file).
uint16_t W3D_Load(const char *FileName, World_t *World);

// Whether Length bytes, the start of a file of FileSize bytes, begin as a
// world file would: a count of objects that fits the file and, for a
// world with objects, a first object of finite transform whose counts fit
// it too. Tells a world file from text or other data; a file that passes
// may still be refused by W3D_Load.
uint16_t W3D_LooksLikeWorld(const unsigned char *Head, size_t Length, uint64_t FileSize);

// The kind of picture that Length bytes, the start of a file, begin as: "a
// PNG picture" (its signature), "a PCX image" (a PCX header of a known
// version, encoding and depth), or nullptr for neither.
const char *W3D_PictureKind(const unsigned char *Head, size_t Length);

// Why the last W3D_Load refused its file (or the last W3D_Save failed): one
// line naming the file and the fault (where in the file, what is wrong),
// without a newline. A long name is cut in its middle, never the fault.
const char *W3D_Error();
