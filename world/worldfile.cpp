// worldfile.cpp: saving a world to its binary file and loading it back.
//
// The file, little-endian with no header: the object count, then for each
// object its Scaling, Angle and Position (the angle before the position),
// vertex and polygon counts, 36-byte vertex records (Local, World, Aligned)
// and polygon blocks (corner count, corners, the texture's low 8 bits).
// Every field is written and read on its own, never as a memory image.
#include "world/world3d.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "world/anchor.h"
#include "world/replace.h"

// Smallest sizes of the blocks: an object with no vertex or polygon, one
// vertex record, a polygon of three corners.
static const size_t ObjectHeaderSize = 44;
static const size_t VertexSize = 36;
static const size_t MinPolygonSize = 17;

// ---------------------------------------------------------------------------
// Saving

// The bytes of a save on their way to the temporary file, through a buffer
// of fixed size: a save needs no memory that grows with the world.
struct FileWriter_t {
    Replace_t *File;
    bool Failed;
    size_t Used;
    unsigned char Buffer[65536];
};

static void W3D_Flush(FileWriter_t *out) {
    if (!out->Failed && !REPLACE_Write(out->File, out->Buffer, out->Used)) out->Failed = true;
    out->Used = 0;
}

static void W3D_PutByte(FileWriter_t *out, unsigned char b) {
    if (out->Used == sizeof out->Buffer) W3D_Flush(out);
    out->Buffer[out->Used++] = b;
}

static void W3D_PutU32(FileWriter_t *out, uint32_t v) {
    for (int i = 0; i < 4; i++) W3D_PutByte(out, (unsigned char)(v >> (8 * i)));
}

static void W3D_PutFloat(FileWriter_t *out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    W3D_PutU32(out, bits);
}

static void W3D_Put3D(FileWriter_t *out, const _3D &v) {
    W3D_PutFloat(out, v.x);
    W3D_PutFloat(out, v.y);
    W3D_PutFloat(out, v.z);
}

static void W3D_PutObject(FileWriter_t *out, const Object_t &object) {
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
        W3D_PutByte(out, (unsigned char)((unsigned)poly.Texture & 0xFF));
    }
}

static uint16_t W3D_SaveFailed(const char *FileName, const std::string &cause);

