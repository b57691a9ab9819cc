// model.cpp: models from a modelling program, as Wavefront OBJ files: each
// line checked first (so that a fault is told by its line), the file then
// read by tinyobjloader, its triangles merged into flat convex polygons of
// one material, each polygon started where its texture coordinates put the
// tile's corner.
#include "tools/worldtool/scene.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <tiny_obj_loader.h>

#include "render/mapping.h"

namespace {

// Most triangles a model may have: far beyond what the renderer draws at a
// pace, and within the memory of any machine.
const long WT_MAX_TRIANGLES = 1000000;
// Most bytes of an OBJ file: some times what a model of WT_MAX_TRIANGLES
// takes with its texture points and normals.
const size_t WT_MAX_OBJ_BYTES = (size_t)256 << 20;
// Most corners of one OBJ face (the loader counts them in a byte).
const int WT_MAX_FACE_CORNERS = 255;

// An OBJ being checked: where a fault goes.
struct WtObjLine_t {
    const std::string *Path;
    int Number;
    std::string *Error;
};

int WT_ObjFail(const WtObjLine_t &Line, const std::string &Message) {
    *Line.Error = *Line.Path + ":" + std::to_string(Line.Number) + ": " + Message;
    return 0;
}

bool WT_ObjNumber(const std::string &Word) {
    float v;
    return WT_ParseFloat(Word, &v);
}

// One index of a face corner: a whole number naming one of Count items
// given so far, from 1 on, or from the last back when negative.
bool WT_ObjIndex(const std::string &Word, long Count) {
    long v;
    auto r = std::from_chars(Word.c_str(), Word.c_str() + Word.size(), v);
    if (r.ec != std::errc() || r.ptr != Word.c_str() + Word.size() || v == 0) return false;
    return v > 0 ? v <= Count : -v <= Count;
}

// A face corner "v", "v/t", "v//n" or "v/t/n".
int WT_ObjCorner(const WtObjLine_t &Line, const std::string &Corner, long Vertices, long Coords,
                 long Normals) {
    std::vector<std::string> part(1);
    for (char c : Corner) c == '/' ? part.push_back("") : (void)(part.back() += c);
    bool ok = part.size() <= 3 && WT_ObjIndex(part[0], Vertices) &&
              (part.size() < 2 || part[1].empty() || WT_ObjIndex(part[1], Coords)) &&
              (part.size() < 3 || WT_ObjIndex(part[2], Normals));
    if (!ok)
        return WT_ObjFail(Line, "face corner '" + Corner.substr(0, 40) +
                                    "' names no vertex given (" + std::to_string(Vertices) +
                                    " vertices, " + std::to_string(Coords) +
                                    " texture points so far)");
    return 1;
}

// Checks every line of the OBJ text that the model uses: vertices of three
// finite numbers, texture points of finite numbers, faces of 3 to 255
// corners that name what was given before them, within the triangle limit.
// Collects the material names in the order of their usemtl lines.
int WT_CheckObj(const std::string &Path, const std::string &Text,
                std::vector<std::string> *Materials, std::string &Error) {
    WtObjLine_t line = {&Path, 0, &Error};
    long vertices = 0, coords = 0, normals = 0, triangles = 0;
    for (size_t start = 0; start < Text.size();) {
        size_t end = Text.find('\n', start);
        if (end == std::string::npos) end = Text.size();
        std::string text = Text.substr(start, end - start);
        start = end + 1;
        line.Number++;
        if (text.find('\0') != std::string::npos) return WT_ObjFail(line, "a NUL byte");
        std::vector<std::string> w = WT_SplitWords(text);
        if (w.empty()) continue;
        size_t numbers = 0;
        while (numbers + 1 < w.size() && WT_ObjNumber(w[numbers + 1])) numbers++;
        if (w[0] == "v") {
            if (numbers < 3 || numbers + 1 != w.size() || numbers > 4)
                return WT_ObjFail(line, "a vertex takes three finite numbers (and a weight)");
            vertices++;
        } else if (w[0] == "vt") {
            if (numbers < 1 || numbers + 1 != w.size() || numbers > 3)
                return WT_ObjFail(line, "a texture point takes one to three finite numbers");
            coords++;
        } else if (w[0] == "vn") {
            if (numbers != 3 || w.size() != 4)
                return WT_ObjFail(line, "a normal takes three finite numbers");
            normals++;
        } else if (w[0] == "f") {
            int corners = (int)w.size() - 1;
            if (corners < 3 || corners > WT_MAX_FACE_CORNERS)
                return WT_ObjFail(line,
                                  "a face takes 3 to 255 corners, not " + std::to_string(corners));
            for (int c = 1; c <= corners; c++)
                if (!WT_ObjCorner(line, w[c], vertices, coords, normals)) return 0;
            triangles += corners - 2;
            if (triangles > WT_MAX_TRIANGLES)
                return WT_ObjFail(line, "more than " + std::to_string(WT_MAX_TRIANGLES) +
                                            " triangles in the model");
        } else if (w[0] == "usemtl") {
            if (w.size() != 2) return WT_ObjFail(line, "usemtl takes one material name");
            if (std::find(Materials->begin(), Materials->end(), w[1]) == Materials->end())
                Materials->push_back(w[1]);
        }
    }
    if (triangles == 0) {
        Error = Path + ": the model has no face";
        return 0;
    }
    return 1;
}

// A triangle of the model: its corners (welded vertex numbers), its
// material, its plane and the texture points of its corners.
struct WtTriangle_t {
    int Corner[3];
    int Material;
    WtVec3_t Normal; // unit length
    double Offset;   // Normal . corner
    float U[3], V[3];
    bool Coords;
};

struct WtModel_t {
    std::vector<_3D> Vertex;
    std::vector<WtTriangle_t> Triangle;
};

// The loader's triangles with their vertices welded by position (a
// modeller repeats a vertex for each of its texture points); triangles
// without area are dropped.
void WT_CollectTriangles(const tinyobj::ObjReader &Reader, WtModel_t *Model) {
    const tinyobj::attrib_t &attrib = Reader.GetAttrib();
    // The vertices that faces use, in the file's order, one for each place.
    size_t count = attrib.vertices.size() / 3;
    std::vector<int> number(count, -1);
    for (const tinyobj::shape_t &shape : Reader.GetShapes())
        for (const tinyobj::index_t &i : shape.mesh.indices) number[i.vertex_index] = 0;
    std::map<std::vector<float>, int> welded;
    for (size_t k = 0; k < count; k++) {
        if (number[k] < 0) continue;
        std::vector<float> p(attrib.vertices.begin() + 3 * k, attrib.vertices.begin() + 3 * k + 3);
        auto it = welded.find(p);
        if (it == welded.end()) {
            it = welded.emplace(p, (int)Model->Vertex.size()).first;
            Model->Vertex.push_back({p[0], p[1], p[2]});
        }
        number[k] = it->second;
    }
    auto vertex = [&](int index) { return number[index]; };
    for (const tinyobj::shape_t &shape : Reader.GetShapes()) {
        const tinyobj::mesh_t &mesh = shape.mesh;
        for (size_t f = 0; f < mesh.num_face_vertices.size(); f++) {
            WtTriangle_t t = {};
            t.Material = mesh.material_ids[f];
            t.Coords = true;
            for (int c = 0; c < 3; c++) {
                const tinyobj::index_t &i = mesh.indices[3 * f + c];
                t.Corner[c] = vertex(i.vertex_index);
                t.Coords = t.Coords && i.texcoord_index >= 0;
                if (i.texcoord_index >= 0) {
                    t.U[c] = attrib.texcoords[2 * i.texcoord_index];
                    t.V[c] = attrib.texcoords[2 * i.texcoord_index + 1];
                }
            }
            const _3D *p[3] = {&Model->Vertex[t.Corner[0]], &Model->Vertex[t.Corner[1]],
                               &Model->Vertex[t.Corner[2]]};
            WtVec3_t n = WT_Cross(WT_Sub(*p[1], *p[0]), WT_Sub(*p[2], *p[0]));
            double l = std::sqrt(WT_Dot(n, n));
            double e = std::max(WT_Dot(WT_Sub(*p[1], *p[0]), WT_Sub(*p[1], *p[0])),
                                WT_Dot(WT_Sub(*p[2], *p[0]), WT_Sub(*p[2], *p[0])));
            if (!(l > 1e-6 * e)) continue; // no area
            t.Normal = {n.x / l, n.y / l, n.z / l};
            t.Offset = WT_Dot(t.Normal, {p[0]->x, p[0]->y, p[0]->z});
            Model->Triangle.push_back(t);
        }
    }
}

// A polygon growing from triangles: its corners in the model's winding.
struct WtMerged_t {
    std::vector<int> Corner;
    int First; // its first triangle, for the plane, material and coords
    std::map<int, std::pair<float, float>> Coords; // corner: texture point
};

// Whether the corners, all in one plane of normal n, make a convex
// outline turning one way (corners on a straight edge allowed).
bool WT_Convex(const std::vector<_3D> &Vertex, const std::vector<int> &Corner, WtVec3_t n) {
    size_t count = Corner.size();
    for (size_t k = 0; k < count; k++) {
        const _3D &a = Vertex[Corner[(k + count - 1) % count]], &b = Vertex[Corner[k]],
                  &c = Vertex[Corner[(k + 1) % count]];
        WtVec3_t turn = WT_Cross(WT_Sub(b, a), WT_Sub(c, b));
        double scale =
            std::sqrt(WT_Dot(WT_Sub(b, a), WT_Sub(b, a)) * WT_Dot(WT_Sub(c, b), WT_Sub(c, b)));
        if (WT_Dot(turn, n) < -1e-9 * scale) return false;
    }
    return true;
}

bool WT_SamePlane(const WtTriangle_t &a, const WtTriangle_t &b, double Size) {
    return a.Material == b.Material && WT_Dot(a.Normal, b.Normal) > 1 - 1e-9 &&
           std::fabs(a.Offset - b.Offset) <= 1e-6 * Size;
}

// Triangles merged, in the file's order, into polygons of up to 20 corners:
// a polygon takes in a neighbour across one of its edges when both lie in
// one plane, share the material and the outline stays convex.
std::vector<WtMerged_t> WT_MergeTriangles(const WtModel_t &Model) {
    double size = 0;
    for (const _3D &v : Model.Vertex)
        size = std::max(
            {size, std::fabs((double)v.x), std::fabs((double)v.y), std::fabs((double)v.z)});
    // Directed edge (a, b) of each triangle: which triangle has it.
    std::map<std::pair<int, int>, int> edge;
    for (size_t t = 0; t < Model.Triangle.size(); t++)
        for (int c = 0; c < 3; c++) {
            const int *k = Model.Triangle[t].Corner;
            edge.emplace(std::make_pair(k[c], k[(c + 1) % 3]), (int)t);
        }
    std::vector<bool> used(Model.Triangle.size(), false);
    std::vector<WtMerged_t> merged;
    for (size_t t0 = 0; t0 < Model.Triangle.size(); t0++) {
        if (used[t0]) continue;
        used[t0] = true;
        const WtTriangle_t &first = Model.Triangle[t0];
        WtMerged_t poly = {{first.Corner[0], first.Corner[1], first.Corner[2]}, (int)t0, {}};
        for (int c = 0; c < 3 && first.Coords; c++)
            poly.Coords[first.Corner[c]] = {first.U[c], first.V[c]};
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t k = 0; k < poly.Corner.size() && poly.Corner.size() < 20; k++) {
                int u = poly.Corner[k], v = poly.Corner[(k + 1) % poly.Corner.size()];
                auto it = edge.find({v, u});
                if (it == edge.end() || used[it->second]) continue;
                const WtTriangle_t &t = Model.Triangle[it->second];
                if (!WT_SamePlane(first, t, size) || t.Coords != first.Coords) continue;
                int w = t.Corner[0] + t.Corner[1] + t.Corner[2] - u - v;
                if (std::find(poly.Corner.begin(), poly.Corner.end(), w) != poly.Corner.end())
                    continue;
                std::vector<int> grown = poly.Corner;
                grown.insert(grown.begin() + k + 1, w);
                if (!WT_Convex(Model.Vertex, grown, first.Normal)) continue;
                poly.Corner = grown;
                for (int c = 0; c < 3 && t.Coords; c++)
                    if (t.Corner[c] == w) poly.Coords[w] = {t.U[c], t.V[c]};
                used[it->second] = true;
                grew = true;
            }
        }
        merged.push_back(poly);
    }
    return merged;
}

