// heightmap.cpp: a terrain's text height map, read strictly.
//
// The engine's reader takes any byte as the end of a number and a field
// without digits as 0, so a stray blank, a carriage return, a word or a
// short file shift or zero heights without a word. The world builder
// takes only what that reader reads as written: NX * NY whole numbers
// (an optional "-", then digits), one space or one line feed apart, and
// after the last at most one of those; anything else is refused where it
// stands.
#include "tools/worldtool/scene.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The map being read: the place of the byte last taken and of the next.
struct WtMap_t {
    FILE *File;
    const WtObject_t *Scene;
    long Line = 0, Column = 0;
    long NextLine = 1, NextColumn = 1;
    long Count; // heights the grid takes
};

int WT_MapByte(WtMap_t *Map) {
    int c = getc_unlocked(Map->File);
    if (c < 0) return c;
    Map->Line = Map->NextLine, Map->Column = Map->NextColumn;
    if (c == '\n')
        Map->NextLine++, Map->NextColumn = 1;
    else
        Map->NextColumn++;
    return c;
}

// "MAP:LINE:COLUMN: height K of N (points NX NY): fault"; returns 0.
int WT_MapFault(const WtMap_t &Map, long Line, long Column, long Height, const std::string &Fault,
                std::string &Error) {
    const WtObject_t &scene = *Map.Scene;
    Error = scene.Map + ":" + std::to_string(Line) + ":" + std::to_string(Column) + ": ";
    std::string grid =
        "points " + std::to_string(scene.PointsX) + " " + std::to_string(scene.PointsY);
    if (Height > Map.Count)
        Error += "more than the " + std::to_string(Map.Count) + " heights of " + grid;
    else
        Error += "height " + std::to_string(Height) + " of " + std::to_string(Map.Count) + " (" +
                 grid + "): " + Fault;
    return 0;
}

// A byte that may not stand in a height map, by name, or "" for one that
// may (digits, "-", the two separators, and printable bytes, which are
// refused as part of a word).
std::string WT_ForeignByte(int c) {
    if (c == '\r') return "a carriage return (line ends are a line feed alone)";
    if (c == '\t') return "a tab (heights are one space or one line feed apart)";
    if (c == 0) return "a NUL byte: a height map is text";
    if (c < 0x20 || c == 0x7F) {
        char name[48];
        std::snprintf(name, sizeof name, "the control byte \\x%02X", c);
        return name;
    }
    return "";
}

// Reads height K (1-based) whose first byte c has been taken; Value gets
// it. Returns 1 with *Next the byte behind it, or 0 with Error set.
int WT_MapNumber(WtMap_t *Map, int c, long K, float *Value, int *Next, std::string &Error) {
    long line = Map->Line, column = Map->Column;
    std::string word;
    bool whole = true;
    for (; c >= 0 && c != ' ' && c != '\n'; c = WT_MapByte(Map)) {
        std::string foreign = WT_ForeignByte(c);
        if (!foreign.empty()) return WT_MapFault(*Map, Map->Line, Map->Column, K, foreign, Error);
        bool digit = c >= '0' && c <= '9';
        whole = whole && (digit || (c == '-' && word.empty()));
        if (word.size() == 24) // an endless word ends here
            return WT_MapFault(*Map, line, column, K, "'" + word + "...' is no height", Error);
        word += (char)c;
    }
    if (!whole || word == "-")
        return WT_MapFault(*Map, line, column, K, "'" + word + "' is not a whole number", Error);
    long long v = std::strtoll(word.c_str(), nullptr, 10); // beyond its range: saturated
    if (v < INT32_MIN || v > INT32_MAX)
        return WT_MapFault(*Map, line, column, K, word + " does not fit in 32 bits", Error);
    *Value = (float)(int32_t)v; // as the engine's reader converts it
    *Next = c;
    return 1;
}

} // namespace

int WT_TextHeights(const WtObject_t &Scene, std::vector<float> &Heights, std::string &Error) {
    WtMap_t map;
    map.Scene = &Scene;
    map.Count = (long)Scene.PointsX * Scene.PointsY;
    map.File = std::fopen(Scene.MapPath.c_str(), "rb");
    if (!map.File) {
        Error = Scene.Map + ": " + std::strerror(errno);
        return 0;
    }
    // Heights[x * NY + y], in the order of the file, as the engine reads it.
    Heights.assign((size_t)map.Count, 0.0f);
    int ok = 1, c = WT_MapByte(&map);
    for (long k = 0; ok && k < map.Count; k++) {
        if (c < 0) {
            ok = std::ferror(map.File) ? (Error = Scene.Map + ": " + std::strerror(errno), 0)
                                       : WT_MapFault(map, map.NextLine, map.NextColumn, k + 1,
                                                     "the file ends", Error);
        } else if (c == ' ' || c == '\n') {
            ok = WT_MapFault(map, map.Line, map.Column, k + 1,
                             k ? "two blanks in a row (heights are one space or one line feed "
                                 "apart)"
                               : "a blank before the first height",
                             Error);
        } else {
            ok = WT_MapNumber(&map, c, k + 1, &Heights[k], &c, Error);
            if (ok && c >= 0) c = WT_MapByte(&map); // the one separator
        }
    }
    if (ok && c >= 0) {
        std::string fault = WT_ForeignByte(c);
        if (c == ' ' || c == '\n') fault = "a second blank behind the last height";
        ok = WT_MapFault(map, map.Line, map.Column, fault.empty() ? map.Count + 1 : map.Count,
                         fault, Error);
    }
    if (ok && std::ferror(map.File)) {
        Error = Scene.Map + ": " + std::strerror(errno);
        ok = 0;
    }
    std::fclose(map.File);
    return ok;
}
