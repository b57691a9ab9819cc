// scene_read.cpp: reading a scene file, line by line, refusing the first
// malformed line with its file and line number.
//
// A line is words separated by blanks; a word starting with "#" begins a
// comment. The first word names the statement, the words behind it are its
// leading arguments and then options, each a keyword and its numbers.
// Numbers are read whole, locale-free, and must be finite: decimals are
// rounded once to the float the world file keeps; whole numbers must lie in
// their field's range. (The engine's height-map reader takes any byte as the
// end of a number and reads a field without digits as 0, which is right for
// its format but would let a typo through here; the height map itself is
// still read by it.)
#include "tools/worldtool/scene.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>
#include <sys/stat.h>

#include "render/mapping.h"

namespace {

// Limits of what a scene may ask for: a grid of at most WT_MAX_POINTS points
// a side keeps the terrain's vertices and the file's size reasonable; heights
// of a picture, spacings and
// repeats are bounded so that no coordinate leaves the float's exact
// integers.
const int WT_MAX_SPACING = 100000;
const int WT_MAX_REPEAT = 1000;
const float WT_MAX_HEIGHT = 1000000;

// One line being read, and where the fault goes.
struct WtLine_t {
    const std::string *File;
    int Number;
    std::vector<std::string> Words;
    std::string *Error;
};

// A keyword and the number words that followed it.
typedef std::map<std::string, std::vector<std::string>> WtOptions_t;

// An option a statement takes: its keyword and how many numbers follow
// (WT_ONE_WORD: one word of any kind; WT_NUMBERS: every number up to the
// next word that is not one, at least one).
struct WtOptionShape_t {
    const char *Keyword;
    int Numbers;
};
const int WT_ONE_WORD = -1, WT_NUMBERS = -2;

const WtOptionShape_t TerrainOptions[] = {{"points", 2}, {"spacing", 1}, {"height", 2},
                                          {"at", 3},     {"scale", 3},   {"angle", 3},
                                          {"split", 0}};
const WtOptionShape_t PaintOptions[] = {{"height", 2}, {"slope", 2}, {"cells", 4}};
const WtOptionShape_t PyramidOptions[] = {{"at", 3},     {"scale", 3}, {"angle", 3},
                                          {"top", 1},    {"bottom", 1}, {"sides", 1},
                                          {"repeat", 4}, {"hide", WT_ONE_WORD}};
const WtOptionShape_t CubeOptions[] = {{"at", 3},     {"scale", 3},          {"angle", 3},
                                       {"top", 1},    {"bottom", 1},         {"sides", 1},
                                       {"repeat", 4}, {"hide", WT_ONE_WORD}, {"upright", 0}};
const WtOptionShape_t WedgeOptions[] = {{"at", 3},     {"scale", 3},          {"angle", 3},
                                        {"top", 1},    {"bottom", 1},         {"sides", 1},
                                        {"repeat", 4}, {"hide", WT_ONE_WORD}, {"ramp", 0}};
// A prism's sides are its number of sides; its upright faces take its own
// texture.
const WtOptionShape_t PrismOptions[] = {{"sides", 1}, {"at", 3},     {"scale", 3},
                                        {"angle", 3}, {"top", 1},    {"bottom", 1},
                                        {"repeat", 4}, {"hide", WT_ONE_WORD}};
const WtOptionShape_t ModelOptions[] = {{"texture", 1}, {"at", 3}, {"scale", 3}, {"angle", 3}};
const WtOptionShape_t PlateOptions[] = {
    {"points", WT_NUMBERS}, {"at", 3}, {"scale", 3}, {"angle", 3}, {"repeat", 4}};

// The statements that make one solid each (the cube and the shapes) and
// their options.
struct WtSolidStatement_t {
    const char *Name;
    const WtOptionShape_t *Options;
    int Count;
};
const WtSolidStatement_t SolidStatements[] = {
    {"cube", CubeOptions, 9},      {"wedge", WedgeOptions, 9}, {"pyramid", PyramidOptions, 8},
    {"prism", PrismOptions, 8},    {"plate", PlateOptions, 5}};

// The faces that hide may name, with their bits.
struct WtHideName_t {
    const char *Name;
    int Bit;
};
const WtHideName_t HideNames[] = {{"top", WT_HIDE_TOP},     {"bottom", WT_HIDE_BOTTOM},
                                  {"sides", WT_HIDE_SIDES}, {"north", WT_HIDE_NORTH},
                                  {"south", WT_HIDE_SOUTH}, {"east", WT_HIDE_EAST},
                                  {"west", WT_HIDE_WEST}};

// Most corners of one polygon (the renderer's clipped polygons hold 20).
const int WT_MAX_CORNERS = 20;

// The word as a message shows it: bytes that are not printable as \xNN,
// and at most 40 of them.
std::string WT_Quote(const std::string &Word) {
    std::string out = "'";
    for (size_t i = 0; i < Word.size() && i < 40; i++) {
        unsigned char c = (unsigned char)Word[i];
        if (c >= 0x20 && c < 0x7F) {
            out += (char)c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + (Word.size() > 40 ? "...'" : "'");
}

// Sets the line's error to "FILE:LINE: message" and returns 0.
int WT_Fail(const WtLine_t &Line, const char *Format, ...) {
    char message[512];
    va_list args;
    va_start(args, Format);
    std::vsnprintf(message, sizeof message, Format, args);
    va_end(args);
    *Line.Error = *Line.File + ":" + std::to_string(Line.Number) + ": " + message;
    return 0;
}

} // namespace

// The words of one line, up to a comment. Tabs, carriage returns and the
// other blanks separate words.
std::vector<std::string> WT_SplitWords(const std::string &Text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < Text.size()) {
        while (i < Text.size() && std::strchr(" \t\r\v\f", Text[i])) i++;
        if (i == Text.size() || Text[i] == '#') break;
        size_t start = i;
        while (i < Text.size() && !std::strchr(" \t\r\v\f", Text[i])) i++;
        words.push_back(Text.substr(start, i - start));
    }
    return words;
}

// The whole word as a finite number, rounded to float; a leading "+" is
// allowed.
bool WT_ParseFloat(const std::string &Word, float *Value) {
    const char *first = Word.c_str(), *last = first + Word.size();
    if (first < last && *first == '+') first++;
    if (first == last || (*first == '-' && Word[0] == '+')) return false;
    auto result = std::from_chars(first, last, *Value);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(*Value);
}

namespace {

bool WT_ParseInt(const std::string &Word, long *Value) {
    const char *first = Word.c_str(), *last = first + Word.size();
    if (first < last && *first == '+') first++;
    if (first == last || (*first == '-' && Word[0] == '+')) return false;
    auto result = std::from_chars(first, last, *Value);
    return result.ec == std::errc() && result.ptr == last;
}

// Reads the options from word Start on, each keyword of Shapes at most once
// and followed by its numbers; the line's first word names the statement in messages.
int WT_ReadOptions(const WtLine_t &Line, size_t Start, const WtOptionShape_t *Shapes, int Count,
                   WtOptions_t *Options) {
    const std::string &statement = Line.Words[0];
    for (size_t w = Start; w < Line.Words.size();) {
        const std::string &keyword = Line.Words[w];
        const WtOptionShape_t *shape = nullptr;
        for (int s = 0; s < Count; s++)
            if (keyword == Shapes[s].Keyword) shape = &Shapes[s];
        if (!shape) {
            std::string known;
            for (int s = 0; s < Count; s++) known += std::string(s ? ", " : "") + Shapes[s].Keyword;
            return WT_Fail(Line, "unknown word %s for %s (it takes %s)", WT_Quote(keyword).c_str(),
                           statement.c_str(), known.c_str());
        }
        if (Options->count(keyword)) return WT_Fail(Line, "'%s' is given twice", keyword.c_str());
        std::vector<std::string> &numbers = (*Options)[keyword];
        if (shape->Numbers == WT_ONE_WORD) {
            if (w + 1 >= Line.Words.size())
                return WT_Fail(Line, "'%s' takes a word: the line ends", keyword.c_str());
            numbers.push_back(Line.Words[w + 1]);
            w += 2;
            continue;
        }
        if (shape->Numbers == WT_NUMBERS) {
            float value;
            while (w + 1 < Line.Words.size() && WT_ParseFloat(Line.Words[w + 1], &value))
                numbers.push_back(Line.Words[++w]);
            if (numbers.empty())
                return WT_Fail(Line, "'%s' takes numbers: %s", keyword.c_str(),
                               w + 1 < Line.Words.size()
                                   ? (WT_Quote(Line.Words[w + 1]) + " is not a finite number").c_str()
                                   : "the line ends");
            w++;
            continue;
        }
        for (int n = 0; n < shape->Numbers; n++) {
            float value;
            size_t at = w + 1 + n;
            if (at >= Line.Words.size() || !WT_ParseFloat(Line.Words[at], &value)) {
                std::string got = at < Line.Words.size()
                                      ? WT_Quote(Line.Words[at]) + " is not a finite number"
                                      : "the line ends";
                return WT_Fail(Line, "'%s' takes %d number%s: %s", keyword.c_str(), shape->Numbers,
                               shape->Numbers > 1 ? "s" : "", got.c_str());
            }
            numbers.push_back(Line.Words[at]);
        }
        w += 1 + shape->Numbers;
    }
    return 1;
}

// A whole number in Low to High, from a word; What names it in messages.
int WT_GetInt(const WtLine_t &Line, const std::string &Word, const char *What, long Low, long High,
              int *Value) {
    long v;
    if (!WT_ParseInt(Word, &v))
        return WT_Fail(Line, "%s %s is not a whole number", What, WT_Quote(Word).c_str());
    if (v < Low || v > High)
        return WT_Fail(Line, "%s %s is outside %ld to %ld", What, Word.c_str(), Low, High);
    *Value = (int)v;
    return 1;
}

// A texture number: one of the tiles of the texture set.
int WT_GetTexture(const WtLine_t &Line, const std::string &Word, const char *What, int *Texture) {
    return WT_GetInt(Line, Word, What, 0, TexturesNumber - 1, Texture);
}

// The three numbers of an option as a point, or Default when not given.
_3D WT_GetPoint(const WtOptions_t &Options, const char *Keyword, _3D Default) {
    auto it = Options.find(Keyword);
    if (it == Options.end()) return Default;
    float v[3];
    for (int i = 0; i < 3; i++) WT_ParseFloat(it->second[i], &v[i]);
    return {v[0], v[1], v[2]};
}

void WT_GetTransform(const WtOptions_t &Options, WtObject_t *Object) {
    Object->Position = WT_GetPoint(Options, "at", {0, 0, 0});
    Object->Scaling = WT_GetPoint(Options, "scale", {1, 1, 1});
    Object->Angle = WT_GetPoint(Options, "angle", {0, 0, 0});
}

// The folder part of a path, with its slash, or "" for a bare name.
std::string WT_Folder(const std::string &Path) {
    size_t slash = Path.rfind('/');
    return slash == std::string::npos ? "" : Path.substr(0, slash + 1);
}

// Whether the name ends in ".png", in any case: a height picture.
bool WT_IsPictureName(const std::string &Name) {
    return Name.size() > 4 && strcasecmp(Name.c_str() + Name.size() - 4, ".png") == 0;
}

// height LOW HIGH of a height picture, each within WT_MAX_HEIGHT.
int WT_GetHeights(const WtLine_t &Line, const WtOptions_t &Options, WtObject_t *Object) {
    const std::vector<std::string> &h = Options.at("height");
    WT_ParseFloat(h[0], &Object->HeightLow);
    WT_ParseFloat(h[1], &Object->HeightHigh);
    for (float v : {Object->HeightLow, Object->HeightHigh})
        if (std::fabs(v) > WT_MAX_HEIGHT)
            return WT_Fail(Line, "height %s %s: heights lie within -%g to %g", h[0].c_str(),
                           h[1].c_str(), WT_MAX_HEIGHT, WT_MAX_HEIGHT);
    return 1;
}

// The grid of a text height map (points NX NY) or of a picture (its size,
// read from its header now so that paint rules can be checked against it).
int WT_GetGrid(const WtLine_t &Line, const WtOptions_t &Options, WtObject_t *Object) {
    if (Object->Picture) {
        if (Options.count("points"))
            return WT_Fail(Line, "a height picture gives its own grid: leave out 'points'");
        if (!Options.count("height") || !Options.count("spacing"))
            return WT_Fail(Line, "terrain from a picture needs 'spacing C' and 'height LOW HIGH' "
                                 "(the heights of black and white)");
        std::string why;
        if (!WT_PictureSize(Object->MapPath, &Object->PointsX, &Object->PointsY, why))
            return WT_Fail(Line, "%s", why.c_str());
        return WT_GetHeights(Line, Options, Object);
    }
    if (Options.count("height"))
        return WT_Fail(Line, "'height' is for a height picture (a .png file)");
    if (!Options.count("points") || !Options.count("spacing"))
        return WT_Fail(Line, "terrain needs 'points NX NY' and 'spacing C'");
    const std::vector<std::string> &points = Options.at("points");
    return WT_GetInt(Line, points[0], "points", 2, WT_MAX_POINTS, &Object->PointsX) &&
           WT_GetInt(Line, points[1], "points", 2, WT_MAX_POINTS, &Object->PointsY);
}

// terrain MAP points NX NY spacing C [at X Y Z] [scale X Y Z] [angle X Y Z] [split]
// terrain PICTURE.png spacing C height LOW HIGH [at ...] [scale ...] [angle ...] [split]
// Without an angle a terrain is turned half a turn about x, as the
// flythrough turns its own, so that its heights rise toward the world's up.
int WT_ReadTerrain(const WtLine_t &Line, WtScene_t *Scene) {
    if (Line.Words.size() < 2) return WT_Fail(Line, "terrain needs a height map file");
    WtOptions_t options;
    if (!WT_ReadOptions(Line, 2, TerrainOptions, 7, &options)) return 0;
    WtObject_t object = {};
    object.Kind = WT_TERRAIN;
    object.Line = Line.Number;
    object.Map = Line.Words[1];
    object.MapPath = object.Map[0] == '/' ? object.Map : WT_Folder(Scene->FileName) + object.Map;
    object.Picture = WT_IsPictureName(object.Map);
    object.Split = options.count("split") > 0;
    if (!WT_GetGrid(Line, options, &object) ||
        !WT_GetInt(Line, options["spacing"][0], "spacing", 1, WT_MAX_SPACING, &object.Spacing))
        return 0;
    WT_GetTransform(options, &object);
    if (!options.count("angle")) object.Angle = {128, 0, 0};
    Scene->Objects.push_back(object);
    return 1;
}

// A low and high bound of a painting condition, the low not above the high.
int WT_GetRange(const WtLine_t &Line, const WtOptions_t &Options, const char *Keyword, bool *Given,
                float *Low, float *High) {
    auto it = Options.find(Keyword);
    *Given = it != Options.end();
    if (!*Given) return 1;
    WT_ParseFloat(it->second[0], Low);
    WT_ParseFloat(it->second[1], High);
    if (*Low > *High)
        return WT_Fail(Line, "%s %s %s: the low end is above the high end", Keyword,
                       it->second[0].c_str(), it->second[1].c_str());
    return 1;
}

// cells X0 Y0 X1 Y1: a block of the terrain's cells, corners included.
int WT_GetCells(const WtLine_t &Line, const WtOptions_t &Options, const WtObject_t &Terrain,
                WtPaint_t *Rule) {
    auto it = Options.find("cells");
    Rule->ByCells = it != Options.end();
    if (!Rule->ByCells) return 1;
    const std::vector<std::string> &w = it->second;
    int lastX = Terrain.PointsX - 2, lastY = Terrain.PointsY - 2;
    if (!WT_GetInt(Line, w[0], "cells: x", 0, lastX, &Rule->CellX0) ||
        !WT_GetInt(Line, w[1], "cells: y", 0, lastY, &Rule->CellY0) ||
        !WT_GetInt(Line, w[2], "cells: x", 0, lastX, &Rule->CellX1) ||
        !WT_GetInt(Line, w[3], "cells: y", 0, lastY, &Rule->CellY1))
        return 0;
    if (Rule->CellX0 > Rule->CellX1 || Rule->CellY0 > Rule->CellY1)
        return WT_Fail(Line, "cells %s %s %s %s: the first corner lies beyond the second",
                       w[0].c_str(), w[1].c_str(), w[2].c_str(), w[3].c_str());
    return 1;
}

// paint TEXTURE [height LOW HIGH] [slope LOW HIGH] [cells X0 Y0 X1 Y1]
int WT_ReadPaint(const WtLine_t &Line, WtScene_t *Scene, bool AfterTerrain) {
    if (!AfterTerrain) return WT_Fail(Line, "paint must follow a terrain line or a paint line");
    if (Line.Words.size() < 2) return WT_Fail(Line, "paint needs a texture number");
    WtPaint_t rule = {};
    WtOptions_t options;
    WtObject_t &terrain = Scene->Objects.back();
    if (!WT_GetTexture(Line, Line.Words[1], "texture", &rule.Texture) ||
        !WT_ReadOptions(Line, 2, PaintOptions, 3, &options) ||
        !WT_GetRange(Line, options, "height", &rule.ByHeight, &rule.HeightLow, &rule.HeightHigh) ||
        !WT_GetRange(Line, options, "slope", &rule.BySlope, &rule.SlopeLow, &rule.SlopeHigh) ||
        !WT_GetCells(Line, options, terrain, &rule))
        return 0;
    terrain.Paint.push_back(rule);
    return 1;
}

// hide FACE[,FACE...]: the faces left out, as WT_HIDE_ bits.
int WT_GetHide(const WtLine_t &Line, const WtOptions_t &Options, int *Hide) {
    *Hide = 0;
    auto it = Options.find("hide");
    if (it == Options.end()) return 1;
    const std::string &list = it->second[0];
    for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string name = list.substr(start, comma - start);
        int bit = 0;
        for (const WtHideName_t &h : HideNames)
            if (name == h.Name) bit = h.Bit;
        if (!bit)
            return WT_Fail(Line,
                           "hide: unknown face %s (faces: top, bottom, sides, north, south, east, "
                           "west, joined by commas)",
                           WT_Quote(name).c_str());
        *Hide |= bit;
        start = comma + 1;
    }
    return 1;
}

// plate's points X Y Z ...: 3 to 20 corners of one flat convex polygon.
int WT_GetPlate(const WtLine_t &Line, const WtOptions_t &Options, WtObject_t *Object) {
    auto it = Options.find("points");
    if (it == Options.end()) return WT_Fail(Line, "plate needs 'points X Y Z X Y Z X Y Z ...'");
    const std::vector<std::string> &w = it->second;
    if (w.size() % 3 || w.size() < 9 || w.size() > 3 * WT_MAX_CORNERS)
        return WT_Fail(Line, "plate: %d numbers after 'points', it takes 3 to %d points of 3",
                       (int)w.size(), WT_MAX_CORNERS);
    std::vector<_3D> points(w.size() / 3);
    for (size_t k = 0; k < points.size(); k++) {
        WT_ParseFloat(w[3 * k], &points[k].x);
        WT_ParseFloat(w[3 * k + 1], &points[k].y);
        WT_ParseFloat(w[3 * k + 2], &points[k].z);
    }
    std::string why = WT_PlateShape(points, &Object->Shape);
    return why.empty() ? 1 : WT_Fail(Line, "plate: %s", why.c_str());
}

// The geometry of a shape statement.
int WT_GetShape(const WtLine_t &Line, const WtOptions_t &Options, WtObject_t *Object) {
    const std::string &statement = Line.Words[0];
    if (statement == "cube" && Options.count("upright")) {
        Object->Kind = WT_SHAPE;
        Object->Shape = WT_CubeShape();
    }
    if (statement == "wedge") Object->Shape = WT_WedgeShape(Options.count("ramp") > 0);
    if (statement == "pyramid") Object->Shape = WT_PyramidShape();
    if (statement == "plate") return WT_GetPlate(Line, Options, Object);
    if (statement == "prism") {
        int sides;
        if (!Options.count("sides")) return WT_Fail(Line, "prism needs 'sides N'");
        if (!WT_GetInt(Line, Options.at("sides")[0], "sides", 3, WT_MAX_CORNERS, &sides)) return 0;
        Object->Shape = WT_PrismShape(sides);
    }
    return 1;
}

// cube TEXTURE [at X Y Z] [scale X Y Z] [angle X Y Z] [top T] [bottom T]
//      [sides T] [repeat N DX DY DZ] [hide FACES]
// and likewise wedge (with ramp), pyramid, prism (sides N) and plate
// (points X Y Z ...).
int WT_ReadSolid(const WtLine_t &Line, const WtSolidStatement_t &Statement, WtScene_t *Scene) {
    const std::string &name = Line.Words[0];
    if (Line.Words.size() < 2) return WT_Fail(Line, "%s needs a texture number", name.c_str());
    WtObject_t object = {};
    object.Kind = name == "cube" ? WT_CUBE : WT_SHAPE;
    object.Line = Line.Number;
    WtOptions_t options;
    if (!WT_GetTexture(Line, Line.Words[1], "texture", &object.Texture) ||
        !WT_ReadOptions(Line, 2, Statement.Options, Statement.Count, &options))
        return 0;
    const char *faces[WT_FACES] = {"top", "bottom", "sides"};
    for (int f = 0; f < WT_FACES; f++) {
        object.Face[f] = -1;
        bool isTexture = f != WT_SIDES || name != "prism";
        if (isTexture && options.count(faces[f]) &&
            !WT_GetTexture(Line, options[faces[f]][0], faces[f], &object.Face[f]))
            return 0;
    }
    if (!WT_GetHide(Line, options, &object.Hide) || !WT_GetShape(Line, options, &object)) return 0;
    WT_GetTransform(options, &object);
    int copies = 1;
    _3D step = {0, 0, 0};
    if (options.count("repeat")) {
        const std::vector<std::string> &r = options["repeat"];
        if (!WT_GetInt(Line, r[0], "repeat", 1, WT_MAX_REPEAT, &copies)) return 0;
        WT_ParseFloat(r[1], &step.x), WT_ParseFloat(r[2], &step.y), WT_ParseFloat(r[3], &step.z);
    }
    // Copy k stands k steps from the first, each coordinate rounded once.
    _3D first = object.Position;
    for (int k = 0; k < copies; k++) {
        object.Position = {(float)(first.x + (double)k * step.x),
                           (float)(first.y + (double)k * step.y),
                           (float)(first.z + (double)k * step.z)};
        Scene->Objects.push_back(object);
    }
    return 1;
}

// model FILE.obj [texture T] [at X Y Z] [scale X Y Z] [angle X Y Z]
// Without an angle a model is turned half a turn about x: a modeller's up
// (+y) becomes the world's (-y), its faces' winding kept.
int WT_ReadModel(const WtLine_t &Line, WtScene_t *Scene) {
    if (Line.Words.size() < 2) return WT_Fail(Line, "model needs an OBJ file");
    WtObject_t object = {};
    object.Kind = WT_MODEL;
    object.Line = Line.Number;
    object.Map = Line.Words[1];
    object.MapPath = object.Map[0] == '/' ? object.Map : WT_Folder(Scene->FileName) + object.Map;
    WtOptions_t options;
    if (!WT_ReadOptions(Line, 2, ModelOptions, 4, &options)) return 0;
    if (options.count("texture") &&
        !WT_GetTexture(Line, options["texture"][0], "texture", &object.Texture))
        return 0;
    WT_GetTransform(options, &object);
    if (!options.count("angle")) object.Angle = {128, 0, 0};
    Scene->Objects.push_back(object);
    return 1;
}

// material NAME T, after a model line or a material line.
int WT_ReadMaterial(const WtLine_t &Line, WtScene_t *Scene, bool AfterModel) {
    if (!AfterModel) return WT_Fail(Line, "material must follow a model line or a material line");
    if (Line.Words.size() != 3)
        return WT_Fail(Line, "material takes a material name and a texture number");
    WtMaterial_t m = {Line.Words[1], 0, Line.Number};
    if (!WT_GetTexture(Line, Line.Words[2], "texture", &m.Texture)) return 0;
    std::vector<WtMaterial_t> &list = Scene->Objects.back().Materials;
    for (const WtMaterial_t &other : list)
        if (other.Name == m.Name)
            return WT_Fail(Line, "material %s is given twice", WT_Quote(m.Name).c_str());
    list.push_back(m);
    return 1;
}

int WT_ReadLine(const WtLine_t &Line, WtScene_t *Scene, bool AfterTerrain, bool AfterModel) {
    const std::string &statement = Line.Words[0];
    if (statement == "terrain") return WT_ReadTerrain(Line, Scene);
    if (statement == "paint") return WT_ReadPaint(Line, Scene, AfterTerrain);
    if (statement == "model") return WT_ReadModel(Line, Scene);
    if (statement == "material") return WT_ReadMaterial(Line, Scene, AfterModel);
    for (const WtSolidStatement_t &solid : SolidStatements)
        if (statement == solid.Name) return WT_ReadSolid(Line, solid, Scene);
    return WT_Fail(Line,
                   "unknown statement %s (a line starts with terrain, paint, cube, wedge, "
                   "pyramid, prism, plate, model or material)",
                   WT_Quote(statement).c_str());
}

// The scene file, read through a buffer of its own.
struct WtText_t {
    FILE *File;
    size_t Pos = 0, End = 0;
    bool Failed = false; // a read error; errno tells why
    char Buffer[65536];
};

// The next byte of the scene, or -1 at its end or on a read error.
int WT_NextByte(WtText_t *In) {
    if (In->Pos == In->End) {
        In->Pos = 0;
        In->End = std::fread(In->Buffer, 1, sizeof In->Buffer, In->File);
        if (In->End == 0) {
            In->Failed = std::ferror(In->File) != 0;
            return -1;
        }
    }
    return (unsigned char)In->Buffer[In->Pos++];
}

// What a file that is no scene is, by its first bytes: a PNG picture, a PCX
// image or a world file; nullptr for anything else (text is read as a
// scene, and other bytes are refused where they stand).
const char *WT_OtherKind(WtText_t *In) {
    if (In->Pos == In->End && WT_NextByte(In) >= 0) In->Pos--; // fills the buffer
    const unsigned char *head = (const unsigned char *)In->Buffer + In->Pos;
    size_t length = In->End - In->Pos;
    if (const char *picture = W3D_PictureKind(head, length)) return picture;
    struct stat info;
    if (fstat(fileno(In->File), &info) == 0 && S_ISREG(info.st_mode) &&
        W3D_LooksLikeWorld(head, length, (uint64_t)info.st_size))
        return "a world file";
    return nullptr;
}

// Running totals of what the scene's objects make, against the limits of
// a world.
struct WtTotals_t {
    size_t Objects = 0;
    long long Vertices = 0, Polygons = 0;
};

int WT_CheckTotals(const WtLine_t &Line, const WtScene_t *Scene, WtTotals_t *Totals) {
    for (; Totals->Objects < Scene->Objects.size(); Totals->Objects++) {
        const WtObject_t &object = Scene->Objects[Totals->Objects];
        bool terrain = object.Kind == WT_TERRAIN, shape = object.Kind == WT_SHAPE;
        // (A model's counts are known once its file is read.)
        long long corners = shape ? (long long)object.Shape.Corners.size() : 8;
        long long faces = shape ? (long long)object.Shape.Faces.size() : 6;
        if (object.Kind == WT_MODEL) corners = faces = 0;
        Totals->Vertices += terrain ? (long long)object.PointsX * object.PointsY : corners;
        long long cells = (long long)(object.PointsX - 1) * (object.PointsY - 1);
        Totals->Polygons += terrain ? cells * (object.Split ? 2 : 1) : faces;
    }
    if (Totals->Objects > (size_t)WT_MAX_OBJECTS)
        return WT_Fail(Line, "more than %d objects, the most a world may hold", WT_MAX_OBJECTS);
    if (Totals->Vertices > WT_MAX_VERTICES)
        return WT_Fail(Line, "more than %d vertices, the most a world may hold", WT_MAX_VERTICES);
    if (Totals->Polygons > WT_MAX_POLYGONS)
        return WT_Fail(Line, "more than %d polygons, the most a world may hold", WT_MAX_POLYGONS);
    return 1;
}

// Reads the scene line by line, each line at most WT_MAX_LINE bytes and at
// most WT_MAX_LINES of them, so that any file (an endless line, /dev/zero)
// is refused in bounded time and memory.
int WT_ReadLines(WtText_t *In, WtScene_t *Scene, std::string &Error) {
    if (const char *kind = WT_OtherKind(In)) {
        Error = Scene->FileName + ": " + kind + ", not a scene (a scene is a text file of " +
                "statements, one a line)";
        return 0;
    }
    WtLine_t line = {&Scene->FileName, 1, {}, &Error};
    WtTotals_t totals;
    bool afterTerrain = false, afterModel = false;
    std::string text;
    for (int c = WT_NextByte(In);; c = WT_NextByte(In)) {
        if (c >= 0 && line.Number > WT_MAX_LINES)
            return WT_Fail(line, "the scene goes on beyond %d lines", WT_MAX_LINES);
        if (c == '\0')
            return WT_Fail(line, "a NUL byte at column %zu: a scene is text", text.size() + 1);
        if (c >= 0 && c != '\n') {
            if (text.size() == (size_t)WT_MAX_LINE)
                return WT_Fail(line, "the line is longer than %d bytes", WT_MAX_LINE);
            text += (char)c;
            continue;
        }
        if (In->Failed) {
            Error = Scene->FileName + ": " + std::strerror(errno);
            return 0;
        }
        if (c < 0 && text.empty()) return 1;
        line.Words = WT_SplitWords(text);
        text.clear();
        if (!line.Words.empty()) {
            if (!WT_ReadLine(line, Scene, afterTerrain, afterModel) ||
                !WT_CheckTotals(line, Scene, &totals))
                return 0;
            afterTerrain = line.Words[0] == "terrain" || (line.Words[0] == "paint" && afterTerrain);
            afterModel = line.Words[0] == "model" || (line.Words[0] == "material" && afterModel);
        }
        if (c < 0) return 1;
        line.Number++;
    }
}

} // namespace

int WT_ReadScene(const char *FileName, WtScene_t *Scene, std::string &Error) {
    Scene->FileName = FileName;
    Scene->Objects.clear();
    WtText_t in;
    in.File = std::fopen(FileName, "rb");
    if (!in.File) {
        Error = std::string(FileName) + ": " + std::strerror(errno);
        return 0;
    }
    int ok = WT_ReadLines(&in, Scene, Error);
    std::fclose(in.File);
    if (ok && Scene->Objects.empty()) {
        Error = std::string(FileName) + ": the scene holds no terrain and no cube";
        return 0;
    }
    return ok;
}