// Where the polygon starts: where its texture points put the tile's corner
// (0, 0) at the second corner, column 64 toward the first and row 64 (down
// the picture, against v) toward the third, as nearly as the corners
// allow; without texture points, as a shape's face starts.
int WT_ModelStart(const WtModel_t &Model, const WtMerged_t &Poly) {
    std::vector<_3D> p;
    for (int c : Poly.Corner) p.push_back(Model.Vertex[c]);
    if (Poly.Coords.empty()) return WT_FaceStart(p);
    int n = (int)p.size(), best = WT_FaceStart(p);
    double bestScore = -1e30;
    for (int s = 0; s < n; s++) {
        int m = Poly.Corner[s], o = Poly.Corner[(s + 1) % n], q = Poly.Corner[(s + 2) % n];
        WtVec3_t a = WT_Sub(p[s], p[(s + 1) % n]), b = WT_Sub(p[(s + 2) % n], p[(s + 1) % n]);
        WtVec3_t cr = WT_Cross(a, b);
        double sine = std::sqrt(WT_Dot(cr, cr) / (WT_Dot(a, a) * WT_Dot(b, b)));
        if (!(sine > 0.05)) continue; // never three corners nearly on one line
        auto at = [&](int c) { return Poly.Coords.at(c); };
        double mu = at(m).first - at(o).first, mv = at(m).second - at(o).second;
        double nu = at(q).first - at(o).first, nv = at(q).second - at(o).second;
        double lm = std::hypot(mu, mv), ln = std::hypot(nu, nv);
        double score = (lm > 0 ? mu / lm : 0) + (ln > 0 ? -nv / ln : 0) + 1e-3 * sine;
        if (score > bestScore + 1e-9) bestScore = score, best = s;
    }
    return best;
}

