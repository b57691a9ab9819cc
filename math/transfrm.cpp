// transfrm.cpp: building transformation matrices and applying them to objects.
#include "math/transfrm.h"

#include "math/maths3d.h"

#include <immintrin.h>

#include <cstring>

Matrix_t mat1;
Matrix_t mat2;

void TR_Translate(Matrix_t matrix, float tx, float ty, float tz) {
    Matrix_t tmat;
    MAT_Identity(tmat);
    tmat[3][0] = tx;
    tmat[3][1] = ty;
    tmat[3][2] = tz;
    MAT_Mult(matrix, tmat, mat1);
    MAT_Copy(mat1, matrix);
}

void TR_Scale(Matrix_t matrix, float sx, float sy, float sz) {
    Matrix_t smat;
    MAT_Identity(smat);
    smat[0][0] = sx;
    smat[1][1] = sy;
    smat[2][2] = sz;
    MAT_Mult(matrix, smat, mat1);
    MAT_Copy(mat1, matrix);
}

// The three products are rounded one after the other; the combined rotation
// is never formed as one matrix.
void TR_Rotate(Matrix_t matrix, int ax, int ay, int az) {
    int ix = (int)((unsigned)ax & 255), iy = (int)((unsigned)ay & 255);
    int iz = (int)((unsigned)az & 255);
    float cx = CosTable[ix], sx = SinTable[ix];
    float cy = CosTable[iy], sy = SinTable[iy];
    float cz = CosTable[iz], sz = SinTable[iz];
    Matrix_t xmat = {{1, 0, 0, 0}, {0, cx, sx, 0}, {0, -sx, cx, 0}, {0, 0, 0, 1}};
    Matrix_t ymat = {{cy, 0, -sy, 0}, {0, 1, 0, 0}, {sy, 0, cy, 0}, {0, 0, 0, 1}};
    Matrix_t zmat = {{cz, sz, 0, 0}, {-sz, cz, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    MAT_Mult(matrix, ymat, mat1);
    MAT_Mult(mat1, xmat, mat2);
    MAT_Mult(mat2, zmat, matrix);
}

void TR_Object(Object_t &Object, const Matrix_t matrix) {
    for (int v = 0; v < Object.VertexCount; v++)
        VEC_MultMatrix(Object.Vertex[v].Local, matrix, Object.Vertex[v].World);
    for (int p = 0; p < Object.PolygonCount; p++) {
        Polygon_t &poly = Object.Polygon[p];
        VEC_MultMatrix(poly.P.Local, matrix, poly.P.World);
        VEC_MultMatrix(poly.M.Local, matrix, poly.M.World);
        VEC_MultMatrix(poly.N.Local, matrix, poly.N.World);
    }
}

void TR_AlignObject(Object_t &Object, const Matrix_t matrix) {
    for (int v = 0; v < Object.VertexCount; v++)
        VEC_MultMatrix(Object.Vertex[v].World, matrix, Object.Vertex[v].Aligned);
    for (int p = 0; p < Object.PolygonCount; p++) {
        Polygon_t &poly = Object.Polygon[p];
        VEC_MultMatrix(poly.P.World, matrix, poly.P.Aligned);
        VEC_MultMatrix(poly.M.World, matrix, poly.M.Aligned);
        VEC_MultMatrix(poly.N.World, matrix, poly.N.Aligned);
    }
}

void TR_AlignTexturePointsFast(Object_t &Object, const Matrix_t matrix, int first, int count) {
    const Vertex_t *vertex = Object.Vertex;
    Polygon_t *polygon = Object.Polygon;
    for (int p = first; p < first + count; p++) {
        Polygon_t &poly = polygon[p];
        if (poly.Count < 3) {
            VEC_MultMatrix(poly.P.World, matrix, poly.P.Aligned);
            VEC_MultMatrix(poly.M.World, matrix, poly.M.Aligned);
            VEC_MultMatrix(poly.N.World, matrix, poly.N.Aligned);
            continue;
        }
        // The anchoring makes P the second corner, M the first, N the third.
        const int *corner = poly.Vertex;
        TR_AlignTexturePoint(poly.P, vertex[corner[1]], matrix);
        TR_AlignTexturePoint(poly.M, vertex[corner[0]], matrix);
        TR_AlignTexturePoint(poly.N, vertex[corner[2]], matrix);
    }
}

// The matrix's columns in double: x and y side by side for SSE2, z apart.
struct TrColumns_t {
    __m128d xy[4];
    double z[4];
};

static TrColumns_t TrColumns(const Matrix_t matrix) {
    TrColumns_t c;
    for (int r = 0; r < 4; r++) {
        c.xy[r] = _mm_set_pd(matrix[r][1], matrix[r][0]);
        c.z[r] = matrix[r][2];
    }
    return c;
}

// VEC_MultMatrix with the x and y components formed together: the same
// products and sums in the same order, so the same floats.
static inline void TrMultiply(const _3D &s, const TrColumns_t &c, _3D &d) {
    double x = s.x, y = s.y, z = s.z;
    __m128d xy =
        _mm_add_pd(_mm_mul_pd(_mm_set1_pd(x), c.xy[0]), _mm_mul_pd(_mm_set1_pd(y), c.xy[1]));
    xy = _mm_add_pd(_mm_add_pd(xy, _mm_mul_pd(_mm_set1_pd(z), c.xy[2])), c.xy[3]);
    __m128 f = _mm_cvtpd_ps(xy);
    d.x = _mm_cvtss_f32(f);
    d.y = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
    d.z = (float)(x * c.z[0] + y * c.z[1] + z * c.z[2] + c.z[3]);
}

static void TrAlignVerticesSse2(Object_t &Object, const Matrix_t matrix) {
    TrColumns_t columns = TrColumns(matrix);
    for (int v = 0; v < Object.VertexCount; v++)
        TrMultiply(Object.Vertex[v].World, columns, Object.Vertex[v].Aligned);
}

// With AVX the three components of a vertex are formed in one register of
// four doubles, row r of the matrix in lanes 0 to 2: again the same
// products and sums in the same order. The fourth lane is never stored.
__attribute__((target("avx"))) static void TrAlignVerticesAvx(Object_t &Object,
                                                              const Matrix_t matrix) {
    __m256d row[4];
    for (int r = 0; r < 4; r++) row[r] = _mm256_set_pd(0, matrix[r][2], matrix[r][1], matrix[r][0]);
    Vertex_t *vertex = Object.Vertex;
    int count = Object.VertexCount;
    for (int v = 0; v < count; v++) {
        const _3D &s = vertex[v].World;
        __m256d d = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(s.x), row[0]),
                                  _mm256_mul_pd(_mm256_set1_pd(s.y), row[1]));
        d = _mm256_add_pd(_mm256_add_pd(d, _mm256_mul_pd(_mm256_set1_pd(s.z), row[2])), row[3]);
        __m128 f = _mm256_cvtpd_ps(d);
        _3D &a = vertex[v].Aligned;
        _mm_storeu_si64(&a.x, _mm_castps_si128(f));
        a.z = _mm_cvtss_f32(_mm_movehl_ps(f, f));
    }
}

void TR_AlignVerticesFast(Object_t &Object, const Matrix_t matrix) {
    if (M3D_UseAvx())
        TrAlignVerticesAvx(Object, matrix);
    else
        TrAlignVerticesSse2(Object, matrix);
}

void TR_AlignObjectFast(Object_t &Object, const Matrix_t matrix) {
    TR_AlignVerticesFast(Object, matrix);
    TR_AlignTexturePointsFast(Object, matrix, 0, Object.PolygonCount);
}
