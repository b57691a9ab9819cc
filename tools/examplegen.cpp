// examplegen.cpp: the harbour example's own files, made from code:
//
//   examplegen DIR   writes DIR/harbour.png (the height picture) and
//                    DIR/boat.obj (a fishing boat of four materials)
//
// The committed copies beside tools/worldtool/harbour.scene are what this
// writes (a test checks it). Only +, *, / and sqrt are used, so the files
// are the same on every machine.
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <string>
#include <vector>

namespace {

// The picture: 49 x 49 points, black at height -40 and white at 360 (the
// scene's `height -40 360`), pixel (x, y) grid point (x, y), row 0 the far
// (north) edge.
const int EG_SIZE = 49;
const double EG_LOW = -40, EG_HIGH = 360;

double EG_Clamp(double v, double lo, double hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// 0 at a, 1 at b, smooth between.
double EG_Smooth(double a, double b, double v) {
    double t = EG_Clamp((v - a) / (b - a), 0, 1);
    return t * t * (3 - 2 * t);
}

double EG_Bump(double x, double y, double cx, double cy, double r) {
    double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (r * r);
    return d2 < 1 ? (1 - d2) * (1 - d2) : 0;
}

// The land without the town: a ridge along the north edge, a hill to the
// west and one to the east, low ground toward the sea in the south.
double EG_Land(double x, double y) {
    double t = EG_Clamp((31 - y) / 31, 0, 1);
    return 12 + 290 * t * t + 110 * EG_Bump(x, y, 5, 33, 10) + 150 * EG_Bump(x, y, 44, 30, 11);
}

// The town's terraces, north of the quay: the quay at 10, then 40, then
// 75, with short slopes between; its weight fades out east and west.
double EG_Terraces(double y) {
    if (y >= 29) return 10;
    if (y >= 27) return 10 + 15 * (29 - y);
    if (y >= 24) return 40;
    if (y >= 22) return 40 + 17.5 * (24 - y);
    return 75;
}

double EG_Height(int x, int y) {
    double land = EG_Land(x, y);
    double across = EG_Smooth(7, 12, x) * (1 - EG_Smooth(36, 41, x));
    double along = EG_Smooth(14, 19, y) * (1 - EG_Smooth(33, 35, y));
    double h = land + (EG_Terraces(y) - land) * across * along;
    // The bay: a round basin opening to the south edge, its floor flat at
    // the sea's level 0, which the scene paints as water.
    double d = std::sqrt((x - 24.0) * (x - 24.0) + (y - 50.0) * (y - 50.0));
    double sea = EG_Smooth(18, 15.5, d);
    h = h * (1 - sea) - 30 * sea;
    return h < 0 ? 0 : h;
}

// The rows into the PNG stream; libpng's errors jump back here.
bool EG_Encode(png_structp png, png_infop info, FILE *f, const std::vector<png_byte> &rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, EG_SIZE, EG_SIZE, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < EG_SIZE; y++) png_write_row(png, &rows[y * EG_SIZE * 2]);
    png_write_end(png, nullptr);
    return true;
}

// A plain 16-bit grey PNG (no gamma chunk: its samples are heights).
bool EG_WritePicture(const std::string &Path) {
    std::vector<png_byte> rows(EG_SIZE * EG_SIZE * 2);
    for (int y = 0; y < EG_SIZE; y++)
        for (int x = 0; x < EG_SIZE; x++) {
            double v = (EG_Height(x, y) - EG_LOW) / (EG_HIGH - EG_LOW) * 65535;
            unsigned sample = (unsigned)(EG_Clamp(v, 0, 65535) + 0.5);
            rows[(y * EG_SIZE + x) * 2] = (png_byte)(sample >> 8);
            rows[(y * EG_SIZE + x) * 2 + 1] = (png_byte)sample;
        }
    FILE *f = std::fopen(Path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && EG_Encode(png, info, f, rows);
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(f) == 0 && ok;
}

// The boat's text: vertices, texture points and faces of its parts, each
// face counter-clockwise seen from outside.
struct EgObj {
    std::string Text;
    int Vertices = 0, Coords = 0;
    int Vertex(double x, double y, double z) {
        char line[96];
        std::snprintf(line, sizeof line, "v %g %g %g\n", x, y, z);
        Text += line;
        return ++Vertices;
    }
    // A face of corners given by vertex numbers, each with texture point
    // (u, v) of the corners of the unit square in turn (or of a triangle).
    void Face(std::vector<int> Corners) {
        static const double U[4] = {0, 1, 1, 0}, V[4] = {0, 0, 1, 1};
        std::string face = "f";
        for (size_t c = 0; c < Corners.size(); c++) {
            char point[64];
            std::snprintf(point, sizeof point, "vt %g %g\n", U[c % 4], V[c % 4]);
            Text += point;
            face += " " + std::to_string(Corners[c]) + "/" + std::to_string(++Coords);
        }
        Text += face + "\n";
    }
};

// A fishing boat 8 long (bow toward +z), 3 wide, its deck 1.2 above the
// keel: a hull of planks, a deck, a wheelhouse and a mast with a sail.
std::string EG_Boat() {
    EgObj o;
    o.Text = "# boat.obj: a fishing boat for the harbour example (tools/examplegen)\n";
    // The hull: the deck's outline at y = 1.2, the keel's at y = 0.
    int d[5] = {o.Vertex(0, 1.2, 4), o.Vertex(1.5, 1.2, 1.5), o.Vertex(1.5, 1.2, -3.5),
                o.Vertex(-1.5, 1.2, -3.5), o.Vertex(-1.5, 1.2, 1.5)};
    int k[5] = {o.Vertex(0, 0, 3), o.Vertex(0.8, 0, 1.2), o.Vertex(0.8, 0, -3),
                o.Vertex(-0.8, 0, -3), o.Vertex(-0.8, 0, 1.2)};
    o.Text += "usemtl hull\n";
    for (int i = 0; i < 5; i++) {
        int j = (i + 1) % 5;
        o.Face({k[i], k[j], d[j], d[i]});
    }
    o.Face({k[0], k[4], k[3], k[2], k[1]}); // the keel's floor
    o.Text += "usemtl deck\n";
    o.Face({d[0], d[1], d[2], d[3], d[4]});
    // The wheelhouse: a box on the deck's after part.
    o.Text += "usemtl cabin\n";
    double x0 = -0.9, x1 = 0.9, z0 = -3, z1 = -1.4, y0 = 1.2, y1 = 2.6;
    int b[8] = {o.Vertex(x0, y0, z0), o.Vertex(x1, y0, z0), o.Vertex(x1, y0, z1),
                o.Vertex(x0, y0, z1), o.Vertex(x0, y1, z0), o.Vertex(x1, y1, z0),
                o.Vertex(x1, y1, z1), o.Vertex(x0, y1, z1)};
    o.Face({b[3], b[2], b[6], b[7]}); // front (+z)
    o.Face({b[1], b[0], b[4], b[5]}); // back (-z)
    o.Face({b[2], b[1], b[5], b[6]}); // +x
    o.Face({b[0], b[3], b[7], b[4]}); // -x
    o.Face({b[7], b[6], b[5], b[4]}); // roof
    // The mast, a thin square post, and the sail, seen from both sides.
    o.Text += "usemtl mast\n";
    double m = 0.1, top = 6.5;
    int p[8] = {o.Vertex(-m, y0, 0.5 - m), o.Vertex(m, y0, 0.5 - m),   o.Vertex(m, y0, 0.5 + m),
                o.Vertex(-m, y0, 0.5 + m), o.Vertex(-m, top, 0.5 - m), o.Vertex(m, top, 0.5 - m),
                o.Vertex(m, top, 0.5 + m), o.Vertex(-m, top, 0.5 + m)};
    o.Face({p[3], p[2], p[6], p[7]});
    o.Face({p[1], p[0], p[4], p[5]});
    o.Face({p[2], p[1], p[5], p[6]});
    o.Face({p[0], p[3], p[7], p[4]});
    o.Text += "usemtl sail\n";
    int s[3] = {o.Vertex(0, 1.8, 0.4), o.Vertex(0, 6.2, 0.4), o.Vertex(0, 1.8, 3.6)};
    o.Face({s[0], s[2], s[1]});
    o.Face({s[0], s[1], s[2]});
    return o.Text;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: examplegen DIR\n", stderr);
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/";
    if (!EG_WritePicture(dir + "harbour.png")) {
        std::fprintf(stderr, "examplegen: %sharbour.png: cannot write\n", dir.c_str());
        return 1;
    }
    FILE *f = std::fopen((dir + "boat.obj").c_str(), "wb");
    std::string boat = EG_Boat();
    if (!f || std::fwrite(boat.data(), 1, boat.size(), f) != boat.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "examplegen: %sboat.obj: cannot write\n", dir.c_str());
        return 1;
    }
    return 0;
}