int WT_MaterialTexture(const WtObject_t &Scene, const std::vector<tinyobj::material_t> &Names,
                       int Id) {
    if (Id < 0 || Id >= (int)Names.size()) return Scene.Texture;
    for (const WtMaterial_t &m : Scene.Materials)
        if (m.Name == Names[Id].name) return m.Texture;
    return Scene.Texture;
}

std::string WT_ReadText(const std::string &Path, std::string &Error) {
    FILE *f = std::fopen(Path.c_str(), "rb");
    if (!f) {
        Error = Path + ": " + std::strerror(errno);
        return "";
    }
    std::string text;
    char chunk[65536];
    size_t n;
    // Reading ends at a NUL byte (WT_CheckObj names its line) or past the
    // size bound, so that /dev/zero or an endless pipe cannot hold the build.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        text.append(chunk, n);
        if (std::memchr(chunk, 0, n)) break;
        if (text.size() > WT_MAX_OBJ_BYTES) {
            Error = Path + ": more than " + std::to_string(WT_MAX_OBJ_BYTES) +
                    " bytes, the most an OBJ model may have";
            break;
        }
    }
    if (std::ferror(f)) Error = Path + ": " + std::strerror(errno);
    std::fclose(f);
    return text;
}

// The object from the merged polygons: the model's vertices as they are
// (its own frame), every polygon started by WT_ModelStart.
int WT_MakeModelObject(const WtObject_t &Scene, const WtModel_t &Model,
                       const std::vector<WtMerged_t> &Merged,
                       const std::vector<tinyobj::material_t> &Names, Object_t *Object) {
    if (!W3D_InitObject(Object, (int)Model.Vertex.size(), (int)Merged.size())) return 0;
    for (size_t v = 0; v < Model.Vertex.size(); v++) Object->Vertex[v].Local = Model.Vertex[v];
    for (size_t p = 0; p < Merged.size(); p++) {
        Polygon_t *poly = &Object->Polygon[p];
        int n = (int)Merged[p].Corner.size(), start = WT_ModelStart(Model, Merged[p]);
        if (!W3D_InitPolygon(poly, n)) {
            Object->PolygonCount = (int)p; // the polygons given corners so far
            W3D_FreeObject(Object);
            return 0;
        }
        for (int c = 0; c < n; c++) poly->Vertex[c] = Merged[p].Corner[(start + c) % n];
        poly->Texture = WT_MaterialTexture(Scene, Names, Model.Triangle[Merged[p].First].Material);
        TEX_Setup(poly, Object);
    }
    Object->NeedUpdate = 1;
    Object->Scaling = {1, 1, 1}, Object->Angle = {0, 0, 0}, Object->Position = {0, 0, 0};
    return 1;
}

} // namespace

