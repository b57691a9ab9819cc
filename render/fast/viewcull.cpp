// viewcull.cpp: culling by bounds, before any vertex is aligned. Each
// object's polygons are grouped by position into blocks (a grid over the
// object's two widest axes, about 256 polygons a block: 16 x 16 cells of a
// terrain), each with the box around its polygons' corners in World
// coordinates and the runs of vertex indexes those corners use. The frame
// tests the object's box and then each block's against the view volume; a
// hidden block's polygons are passed over, its vertices neither aligned nor
// coded. Nothing else changes: the polygons left are drawn in their order.
//
// Why a hidden block draws nothing. The frame's road (vertices.cpp) passes
// over a polygon when all its corners are behind the near plane, or when
// all lie in front and FAST_OutcodesEmpty(any, all) holds for the OR and
// the AND of their outcodes; the straightforward path then draws nothing
// either (that is what the road relies on already). A block is hidden only
// when that holds for every polygon it may hold, told from its box:
//
// - Camera space is an affine map of World: a = R w + t. Over the box the
//   exact a lies in the image of the box, and the computed Aligned (double
//   products rounded to float) lies within 2^-23 S of it in each
//   component, S bounding |a| over the object's box.
// - Every test is a linear form L(a) = f . a + f0 whose maximum and minimum
//   over the box are n . c + d +- |n| . e (centre c, half extents e, n and d
//   the form carried into World). A form is trusted only beyond a margin
//   (|f| + 1) eps, eps = 2^-18 (S + 1), which covers the rounding of the
//   alignment, of these sums and of the projection's own division.
// - Behind: a.z - ZMin < 0 over the box: every corner's code is behind.
// - In front: a.z - ZMin > 0 over the box; then z > 0 and a corner's screen
//   x is the low 16 bits of trunc(v), v = F x / z + Origin.x, and
//   v <= k is F x + (Origin.x - k) z <= 0, a form. For integers k, trunc(v)
//   <= k - 1 when v <= k - 1, and trunc(v) >= k when v >= k; the 16 bits
//   keep it when -32768 <= v < 32768. So the left bit is set for every
//   corner when -32768 <= v <= TopLeft.x - 1 over the box, and clear for
//   every corner when TopLeft.x <= v < 32768; the right bit likewise with
//   DownRight.x + 1 and DownRight.x, and y with the top and bottom. The
//   bits set for every corner bound each polygon's AND from below, the bits
//   not known clear bound its OR from above, and FAST_OutcodesEmpty can
//   only hold more for a larger AND and a smaller OR.
// - A polygon of more corners than near clipping takes is passed over by
//   the road only when all are behind, so a block holding one is hidden
//   only then; an object with a corner outside its vertices, or a
//   coordinate that is not finite, is not culled at all.
#include <cmath>
#include <cstdlib>
#include <climits>

#include "render/fast/geometry.h"
#include "render/stats.h"

// A linear form f . a + f0 of camera space carried into World: n . w + d,
// with the margin beyond which its sign is trusted (without the factor
// eps, which belongs to the object).
struct CullForm_t {
    double N[3], D, Margin;
};

// The frame's forms: z - ZMin, then for x and for y the six forms
// F a + (o - k) z of the bounds k = -32768, low - 1, low, high, high + 1,
// 32768 (o the screen centre, low and high the view rectangle's sides).
enum { FAST_CULL_Z, FAST_CULL_X = 1, FAST_CULL_Y = 7, FAST_CULL_FORMS = 13 };
static CullForm_t Forms[FAST_CULL_FORMS];
// The largest |m[i][j]| of each of the camera matrix's rows: S, the bound
// of |a| = |R w + t| over an object's box, is at most the sum of
// RowMax[i] times its largest |w_i|, plus RowMax[3].
static double RowMax[4];
// Bound of the length the camera matrix's rotation gives a unit vector.
static double RotationNorm;
static bool CullSidesValid; // the view rectangle is not empty

// The world form of the camera form (fx, fy, fz, f0), by the camera matrix
// a_j = sum_i w_i m[i][j] + m[3][j].
static CullForm_t CullCarry(const Matrix_t m, double fx, double fy, double fz, double f0) {
    CullForm_t form;
    for (int i = 0; i < 3; i++) form.N[i] = m[i][0] * fx + m[i][1] * fy + m[i][2] * fz;
    form.D = m[3][0] * fx + m[3][1] * fy + m[3][2] * fz + f0;
    form.Margin = std::fabs(fx) + std::fabs(fy) + std::fabs(fz) + 1;
    return form;
}

