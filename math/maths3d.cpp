// maths3d.cpp: points, vectors, 4x4 matrices and the angle tables.
#include "math/maths3d.h"

#include <cmath>
#include <cstring>

#include "math/arith.h"

// Fills the engine's sine and cosine tables and does its vector and 4x4 matrix arithmetic. Angles
// count in steps of pi/128, so 256 steps make a full turn. Both float tables hold zeros until
// M3D_Init has run, while the OfSteps functions do not read them. Products and sums are formed in
// double and rounded to float at the end.
float SinTable[256];
float CosTable[256];

// Coordinates keep only their low 16 bits, so x = 40000 becomes -25536.
_2D P2D(int x, int y) {
    return _2D{ARITH_Low16(x), ARITH_Low16(y)};
}

_3D P3D(float x, float y, float z) {
    return _3D{x, y, z};
}

// Of the double nearest i * pi / 128: cos(64) and sin(128) are therefore
// tiny values, not 0.
void M3D_Init() {
    for (int i = 0; i < 256; i++) {
        SinTable[i] = (float)M3D_SinSteps[i];
        CosTable[i] = (float)M3D_CosSteps[i];
    }
}

// The table's index for a whole step from 0 to 255, else -1 (also for -0,
// whose sine is -0).
static int M3dWholeStep(double steps) {
    // The range test comes first, so that the cast to int is never reached by NaN or a value int
    // cannot hold.
    bool whole = steps >= 0 && steps < 256 && steps == (double)(int)steps && !std::signbit(steps);
    return whole ? (int)steps : -1;
}

double M3D_SinOfSteps(double steps) {
    int i = M3dWholeStep(steps);
    // Steps outside the table are not wrapped: 256 or 64.5 gives index -1 and goes to std::sin.
    return i >= 0 ? M3D_SinSteps[i] : std::sin(steps * 3.141592653589793 / 128);
}

double M3D_CosOfSteps(double steps) {
    int i = M3dWholeStep(steps);
    return i >= 0 ? M3D_CosSteps[i] : std::cos(steps * 3.141592653589793 / 128);
}

void MAT_Identity(Matrix_t mat) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) mat[i][j] = i == j ? 1.0f : 0.0f;
}

void MAT_Copy(const Matrix_t source, Matrix_t dest) {
    // sizeof must name the type, since both array parameters are really pointers.
    std::memcpy(dest, source, sizeof(Matrix_t));
}

// dest must be neither mat1 nor mat2: its elements are written while both are still being read.
void MAT_Mult(const Matrix_t mat1, const Matrix_t mat2, Matrix_t dest) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            dest[i][j] = (float)((double)mat1[i][0] * mat2[0][j] + (double)mat1[i][1] * mat2[1][j] +
                                 (double)mat1[i][2] * mat2[2][j] + (double)mat1[i][3] * mat2[3][j]);
}

float VEC_DotProduct(_3D Vector1, _3D Vector2) {
    return (float)((double)Vector1.x * Vector2.x + (double)Vector1.y * Vector2.y +
                   (double)Vector1.z * Vector2.z);
}

// Swapping the arguments negates the result; (1,0,0) and (0,1,0) give (0,0,1).
_3D VEC_CrossProduct(_3D Vector1, _3D Vector2) {
    _3D r;
    r.x = (float)((double)Vector1.y * Vector2.z - (double)Vector1.z * Vector2.y);
    r.y = (float)((double)Vector1.z * Vector2.x - (double)Vector1.x * Vector2.z);
    r.z = (float)((double)Vector1.x * Vector2.y - (double)Vector1.y * Vector2.x);
    return r;
}

_3D VEC_Difference(_3D Vector1, _3D Vector2) {
    return _3D{(float)((double)Vector1.x - Vector2.x), (float)((double)Vector1.y - Vector2.y),
               (float)((double)Vector1.z - Vector2.z)};
}

// The length is rounded to float before the divisions.
void VEC_Normalize(_3D &Vector) {
    double x = Vector.x, y = Vector.y, z = Vector.z;
    float length = (float)std::sqrt(x * x + y * y + z * z);
    // A zero vector has no direction and stays unchanged, which also avoids dividing by zero.
    if (length == 0.0f) return;
    Vector.x = (float)(x / length);
    Vector.y = (float)(y / length);
    Vector.z = (float)(z / length);
}

void VEC_MultMatrix(const _3D &Source, const Matrix_t mat, _3D &Dest) {
    // Copied before any write, so Source and Dest may be the same vector.
    double x = Source.x, y = Source.y, z = Source.z;
    Dest.x = (float)(x * mat[0][0] + y * mat[1][0] + z * mat[2][0] + mat[3][0]);
    Dest.y = (float)(x * mat[0][1] + y * mat[1][1] + z * mat[2][1] + mat[3][1]);
    Dest.z = (float)(x * mat[0][2] + y * mat[1][2] + z * mat[2][2] + mat[3][2]);
}
