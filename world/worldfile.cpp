// worldfile.cpp: saving a world to its binary file and loading it back.
//
// The file, little-endian with no header: the object count, then for each
// object its Scaling, Angle and Position (the angle before the position),
// vertex and polygon counts, 36-byte vertex records (Local, World, Aligned)
// and polygon blocks (corner count, corners, the texture's low 8 bits).
// Every field is written and read on its own, never as a memory image.
#include "world/world3d.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "render/mapping.h"

// Smallest sizes of the blocks: an object with no vertex or polygon, one
// vertex record, a polygon of three corners.
static const size_t ObjectHeaderSize = 44;
static const size_t VertexSize = 36;
static const size_t MinPolygonSize = 17;

// ---------------------------------------------------------------------------
// Saving

static void W3D_PutU32(std::vector<unsigned char> &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((unsigned char)(v >> (8 * i)));
}

static void W3D_PutFloat(std::vector<unsigned char> &out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    W3D_PutU32(out, bits);
}

static void W3D_Put3D(std::vector<unsigned char> &out, const _3D &v) {
    W3D_PutFloat(out, v.x);
    W3D_PutFloat(out, v.y);
    W3D_PutFloat(out, v.z);
}

static void W3D_PutObject(std::vector<unsigned char> &out, const Object_t &object) {
    W3D_Put3D(out, object.Scaling);
    W3D_Put3D(out, object.Angle);
    W3D_Put3D(out, object.Position);
    W3D_PutU32(out, (uint32_t)object.VertexCount);
    W3D_PutU32(out, (uint32_t)object.PolygonCount);
    for (int v = 0; v < object.VertexCount; v++) {
        W3D_Put3D(out, object.Vertex[v].Local);
        W3D_Put3D(out, object.Vertex[v].World);
        W3D_Put3D(out, object.Vertex[v].Aligned);
    }
    for (int p = 0; p < object.PolygonCount; p++) {
        const Polygon_t &poly = object.Polygon[p];
        W3D_PutU32(out, (uint32_t)poly.Count);
        for (int c = 0; c < poly.Count; c++) W3D_PutU32(out, (uint32_t)poly.Vertex[c]);
        out.push_back((unsigned char)((unsigned)poly.Texture & 0xFF));
    }
}