int WT_BuildModel(const WtObject_t &Scene, Object_t *Object, std::string &Error) {
    std::string text = WT_ReadText(Scene.MapPath, Error);
    if (!Error.empty()) return 0;
    std::vector<std::string> materials;
    if (!WT_CheckObj(Scene.Map, text, &materials, Error)) return 0;
    for (const WtMaterial_t &m : Scene.Materials)
        if (std::find(materials.begin(), materials.end(), m.Name) == materials.end()) {
            Error = "material '" + m.Name.substr(0, 40) + "' (line " + std::to_string(m.Line) +
                    ") is used by no face of " + Scene.Map;
            return 0;
        }
    // The materials' names are all the model needs of them: they are
    // declared here from its usemtl lines, and its mtllib lines (paths to
    // other files) are not followed.
    std::string names;
    for (const std::string &m : materials) names += "newmtl " + m + "\n";
    // The loader reads the names at an mtllib line: one goes first, and the
    // model's own become comments.
    for (size_t at = 0; (at = text.find("mtllib", at)) != std::string::npos; at++)
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == ' ' || text[at - 1] == '\t')
            text[at] = '#';
    text = "mtllib names\n" + text;
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    if (!reader.ParseFromString(text, names, config)) {
        Error = Scene.Map + ": " + reader.Error().substr(0, 200);
        while (!Error.empty() && Error.back() == '\n') Error.pop_back();
        return 0;
    }
    WtModel_t model;
    WT_CollectTriangles(reader, &model);
    if (model.Triangle.empty()) {
        Error = Scene.Map + ": every face of the model is without area";
        return 0;
    }
    std::vector<WtMerged_t> merged = WT_MergeTriangles(model);
    if (!WT_MakeModelObject(Scene, model, merged, reader.GetMaterials(), Object)) {
        Error = "not enough memory for the model";
        return 0;
    }
    return 1;
}