void FAST_CullBeginFrame(const Matrix_t matrix) {
    for (int i = 0; i < 4; i++)
        RowMax[i] =
            std::max({std::fabs(matrix[i][0]), std::fabs(matrix[i][1]), std::fabs(matrix[i][2])});
    // The square of the rotation's norm is at most the largest row sum of
    // the magnitudes of the products of its rows.
    double squares = 0;
    for (int i = 0; i < 3; i++) {
        double sum = 0;
        for (int k = 0; k < 3; k++)
            sum += std::fabs((double)matrix[i][0] * matrix[k][0] +
                             (double)matrix[i][1] * matrix[k][1] +
                             (double)matrix[i][2] * matrix[k][2]);
        squares = std::max(squares, sum);
    }
    RotationNorm = std::sqrt(squares) * (1 + 0x1p-20);
    double f = Focal_Distance;
    Forms[FAST_CULL_Z] = CullCarry(matrix, 0, 0, 1, -(double)ZMin);
    const double ox = Origin.x, oy = Origin.y;
    const double kx[6] = {
        -32768, TopLeft.x - 1.0, (double)TopLeft.x, (double)DownRight.x, DownRight.x + 1.0, 32768};
    const double ky[6] = {
        -32768, TopLeft.y - 1.0, (double)TopLeft.y, (double)DownRight.y, DownRight.y + 1.0, 32768};
    for (int k = 0; k < 6; k++) {
        Forms[FAST_CULL_X + k] = CullCarry(matrix, f, 0, ox - kx[k], 0);
        Forms[FAST_CULL_Y + k] = CullCarry(matrix, 0, f, oy - ky[k], 0);
    }
    CullSidesValid = TopLeft.x <= DownRight.x && TopLeft.y <= DownRight.y;
}

// Largest and smallest value of a form over a block's box, margin applied:
// Above > 0 says the form is above 0 over the whole box, Below > 0 that it
// is below 0.
struct CullRange_t {
    double Above, Below;
};

static inline CullRange_t CullRange(const CullForm_t &form, const FAST_CullBlock_t &b, double eps) {
    double v = form.N[0] * b.C[0] + form.N[1] * b.C[1] + form.N[2] * b.C[2] + form.D;
    double r = std::fabs(form.N[0]) * b.E[0] + std::fabs(form.N[1]) * b.E[1] +
               std::fabs(form.N[2]) * b.E[2];
    double m = form.Margin * eps;
    return {v - r - m, -(v + r + m)};
}

// Outcode bits over the box for one axis (forms base to base + 5): the
// bits set at every point of the box (all) and those that may be set at
// some (any), low side bit `low`, high side bit `high`.
static inline void CullAxis(int base, const FAST_CullBlock_t &b, double eps, int low, int high,
                            int &all, int &any) {
    CullRange_t r[6];
    for (int k = 0; k < 6; k++) r[k] = CullRange(Forms[base + k], b, eps);
    // r[k].Above > 0: v > k-th bound everywhere; r[k].Below > 0: v < it.
    bool noWrap = r[0].Above > 0 && r[5].Below > 0;
    if (!noWrap) {
        any |= low | high;
        return;
    }
    if (r[1].Below > 0) all |= low;     // v < low - 1 ... trunc below low
    if (!(r[2].Above > 0)) any |= low;  // not surely v >= low
    if (r[4].Above > 0) all |= high;    // v > high + 1
    if (!(r[3].Below > 0)) any |= high; // not surely v <= high
}

bool FAST_CullHidden(const FAST_CullBlock_t &b, double eps) {
    if (!b.Cullable) return false;
    CullRange_t z = CullRange(Forms[FAST_CULL_Z], b, eps);
    if (z.Below > 0) return true; // wholly behind the near plane
    if (!(z.Above > 0) || !b.Sides || !CullSidesValid) return false;
    int all = 0, any = 0;
    CullAxis(FAST_CULL_X, b, eps, 1, 2, all, any);
    CullAxis(FAST_CULL_Y, b, eps, 4, 8, all, any);
    return FAST_OutcodesEmpty(any, all);
}