// The bytes go straight to the temporary; only the file names take memory
// from the allocator, and a save without even that fails with 0.
uint16_t W3D_Save(const char *FileName, World_t *World) {
    Replace_t file;
    try {
        if (!REPLACE_Open(FileName, &file)) return W3D_SaveFailed(FileName, file.Error);
        static FileWriter_t out; // 64 KB: kept off the stack
        out.File = &file;
        out.Failed = false;
        out.Used = 0;
        W3D_PutU32(&out, (uint32_t)World->Count);
        for (int i = 0; i < World->Count; i++) W3D_PutObject(&out, World->Object[i]);
        W3D_Flush(&out);
        if (out.Failed) {
            REPLACE_Abandon(&file);
            return W3D_SaveFailed(FileName, file.Error);
        }
        return REPLACE_Commit(&file) ? 1 : W3D_SaveFailed(FileName, file.Error);
    } catch (const std::bad_alloc &) {
        REPLACE_Abandon(&file);
        return W3D_SaveFailed(FileName, std::strerror(ENOMEM));
    }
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

// The world file being loaded, read through a buffer of its own. The bytes
// left are known for a regular file, and every count is checked against
// them before anything is allocated; for other files (a pipe, a device)
// they are not, and the arrays grow with the data that arrives instead.
struct FileReader_t {
    FILE *File;
    bool SizeKnown;
    uint64_t Size;     // of a regular file
    uint64_t Consumed; // bytes taken by the loader
    size_t Pos, End;   // the unread part of Buffer
    int Error;         // errno of a read error
    size_t HeadLength; // the file's first bytes, kept to tell its kind
    unsigned char Head[256];
    unsigned char Buffer[65536];
};

static const size_t Unknown = SIZE_MAX;

static size_t W3D_Left(const FileReader_t *in) {
    if (!in->SizeKnown) return Unknown;
    return in->Consumed < in->Size ? (size_t)(in->Size - in->Consumed) : 0;
}

static bool W3D_Fill(FileReader_t *in) {
    in->Pos = 0;
    in->End = std::fread(in->Buffer, 1, sizeof in->Buffer, in->File);
    if (in->End == 0 && std::ferror(in->File)) in->Error = errno ? errno : EIO;
    if (in->Consumed == 0 && in->HeadLength == 0) {
        in->HeadLength = std::min(in->End, sizeof in->Head);
        std::memcpy(in->Head, in->Buffer, in->HeadLength);
    }
    return in->End > 0;
}

static bool W3D_Take(FileReader_t *in, unsigned char *dest, size_t n) {
    while (n > 0) {
        if (in->Pos == in->End && !W3D_Fill(in)) return false;
        size_t part = std::min(n, in->End - in->Pos);
        std::memcpy(dest, in->Buffer + in->Pos, part);
        in->Pos += part;
        in->Consumed += part;
        dest += part;
        n -= part;
    }
    return true;
}

static bool W3D_GetU32(FileReader_t *in, uint32_t *v) {
    unsigned char b[4];
    if (!W3D_Take(in, b, 4)) return false;
    *v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    return true;
}

static bool W3D_GetInt(FileReader_t *in, int *v) {
    uint32_t u;
    if (!W3D_GetU32(in, &u)) return false;
    *v = (int)(int32_t)u;
    return true;
}

static bool W3D_Get3D(FileReader_t *in, _3D *v) {
    uint32_t bits[3];
    for (int i = 0; i < 3; i++)
        if (!W3D_GetU32(in, &bits[i])) return false;
    std::memcpy(&v->x, &bits[0], 4);
    std::memcpy(&v->y, &bits[1], 4);
    std::memcpy(&v->z, &bits[2], 4);
    return true;
}

// Makes room for element `index` of an array that is to hold `count`
// elements of `size` bytes: all of them at once when the file's size
// vouches for them, otherwise doubling as the elements arrive.
static bool W3D_Room(const FileReader_t *in, void **array, int *capacity, int index, int count,
                     size_t size) {
    if (index < *capacity) return true;
    long long want = in->SizeKnown ? count : std::min(count, std::max(1024, 2 * *capacity));
    void *grown = std::realloc(*array, (size_t)want * size);
    if (!grown) return W3D_Refuse("not enough memory");
    *array = grown;
    *capacity = (int)want;
    return true;
}

// A count read from the file is refused when negative or when `count`
// blocks of at least `minSize` bytes each would not fit in what is left.
static bool W3D_GetCount(FileReader_t *in, int *count, size_t minSize, const char *what) {
    if (!W3D_GetInt(in, count)) return W3D_Refuse("the file ends within the %s count", what);
    if (*count < 0) return W3D_Refuse("%s count %d is negative", what, *count);
    if ((size_t)*count > W3D_Left(in) / minSize)
        return W3D_Refuse("%s count %d does not fit in the %zu bytes left", what, *count,
                          W3D_Left(in));
    return true;
}

// Reads one polygon block; its corners must index the object's vertices.
static bool W3D_GetPolygon(FileReader_t *in, Object_t *object, Polygon_t *poly) {
    int count;
    if (!W3D_GetInt(in, &count)) return W3D_Refuse("the file ends within the corner count");
    if (count < 3) return W3D_Refuse("%d corners, at least 3 needed", count);
    if (W3D_Left(in) < 4 * (size_t)count + 1) // corners and texture byte
        return W3D_Refuse("the file ends within the %d corners", count);
    int capacity = 0;
    for (int c = 0; c < count; c++) {
        if (!W3D_Room(in, (void **)&poly->Vertex, &capacity, c, count, sizeof(int))) return false;
        if (!W3D_GetInt(in, &poly->Vertex[c]))
            return W3D_Refuse("the file ends within the %d corners", count);
        if (poly->Vertex[c] < 0 || poly->Vertex[c] >= object->VertexCount)
            return W3D_Refuse("corner %d is vertex %d, outside the object's %d vertices", c,
                              poly->Vertex[c], object->VertexCount);
    }
    poly->Count = count;
    unsigned char texture;
    if (!W3D_Take(in, &texture, 1)) return W3D_Refuse("the file ends within the texture");
    poly->Texture = texture;
    TEX_Setup(poly, object);
    return true;
}

// Reads one object block. Arrays are attached to the object as soon as they
// exist, and PolygonCount counts the polygons begun, so W3D_Free can release
// a partial one.
static bool W3D_GetObject(FileReader_t *in, Object_t *object) {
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
    int capacity = 0;
    for (int v = 0; v < vertices; v++) {
        if (!W3D_Room(in, (void **)&object->Vertex, &capacity, v, vertices, sizeof(Vertex_t)))
            return false;
        Vertex_t &vertex = object->Vertex[v];
        if (!W3D_Get3D(in, &vertex.Local) || !W3D_Get3D(in, &vertex.World) ||
            !W3D_Get3D(in, &vertex.Aligned))
            return W3D_Refuse("the file ends within vertex %d", v);
    }
    object->VertexCount = vertices;
    capacity = 0;
    for (int p = 0; p < polygons; p++) {
        if (!W3D_Room(in, (void **)&object->Polygon, &capacity, p, polygons, sizeof(Polygon_t)))
            return false;
        Polygon_t *poly = &object->Polygon[p];
        poly->Vertex = nullptr;
        object->PolygonCount = p + 1;
        if (!W3D_GetPolygon(in, object, poly)) {
            char fault[sizeof W3dErrorText];
            std::memcpy(fault, W3dErrorText, sizeof fault);
            return W3D_Refuse("polygon %d: %s", p, fault);
        }
    }
    object->NeedUpdate = 1;
    return true;
}

// Refuses bytes behind the last object: a file larger than its world.
static bool W3D_AtEnd(FileReader_t *in) {
    if (in->SizeKnown) {
        size_t left = W3D_Left(in);
        return left == 0 ||
               W3D_Refuse("%zu byte%s behind the last object", left, left == 1 ? "" : "s");
    }
    if (in->Pos < in->End || W3D_Fill(in)) return W3D_Refuse("more bytes behind the last object");
    return in->Error == 0;
}

static bool W3D_Open(const char *FileName, FileReader_t *in) {
    in->File = std::fopen(FileName, "rbe");
    if (!in->File) return W3D_Refuse("%s", std::strerror(errno));
    struct stat info;
    in->SizeKnown = fstat(fileno(in->File), &info) == 0 && S_ISREG(info.st_mode);
    in->Size = in->SizeKnown ? (uint64_t)info.st_size : 0;
    in->Consumed = 0;
    in->Pos = in->End = 0;
    in->Error = 0;
    in->HeadLength = 0;
    return true;
}

// Whether the file's first bytes are text (printable, blanks and line
// breaks; bytes of 128 and above as in UTF-8): no world file starts so,
// since its counts and transform hold zero bytes.
static bool W3D_StartsAsText(const FileReader_t *in) {
    for (size_t i = 0; i < in->HeadLength; i++) {
        unsigned char c = in->Head[i];
        if ((c < 0x20 && (c == 0 || !std::strchr("\t\n\v\f\r", c))) || c == 0x7F) return false;
    }
    return in->HeadLength > 0;
}

const char *W3D_PictureKind(const unsigned char *Head, size_t Length) {
    if (Length >= 8 && !std::memcmp(Head, "\x89PNG\r\n\x1a\n", 8)) return "a PNG picture";
    if (Length >= 128 && Head[0] == 0x0A && Head[1] <= 5 && Head[2] == 1 &&
        (Head[3] == 1 || Head[3] == 2 || Head[3] == 4 || Head[3] == 8))
        return "a PCX image";
    return nullptr;
}

uint16_t W3D_LooksLikeWorld(const unsigned char *Head, size_t Length, uint64_t FileSize) {
    auto word = [Head](size_t at) {
        return (uint32_t)Head[at] | (uint32_t)Head[at + 1] << 8 | (uint32_t)Head[at + 2] << 16 |
               (uint32_t)Head[at + 3] << 24;
    };
    if (Length < 4 || (int32_t)word(0) < 0) return 0;
    uint64_t count = word(0);
    if (count == 0) return FileSize == 4;
    if (Length < 4 + ObjectHeaderSize || 4 + count * ObjectHeaderSize > FileSize) return 0;
    for (size_t f = 0; f < 9; f++) {
        uint32_t bits = word(4 + 4 * f);
        float value;
        std::memcpy(&value, &bits, 4);
        if (!std::isfinite(value)) return 0;
    }
    int32_t vertices = (int32_t)word(40), polygons = (int32_t)word(44);
    if (vertices < 0 || polygons < 0) return 0;
    return 4 + ObjectHeaderSize + vertices * (uint64_t)VertexSize +
               polygons * (uint64_t)MinPolygonSize <=
           FileSize;
}

// Reads the world: objects are attached to it as they begin, so that
// W3D_Free can release a partial one.
static bool W3D_GetWorld(FileReader_t *in, World_t *loaded) {
    int count;
    if (!W3D_GetCount(in, &count, ObjectHeaderSize, "object")) return false;
    int capacity = 0;
    for (int i = 0; i < count; i++) {
        if (!W3D_Room(in, (void **)&loaded->Object, &capacity, i, count, sizeof(Object_t)))
            return false;
        std::memset(&loaded->Object[i], 0, sizeof(Object_t));
        loaded->Count = i + 1;
        if (!W3D_GetObject(in, &loaded->Object[i])) {
            char fault[sizeof W3dErrorText];
            std::memcpy(fault, W3dErrorText, sizeof fault);
            return W3D_Refuse("object %d: %s", i, fault);
        }
    }
    return W3D_AtEnd(in);
}

// "FILE: fault" as the error text. A name too long for it loses its middle
// ("...") rather than push the fault out of the line.
static void W3D_SetError(const char *FileName, const char *fault) {
    size_t room = sizeof W3dErrorText - 1, name = std::strlen(FileName);
    size_t faultLength = std::min(std::strlen(fault), room / 2);
    size_t keep = room - faultLength - 2; // ": "
    std::string shown = FileName;
    if (name > keep)
        shown = shown.substr(0, (keep - 3) / 2) + "..." + shown.substr(name - (keep - 3 + 1) / 2);
    std::snprintf(W3dErrorText, sizeof W3dErrorText, "%s: %.*s", shown.c_str(), (int)faultLength,
                  fault);
}

// Puts the file's name in front of the fault that was recorded.
static uint16_t W3D_LoadFailed(const char *FileName) {
    char fault[sizeof W3dErrorText];
    std::memcpy(fault, W3dErrorText, sizeof fault);
    W3D_SetError(FileName, fault);
    return 0;
}

static uint16_t W3D_SaveFailed(const char *FileName, const std::string &cause) {
    W3D_SetError(FileName, ("cannot write the world file: " + cause).c_str());
    return 0;
}

// The file is read and checked into a world of its own; World is
// overwritten only when every object has loaded and nothing follows the
// last one.
uint16_t W3D_Load(const char *FileName, World_t *World) {
    W3dErrorText[0] = '\0';
    static FileReader_t in; // 64 KB: kept off the stack
    if (!W3D_Open(FileName, &in)) return W3D_LoadFailed(FileName);
    World_t loaded = {0, nullptr};
    bool ok = W3D_GetWorld(&in, &loaded);
    if (in.Error) ok = W3D_Refuse("%s", std::strerror(in.Error));
    else if (!ok && W3D_StartsAsText(&in))
        W3D_Refuse("a text file, not a world file (worldtool build makes one from a scene)");
    else if (!ok && W3D_PictureKind(in.Head, in.HeadLength))
        W3D_Refuse("%s, not a world file", W3D_PictureKind(in.Head, in.HeadLength));
    std::fclose(in.File);
    if (!ok) {
        W3D_Free(&loaded);
        return W3D_LoadFailed(FileName);
    }
    *World = loaded;
    return 1;
}

const char *W3D_Error() {
    return W3dErrorText;
}
