// altitude_fuzz.cpp: libFuzzer target of the height-map terrain builder.
//
// Input: SIZEX and SIZEY as signed bytes (mod 50, so sizes below 1 occur),
// SIZEC as a 32-bit little-endian int, then the bytes of the height-map
// file. The built object must hold exactly the grid that a plain in-memory
// reading of the field rules gives; a refused build must leave the object
// as it was; nothing may leak.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_seeds.h"
#include "math/maths3d.h"
#include "world/altitude.h"

static std::string ScratchPath;

static void RemoveScratch() {
    std::remove(ScratchPath.c_str());
}

// The field rules read straight from memory, with the same 32-bit wrap.
static std::vector<int32_t> ReferenceHeights(const uint8_t *text, size_t size, int count) {
    std::vector<int32_t> out;
    size_t pos = 0;
    for (int k = 0; k < count; k++) {
        uint32_t value = 0, sign = 1;
        int c = pos < size ? text[pos++] : -1;
        if (c == '-') {
            sign = (uint32_t)-1;
            c = pos < size ? text[pos++] : -1;
        }
        while (c >= '0' && c <= '9') {
            value = value * 10 + (uint32_t)(c - '0');
            c = pos < size ? text[pos++] : -1;
        }
        out.push_back((int32_t)(value * sign));
    }
    return out;
}

static std::string Header(int sx, int sy, int32_t sc) {
    std::string h;
    h += (char)(int8_t)sx;
    h += (char)(int8_t)sy;
    for (int i = 0; i < 4; i++) h += (char)(uint8_t)((uint32_t)sc >> (8 * i));
    return h;
}

static void WriteSeeds(const char *folder) {
    FUZZ_WriteSeed(folder, "grid2x2", Header(2, 2, 10) + "1 2 3 4");
    FUZZ_WriteSeed(folder, "crlf", Header(2, 2, 10) + "1 2\r\n3 4\r\n");
    FUZZ_WriteSeed(folder, "signs", Header(3, 3, 7) + "-12 - +7 12-5 --3 9,8");
    FUZZ_WriteSeed(folder, "overlong", Header(2, 3, 50) + "99999999999 -2147483649 4294967297");
    FUZZ_WriteSeed(folder, "empty5x5", Header(5, 5, 1));
    FUZZ_WriteSeed(folder, "row", Header(1, 6, 3) + "5 4 3 2 1 0");
    FUZZ_WriteSeed(folder, "hugecell", Header(3, 2, 2147483647) + "1 1 1 1 1 1");
    FUZZ_WriteSeed(folder, "badsize", Header(0, -3, 50) + "1 2 3");
    std::string hills;
    for (int x = 0; x < 33; x++) {
        for (int y = 0; y < 33; y++)
            hills += std::to_string((int)(80 * std::sin(x / 5.0) * std::cos(y / 4.0))) + " ";
        hills += "\r\n";
    }
    FUZZ_WriteSeed(folder, "hills33", Header(33, 33, 50) + hills);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    if (const char *folder = FUZZ_SeedFolder(*argc, *argv)) {
        WriteSeeds(folder);
        std::exit(0);
    }
    M3D_Init();
    ScratchPath = FUZZ_NewScratch("altitude_fuzz");
    std::atexit(RemoveScratch);
    return 0;
}

static void Check(bool ok) {
    if (!ok) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 6) return 0;
    int sx = (int8_t)data[0] % 50, sy = (int8_t)data[1] % 50;
    int32_t sc = (int32_t)((uint32_t)data[2] | (uint32_t)data[3] << 8 | (uint32_t)data[4] << 16 |
                           (uint32_t)data[5] << 24);
    const uint8_t *text = data + 6;
    size_t length = size - 6;
    FUZZ_WriteFile(ScratchPath, text, length);

    Object_t obj, before;
    std::memset(&obj, 0xA5, sizeof obj);
    std::memcpy(&before, &obj, sizeof obj);
    uint16_t built = ALT_LoadASCII(ScratchPath.c_str(), &obj, sx, sy, sc);
    if (sx < 1 || sy < 1) {
        Check(built == 0 && std::memcmp(&obj, &before, sizeof obj) == 0);
        return 0;
    }
    Check(built == 1);
    Check(obj.VertexCount == sx * sy && obj.PolygonCount == (sx - 1) * (sy - 1));
    Check(obj.NeedUpdate == 1 && obj.Scaling.x == 1 && obj.Angle.y == 0 && obj.Position.z == 0);
    std::vector<int32_t> heights = ReferenceHeights(text, length, sx * sy);
    for (int x = 0; x < sx; x++)
        for (int y = 0; y < sy; y++)
            Check(obj.Vertex[x + y * sx].Local.y == (float)heights[x * sy + y]);
    for (int p = 0; p < obj.PolygonCount; p++) {
        const Polygon_t &poly = obj.Polygon[p];
        Check(poly.Count == 4 && poly.Texture == 1);
        int a = p % (sx - 1) + p / (sx - 1) * sx, b = a + sx;
        Check(poly.Vertex[0] == a && poly.Vertex[1] == b && poly.Vertex[2] == b + 1 &&
              poly.Vertex[3] == a + 1);
        Check(std::memcmp(&poly.P.Local, &obj.Vertex[b].Local, sizeof(_3D)) == 0);
    }

    // The update's float-to-int conversions stay defined for any angle.
    obj.Angle = {(float)sc * 0.37f, (float)heights[0], -(float)sc};
    W3D_UpdateObject(&obj);
    World_t world = {1, (Object_t *)std::malloc(sizeof(Object_t))};
    world.Object[0] = obj;
    W3D_Free(&world);
    return 0;
}
