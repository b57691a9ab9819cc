// transfrm.cpp: building transformation matrices.
#include "math/transfrm.h"

#include "math/maths3d.h"

// Each builder multiplies the caller's matrix by one-step matrices through these shared globals,
// as MAT_Mult cannot write over its operands; two threads must not build at once.
Matrix_t mat1;
Matrix_t mat2;

void TR_Translate(Matrix_t matrix, float tx, float ty, float tz) {
    Matrix_t tmat;
    MAT_Identity(tmat);
    // Points are row vectors, so the move sits in row 3.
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
    // The mask wraps whole turns and negatives: 256 becomes 0, -1 becomes 255.
    int ix = (int)((unsigned)ax & 255), iy = (int)((unsigned)ay & 255);
    int iz = (int)((unsigned)az & 255);
    float cx = CosTable[ix], sx = SinTable[ix];
    float cy = CosTable[iy], sy = SinTable[iy];
    float cz = CosTable[iz], sz = SinTable[iz];
    // With ax = 64, a quarter turn, row 1 sends +y to +z.
    Matrix_t xmat = {{1, 0, 0, 0}, {0, cx, sx, 0}, {0, -sx, cx, 0}, {0, 0, 0, 1}};
    Matrix_t ymat = {{cy, 0, -sy, 0}, {0, 1, 0, 0}, {sy, 0, cy, 0}, {0, 0, 0, 1}};
    Matrix_t zmat = {{cz, sz, 0, 0}, {-sz, cz, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    MAT_Mult(matrix, ymat, mat1);
    MAT_Mult(mat1, xmat, mat2);
    // The matrix was last read by the first product, so this one can overwrite it without a copy.
    MAT_Mult(mat2, zmat, matrix);
}