// ---------------------------------------------------------------------------
// Blocks of an object, kept from one update of it to the next

#define FAST_CULL_SLOTS 4096
static FAST_CullObject_t CullTable[FAST_CULL_SLOTS];

// What a build works in, kept for the next one: every polygon's cell, the
// (cell, vertex) pairs of the corners, and per cell its block and whether
// it may be hidden beside the view.
struct CullScratch_t {
    int *CellOf = nullptr, *BlockOf = nullptr;
    uint64_t *Pairs = nullptr;
    uint8_t *Sides = nullptr;
    int CellOfCapacity = 0, BlockOfCapacity = 0, PairsCapacity = 0, SidesCapacity = 0;
};
static CullScratch_t Scratch;

// A group of up to FAST_CULL_GROUP consecutive objects, every one of them culled,
// with the box around their boxes, kept while each member's Placed stays.
#define FAST_CULL_GROUP 16
struct CullGroup_t {
    FAST_CullBlock_t Box;
    double Extent[3];
    uint32_t Blocks, Polygons; // of all its members, for the counters
    bool Usable;               // every member has blocks
    uint8_t State;             // this frame: 0 not tested, 1 hidden, 2 may be seen
};

static struct {
    const Object_t *Objects;
    int Count;
    uint64_t *Placed; // each object's Placed when its group was made
    CullGroup_t *Group;
    int PlacedCapacity, GroupCapacity;
    int Largest; // FAST_CullLargest, found in the same pass as the groups' check
} CullWorld;

// Everything the table and the scratch hold, released at exit.
static void CullRelease() {
    for (FAST_CullObject_t &c : CullTable) {
        std::free(c.Block), std::free(c.Run), std::free(c.VertexRun), std::free(c.Visible);
        std::free(c.Quad), std::free(c.Strip);
        c = FAST_CullObject_t();
    }
    std::free(Scratch.CellOf), std::free(Scratch.BlockOf), std::free(Scratch.Pairs);
    std::free(Scratch.Sides);
    Scratch = CullScratch_t();
    std::free(CullWorld.Placed), std::free(CullWorld.Group);
    CullWorld = {};
}

// Grows *array to hold n elements, reusing what earlier builds left, so
// that rebuilding an object no larger than before allocates nothing; false
// when memory runs out.
template <typename T> static bool CullReserve(T *&array, int &capacity, int64_t n) {
    static bool releaseAtExit = false;
    if (n <= capacity) return true;
    if (n > INT32_MAX / 2) return false;
    T *grown = (T *)std::realloc(array, (size_t)n * sizeof(T));
    if (!grown) return false;
    if (!releaseAtExit) releaseAtExit = std::atexit(CullRelease) == 0;
    array = grown, capacity = (int)n;
    return true;
}