// Creates a new file in FileName's folder that no one else holds, with a
// short name of its own so that any name that fits the folder works; mode
// 0666 is narrowed by the umask, as a plain fopen would do.
static int W3D_CreateTemp(const char *FileName, std::string &temp) {
    static unsigned serial = 0;
    std::string name = FileName;
    size_t slash = name.rfind('/');
    std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; attempt++) {
        temp =
            folder + ".w3dsave." + std::to_string((long)getpid()) + "." + std::to_string(serial++);
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

static bool W3D_WriteAll(int fd, const std::vector<unsigned char> &data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

uint16_t W3D_Save(const char *FileName, World_t *World) {
    std::vector<unsigned char> out;
    W3D_PutU32(out, (uint32_t)World->Count);
    for (int i = 0; i < World->Count; i++) W3D_PutObject(out, World->Object[i]);

    std::string temp;
    int fd = W3D_CreateTemp(FileName, temp);
    if (fd < 0) return 0;
    bool ok = W3D_WriteAll(fd, out) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), FileName) == 0;
    if (!ok) unlink(temp.c_str());
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Loading

// Why the last W3D_Load refused its file: the fault as the check that found
// it words it, then the file's name in front of it.
static char W3dErrorText[256];

// Records the fault and returns false, so a check can end with it.
static bool W3D_Refuse(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(W3dErrorText, sizeof W3dErrorText, format, args);
    va_end(args);
    return false;
}

// A read position in the file's bytes.
struct FileCursor_t {
    const unsigned char *Data;
    size_t Size;
    size_t Pos;
};

static size_t W3D_Left(const FileCursor_t *in) {
    return in->Size - in->Pos;
}

static bool W3D_GetU32(FileCursor_t *in, uint32_t *v) {
    if (W3D_Left(in) < 4) return false;
    const unsigned char *b = in->Data + in->Pos;
    *v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    in->Pos += 4;
    return true;
}

static bool W3D_GetInt(FileCursor_t *in, int *v) {
    uint32_t u;
    if (!W3D_GetU32(in, &u)) return false;
    *v = (int)(int32_t)u;
    return true;
}

static bool W3D_Get3D(FileCursor_t *in, _3D *v) {
    uint32_t bits[3];
    for (int i = 0; i < 3; i++)
        if (!W3D_GetU32(in, &bits[i])) return false;
    std::memcpy(&v->x, &bits[0], 4);
    std::memcpy(&v->y, &bits[1], 4);
    std::memcpy(&v->z, &bits[2], 4);
    return true;
}

// A count read from the file is refused when negative or when `count`
// blocks of at least `minSize` bytes each would not fit in what is left.
static bool W3D_GetCount(FileCursor_t *in, int *count, size_t minSize, const char *what) {
    if (!W3D_GetInt(in, count)) return W3D_Refuse("the file ends within the %s count", what);
    if (*count < 0) return W3D_Refuse("%s count %d is negative", what, *count);
    if ((size_t)*count > W3D_Left(in) / minSize)
        return W3D_Refuse("%s count %d does not fit in the %zu bytes left", what, *count,
                          W3D_Left(in));
    return true;
}

// Reads one polygon block; its corners must index the object's vertices.
static bool W3D_GetPolygon(FileCursor_t *in, Object_t *object, Polygon_t *poly) {
    int count;
    if (!W3D_GetInt(in, &count)) return W3D_Refuse("the file ends within the corner count");
    if (count < 3) return W3D_Refuse("%d corners, at least 3 needed", count);
    if (W3D_Left(in) < 4 * (size_t)count + 1) // corners and texture byte
        return W3D_Refuse("the file ends within the %d corners", count);
    poly->Vertex = (int *)std::malloc((size_t)count * sizeof(int));
    if (!poly->Vertex) return W3D_Refuse("not enough memory");
    poly->Count = count;
    for (int c = 0; c < count; c++) {
        W3D_GetInt(in, &poly->Vertex[c]);
        if (poly->Vertex[c] < 0 || poly->Vertex[c] >= object->VertexCount)
            return W3D_Refuse("corner %d is vertex %d, outside the object's %d vertices", c,
                              poly->Vertex[c], object->VertexCount);
    }
    poly->Texture = in->Data[in->Pos++];
    TEX_Setup(poly, object);
    return true;
}

// Reads one object block. Arrays are attached to the object as soon as they
// exist, with unread polygons zeroed, so W3D_Free can release a partial one.
static bool W3D_GetObject(FileCursor_t *in, Object_t *object) {
    int vertices, polygons;
    if (!W3D_Get3D(in, &object->Scaling) || !W3D_Get3D(in, &object->Angle) ||
        !W3D_Get3D(in, &object->Position))
        return W3D_Refuse("the file ends within the transform");
    if (!W3D_GetCount(in, &vertices, 1, "vertex") || !W3D_GetCount(in, &polygons, 1, "polygon"))
        return false;
    if ((size_t)vertices > W3D_Left(in) / VertexSize)
        return W3D_Refuse("%d vertices do not fit in the %zu bytes left", vertices, W3D_Left(in));
    if ((size_t)polygons > (W3D_Left(in) - vertices * VertexSize) / MinPolygonSize)
        return W3D_Refuse("%d polygons do not fit in the %zu bytes behind the vertices", polygons,
                          W3D_Left(in) - vertices * VertexSize);
    object->Vertex = (Vertex_t *)std::malloc((size_t)vertices * sizeof(Vertex_t));
    object->Polygon = (Polygon_t *)std::calloc((size_t)polygons, sizeof(Polygon_t));
    if ((!object->Vertex && vertices) || (!object->Polygon && polygons))
        return W3D_Refuse("not enough memory");
    object->VertexCount = vertices;
    object->PolygonCount = polygons;
    for (int v = 0; v < vertices; v++) {
        Vertex_t &vertex = object->Vertex[v];
        W3D_Get3D(in, &vertex.Local);
        W3D_Get3D(in, &vertex.World);
        W3D_Get3D(in, &vertex.Aligned);
    }
    for (int p = 0; p < polygons; p++)
        if (!W3D_GetPolygon(in, object, &object->Polygon[p])) {
            std::string fault = W3dErrorText;
            return W3D_Refuse("polygon %d: %s", p, fault.c_str());
        }
    object->NeedUpdate = 1;
    return true;
}

static bool W3D_ReadFile(const char *FileName, std::vector<unsigned char> &data) {
    FILE *f = std::fopen(FileName, "rb");
    if (!f) return W3D_Refuse("%s", std::strerror(errno));
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    return error ? W3D_Refuse("%s", std::strerror(error)) : true;
}

// Puts the file's name in front of the fault that was recorded.
static uint16_t W3D_LoadFailed(const char *FileName) {
    std::string fault = W3dErrorText;
    std::snprintf(W3dErrorText, sizeof W3dErrorText, "%s: %s", FileName, fault.c_str());
    return 0;
}

// The whole file is read and checked into a world of its own; World is
// overwritten only when every object has loaded. Bytes behind the last
// object are ignored.
uint16_t W3D_Load(const char *FileName, World_t *World) {
    W3dErrorText[0] = '\0';
    std::vector<unsigned char> data;
    if (!W3D_ReadFile(FileName, data)) return W3D_LoadFailed(FileName);
    FileCursor_t in = {data.data(), data.size(), 0};
    int count;
    if (!W3D_GetCount(&in, &count, ObjectHeaderSize, "object")) return W3D_LoadFailed(FileName);
    World_t loaded;
    loaded.Count = count;
    loaded.Object = (Object_t *)std::calloc((size_t)count, sizeof(Object_t));
    if (!loaded.Object && count) {
        W3D_Refuse("not enough memory");
        return W3D_LoadFailed(FileName);
    }
    for (int i = 0; i < count; i++)
        if (!W3D_GetObject(&in, &loaded.Object[i])) {
            W3D_Free(&loaded);
            std::string fault = W3dErrorText;
            W3D_Refuse("object %d: %s", i, fault.c_str());
            return W3D_LoadFailed(FileName);
        }
    *World = loaded;
    return 1;
}

const char *W3D_Error() {
    return W3dErrorText;
}