// The box of a set of points, in float as they are and in double as centre
// and half extents; not cullable when a coordinate is not finite.
struct CullBox_t {
    float Min[3] = {INFINITY, INFINITY, INFINITY}, Max[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool Finite = true;
    void Add(const _3D &p) {
        const float c[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; i++) {
            if (!std::isfinite(c[i])) Finite = false;
            Min[i] = std::min(Min[i], c[i]), Max[i] = std::max(Max[i], c[i]);
        }
    }
    void Into(FAST_CullBlock_t &b) const {
        b.Cullable = Finite && Min[0] <= Max[0];
        for (int i = 0; i < 3; i++) {
            b.C[i] = b.Cullable ? ((double)Min[i] + Max[i]) / 2 : 0;
            b.E[i] = b.Cullable ? ((double)Max[i] - Min[i]) / 2 : 0;
        }
    }
};

// Which block of a g x g grid over axes u and v of the object's box holds
// point p.
static int CullCell(const _3D &p, const CullBox_t &box, int u, int v, int g) {
    const float c[3] = {p.x, p.y, p.z};
    auto index = [&](int axis) {
        double size = (double)box.Max[axis] - box.Min[axis];
        double t = size > 0 ? ((double)c[axis] - box.Min[axis]) / size * g : 0;
        return t < 0 ? 0 : t >= g ? g - 1 : (int)t;
    };
    return index(u) * g + index(v);
}

// The sums of the first corners of the first and the last quarter of the
// object's polygons.
static void CullQuarterSums(FAST_CullObject_t &c, const Object_t &object) {
    int n = object.PolygonCount, quarter = std::max(1, n / 4);
    for (int part = 0; part < 2; part++) {
        double *sum = c.QuarterSum[part];
        sum[0] = sum[1] = sum[2] = sum[3] = 0;
        for (int k = 0; k < quarter; k++) {
            const Polygon_t &p = object.Polygon[part ? n - quarter + k : k];
            if (p.Count <= 0) continue;
            const _3D &w = object.Vertex[p.Vertex[0]].World;
            sum[0] += w.x, sum[1] += w.y, sum[2] += w.z, sum[3] += 1;
        }
    }
}

// Each polygon's strip (FAST_CullObject_t::Strip), from the last polygon back:
// a quad followed in its cell by a quad whose corners are each one past
// its own starts a strip one longer than that quad's.
static void CullStrips(FAST_CullObject_t &c, const int *cellOf, int n) {
    for (int p = n - 1; p >= 0; p--) {
        const int32_t *quad = c.Quad + 4 * p;
        int strip = quad[0] >= 0;
        if (strip && p + 1 < n && c.Strip[p + 1] > 0 && cellOf[p + 1] == cellOf[p]) {
            const int32_t *next = quad + 4;
            bool row = true;
            for (int i = 0; i < 4; i++) row = row && (int64_t)next[i] == (int64_t)quad[i] + 1;
            if (row) strip = std::min(16, c.Strip[p + 1] + 1);
        }
        c.Strip[p] = (uint8_t)strip;
    }
}

// Makes the blocks of Object into entry; false when it cannot be culled.
static bool CullBuild(FAST_CullObject_t &c, const Object_t &object) {
    int n = object.PolygonCount, vertices = object.VertexCount;
    if (n <= 0 || vertices <= 0 || vertices > VERTCULL_MAX) return false;
    CullBox_t whole;
    c.EdgeSquares = 0;
    for (int p = 0; p < n; p++) {
        const Polygon_t &poly = object.Polygon[p];
        double edges = 0; // of the first two edges from corner 0
        for (int i = 0; i < poly.Count; i++) {
            int k = poly.Vertex[i];
            if (k < 0 || k >= vertices) return false;
            const _3D &w = object.Vertex[k].World, &q0 = object.Vertex[poly.Vertex[0]].World;
            whole.Add(w);
            double x = (double)w.x - q0.x, y = (double)w.y - q0.y, z = (double)w.z - q0.z;
            if (i < 3) edges += x * x + y * y + z * z;
        }
        c.EdgeSquares = std::max(c.EdgeSquares, edges);
    }
    if (!whole.Finite) return false;
    // The grid over the two widest axes, about 256 polygons a block.
    int g = std::max(1, std::min(64, (int)std::lround(std::sqrt(n / 256.0))));
    int axes[3] = {0, 1, 2};
    std::sort(axes, axes + 3, [&](int a, int b) {
        return whole.Max[a] - whole.Min[a] > whole.Max[b] - whole.Min[b];
    });
    // Each polygon's cell by its first corner; (cell, vertex) pairs of its
    // corners, sorted, give each cell's vertices.
    int64_t corners = 0;
    for (int p = 0; p < n; p++) corners += std::max(0, object.Polygon[p].Count);
    CullScratch_t &w = Scratch;
    if (!CullReserve(w.CellOf, w.CellOfCapacity, n) ||
        !CullReserve(w.Pairs, w.PairsCapacity, std::max<int64_t>(corners, 1)) ||
        !CullReserve(w.BlockOf, w.BlockOfCapacity, g * g) ||
        !CullReserve(w.Sides, w.SidesCapacity, g * g))
        return false;
    int *cellOf = w.CellOf, *blockOf = w.BlockOf;
    uint64_t *pairs = w.Pairs;
    uint8_t *sides = w.Sides;
    size_t pairCount = 0;
    int cell = 0;
    for (int p = 0; p < n; p++) {
        const Polygon_t &poly = object.Polygon[p];
        if (poly.Count > 0)
            cell = CullCell(object.Vertex[poly.Vertex[0]].World, whole, axes[0], axes[1], g);
        cellOf[p] = cell;
        for (int i = 0; i < poly.Count; i++)
            pairs[pairCount++] = (uint64_t)cell << 32 | (uint32_t)poly.Vertex[i];
    }
    std::sort(pairs, pairs + pairCount);
    pairCount = std::unique(pairs, pairs + pairCount) - pairs;
    // Blocks in cell order, only cells that hold a polygon.
    std::fill(blockOf, blockOf + g * g, -1);
    std::fill(sides, sides + g * g, 1);
    for (int p = 0; p < n; p++)
        if (object.Polygon[p].Count > CPOLY_MAXCOUNT) sides[cellOf[p]] = 0;
    int blocks = 0, vertexRuns = 0;
    for (size_t i = 0; i < pairCount; i++) {
        int cellHere = (int)(pairs[i] >> 32);
        uint32_t v = (uint32_t)pairs[i];
        bool newCell = i == 0 || (int)(pairs[i - 1] >> 32) != cellHere;
        if (newCell) blockOf[cellHere] = blocks++;
        if (newCell || (uint32_t)pairs[i - 1] + 1 != v) vertexRuns++;
    }
    int runs = 0;
    for (int p = 0; p < n; p++) runs += p == 0 || cellOf[p] != cellOf[p - 1];
    if (!CullReserve(c.Block, c.BlockCapacity, std::max(blocks, 1)) ||
        !CullReserve(c.Visible, c.VisibleCapacity, std::max(blocks, 1)) ||
        !CullReserve(c.Run, c.RunCapacity, runs) ||
        !CullReserve(c.VertexRun, c.VertexRunCapacity, std::max(vertexRuns, 1)) ||
        !CullReserve(c.Quad, c.QuadCapacity, 4 * (int64_t)n) ||
        !CullReserve(c.Strip, c.StripCapacity, n))
        return false;
    for (int p = 0; p < n; p++) {
        const Polygon_t &poly = object.Polygon[p];
        int32_t *quad = c.Quad + 4 * p;
        quad[0] = -1;
        if (poly.Count == 4) std::copy(poly.Vertex, poly.Vertex + 4, quad);
    }
    CullStrips(c, cellOf, n);
    // Each block's vertex runs and box.
    int b = -1, r = 0;
    CullBox_t box;
    for (size_t i = 0; i < pairCount; i++) {
        int cellHere = (int)(pairs[i] >> 32);
        uint32_t v = (uint32_t)pairs[i];
        if (i == 0 || (int)(pairs[i - 1] >> 32) != cellHere) {
            if (b >= 0) box.Into(c.Block[b]);
            b = blockOf[cellHere], box = CullBox_t();
            c.Block[b].FirstVertexRun = r, c.Block[b].VertexRuns = 0;
            c.Block[b].Sides = sides[cellHere];
        }
        if (c.Block[b].VertexRuns == 0 || (uint32_t)pairs[i - 1] + 1 != v) {
            c.VertexRun[r++] = {(int)v, 0, b};
            c.Block[b].VertexRuns++;
        }
        c.VertexRun[r - 1].Count++;
        box.Add(object.Vertex[v].World);
    }
    if (b >= 0) box.Into(c.Block[b]);
    // Polygons of no corner only: one empty block, always hidden by the road.
    if (blocks == 0) {
        blocks = 1, c.Block[0] = FAST_CullBlock_t();
        c.Block[0].Cullable = false;
    }
    // Runs of consecutive polygons in one block.
    for (int k = 0; k < blocks; k++) c.Block[k].Polygons = 0;
    r = 0;
    for (int p = 0; p < n; p++) {
        int block = std::max(0, blockOf[cellOf[p]]);
        c.Block[block].Polygons++;
        if (p > 0 && cellOf[p] == cellOf[p - 1]) {
            c.Run[r - 1].Count++;
            continue;
        }
        c.Run[r++] = {p, 1, block};
    }
    c.BlockCount = blocks, c.RunCount = runs;
    CullQuarterSums(c, object);
    whole.Into(c.Whole);
    c.Whole.Sides = true;
    for (int k = 0; k < blocks; k++) c.Whole.Sides = c.Whole.Sides && c.Block[k].Sides;
    // S: the largest |a| over the object's box, for the margin eps.
    c.Extent[0] = std::max(std::fabs(whole.Min[0]), std::fabs(whole.Max[0]));
    c.Extent[1] = std::max(std::fabs(whole.Min[1]), std::fabs(whole.Max[1]));
    c.Extent[2] = std::max(std::fabs(whole.Min[2]), std::fabs(whole.Max[2]));
    return true;
}

FAST_CullObject_t *FAST_CullFind(const Object_t *Object) {
    if (Object->Placed == 0) return nullptr;
    FAST_CullObject_t &c = CullTable[Object->Placed % FAST_CULL_SLOTS];
    if (c.Placed == Object->Placed && c.Vertex == Object->Vertex && c.Polygon == Object->Polygon &&
        c.VertexCount == Object->VertexCount && c.PolygonCount == Object->PolygonCount)
        return c.Usable ? &c : nullptr;
    c.Placed = Object->Placed, c.Vertex = Object->Vertex, c.Polygon = Object->Polygon;
    c.VertexCount = Object->VertexCount, c.PolygonCount = Object->PolygonCount;
    c.Usable = CullBuild(c, *Object);
    return c.Usable ? &c : nullptr;
}

// eps = 2^-18 (S + 1), S bounding |a| = |R w + t| over a box whose
// coordinates are at most Extent in size.
static double CullEps(const double *e) {
    double s = RowMax[0] * e[0] + RowMax[1] * e[1] + RowMax[2] * e[2] + RowMax[3];
    return (s + 1) * (1.0 / 262144); // 2^-18, exactly
}

bool FAST_CullWholeHidden(const FAST_CullObject_t *Blocks) {
    return FAST_CullHidden(Blocks->Whole, CullEps(Blocks->Extent));
}

// At least what ENG3D_NoPlane compares a normal's square with, noise^2 2
// (|e|^2 + |f|^2), for any polygon of the object: its corners' coordinates
// are at most L (the larger of the largest |World| and S, with room for
// their rounding) in size, so its noise at most L 2^-16; its camera-space
// edges e and f are rotated World edges each moved by the rounding of two
// Aligned floats, at most sqrt(3) 2^-23 L, taken as 2^-21 L (that slack is
// the room for the rounding that parts a plane's floats from the test's
// doubles), so |e|^2 + |f|^2 is at most 2 (RotationNorm sqrt(EdgeSquares)
// + 2^-21 L)^2. Infinite beyond 2^60, where those floats might overflow.
static double CullNoPlaneBelow(const FAST_CullObject_t &c) {
    const double *e = c.Extent;
    double s = RowMax[0] * e[0] + RowMax[1] * e[1] + RowMax[2] * e[2] + RowMax[3];
    double largest = std::max({e[0], e[1], e[2], s}) * (1 + 0x1p-20);
    if (!(s <= 0x1p60 && largest <= 0x1p60 && RotationNorm <= 0x1p10)) return INFINITY;
    double edge = (RotationNorm * std::sqrt(c.EdgeSquares) + largest * 0x1p-21) * (1 + 0x1p-20);
    double noise = largest * 0x1p-16;
    return 2 * noise * noise * 2 * (edge * edge) * (1 + 0x1p-20);
}

int FAST_CullTestBlocks(FAST_CullObject_t *Blocks) {
    double eps = CullEps(Blocks->Extent);
    Blocks->Eps = eps;
    Blocks->NoPlaneBelow = CullNoPlaneBelow(*Blocks);
    Blocks->VisibleCount = 0;
    if (FAST_CullHidden(Blocks->Whole, eps)) { // Visible is not read then
        Blocks->HiddenBlocks = Blocks->BlockCount, Blocks->HiddenPolygons = Blocks->PolygonCount;
        return 0;
    }
    Blocks->HiddenBlocks = Blocks->HiddenPolygons = 0;
    for (int b = 0; b < Blocks->BlockCount; b++) {
        bool seen = Blocks->BlockCount == 1 || !FAST_CullHidden(Blocks->Block[b], eps);
        Blocks->Visible[b] = seen;
        Blocks->VisibleCount += seen;
        Blocks->HiddenBlocks += !seen;
        Blocks->HiddenPolygons += seen ? 0 : Blocks->Block[b].Polygons;
    }
    return Blocks->VisibleCount;
}

// ---------------------------------------------------------------------------
// Groups of consecutive objects of a world

// Makes group g of World's objects afresh.
static void CullMakeGroup(const World_t *World, int g) {
    CullGroup_t &group = CullWorld.Group[g];
    group = CullGroup_t();
    group.Usable = true;
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    int end = std::min(World->Count, (g + 1) * FAST_CULL_GROUP);
    for (int o = g * FAST_CULL_GROUP; o < end; o++) {
        const FAST_CullObject_t *c = FAST_CullFind(&World->Object[o]);
        CullWorld.Placed[o] = World->Object[o].Placed;
        if (!c || !c->Whole.Cullable) {
            group.Usable = false;
            continue;
        }
        group.Blocks += (uint32_t)c->BlockCount, group.Polygons += (uint32_t)c->PolygonCount;
        group.Box.Sides = (o == g * FAST_CULL_GROUP || group.Box.Sides) && c->Whole.Sides;
        for (int i = 0; i < 3; i++) {
            // C -+ E give the box's float bounds exactly.
            lo[i] = std::min(lo[i], c->Whole.C[i] - c->Whole.E[i]);
            hi[i] = std::max(hi[i], c->Whole.C[i] + c->Whole.E[i]);
            group.Extent[i] = std::max(group.Extent[i], c->Extent[i]);
        }
    }
    group.Box.Cullable = group.Usable;
    for (int i = 0; group.Usable && i < 3; i++)
        group.Box.C[i] = (lo[i] + hi[i]) / 2, group.Box.E[i] = (hi[i] - lo[i]) / 2;
}

void FAST_CullBeginWorld(const World_t *World) {
    int groups = (World->Count + FAST_CULL_GROUP - 1) / FAST_CULL_GROUP;
    bool same = CullWorld.Objects == World->Object && CullWorld.Count == World->Count;
    if (!same) {
        CullWorld.Objects = nullptr, CullWorld.Count = 0;
        if (!CullReserve(CullWorld.Placed, CullWorld.PlacedCapacity, std::max(World->Count, 1)) ||
            !CullReserve(CullWorld.Group, CullWorld.GroupCapacity, std::max(groups, 1)))
            return;
        CullWorld.Objects = World->Object, CullWorld.Count = World->Count;
    }
    // One pass over the objects: their Placed against the groups' and the
    // largest of them, each object's record read once.
    int largest = -1, most = 0;
    for (int g = 0; g < groups; g++) {
        bool fresh = same;
        int end = std::min(World->Count, (g + 1) * FAST_CULL_GROUP);
        for (int o = g * FAST_CULL_GROUP; o < end; o++) {
            const Object_t &object = World->Object[o];
            fresh = fresh && CullWorld.Placed[o] == object.Placed;
            if (object.PolygonCount > most) most = object.PolygonCount, largest = o;
        }
        if (!fresh) CullMakeGroup(World, g);
        CullWorld.Group[g].State = 0;
    }
    CullWorld.Largest = largest;
}

int FAST_CullLargest(const World_t *World) {
    if (CullWorld.Objects == World->Object && CullWorld.Count == World->Count)
        return CullWorld.Largest;
    int largest = -1, most = 0;
    for (int o = 0; o < World->Count; o++)
        if (World->Object[o].PolygonCount > most) most = World->Object[o].PolygonCount, largest = o;
    return largest;
}

int FAST_CullGroupRest(const World_t *World, int index, bool reversed) {
    int first = index / FAST_CULL_GROUP * FAST_CULL_GROUP;
    int last = std::min(World->Count, first + FAST_CULL_GROUP) - 1;
    return reversed ? index - first : last - index;
}

bool FAST_CullGroupHidden(const World_t *World, int index) {
    if (CullWorld.Objects != World->Object || CullWorld.Count != World->Count) return false;
    CullGroup_t &group = CullWorld.Group[index / FAST_CULL_GROUP];
    if (!group.Usable) return false;
    if (group.State == 0) {
        bool hidden = FAST_CullHidden(group.Box, CullEps(group.Extent));
        group.State = hidden ? 1 : 2;
        if (hidden) {
            ENG3D_Counted(ENG3D_COUNT_HIDDEN, group.Blocks);
            ENG3D_Counted(ENG3D_COUNT_BOUNDS, group.Polygons);
        }
    }
    return group.State == 1;
}
