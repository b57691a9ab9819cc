// maths3d.h: points, vectors, 4x4 matrices and the angle tables.
//
// Every expression is evaluated in double and rounded to float once, when it
// is stored into a float field.
#pragma once

#include "math/defs2d.h"
#include "math/defs3d.h"

// Sine and cosine of angle i (i/256 of a turn); zero until M3D_Init.
extern float SinTable[256];
extern float CosTable[256];

// A screen point; x and y keep their low 16 bits.
_2D P2D(int x, int y);
// A space point.
_3D P3D(float x, float y, float z);

// Fills SinTable and CosTable (from M3D_SinSteps and M3D_CosSteps). Called
// once by the engine start.
void M3D_Init();

// sin and cos of pi * i / 128 for the whole steps i = 0 to 255, as glibc
// gives them (math/steps.cpp).
extern const double M3D_SinSteps[256];
extern const double M3D_CosSteps[256];

// std::sin and std::cos of steps * pi / 128: at a whole step from 0 to 255
// glibc's value from the tables, on every platform; between whole steps and
// beyond them the C library's.
double M3D_SinOfSteps(double steps);
double M3D_CosOfSteps(double steps);

// Sets mat to the identity.
void MAT_Identity(Matrix_t mat);
// Copies source into dest, bit for bit.
void MAT_Copy(const Matrix_t source, Matrix_t dest);
// dest = mat1 * mat2 (mat1 applied first). dest must differ from both.
void MAT_Mult(const Matrix_t mat1, const Matrix_t mat2, Matrix_t dest);

// Vector1 . Vector2, summed in double and rounded to float once.
float VEC_DotProduct(_3D Vector1, _3D Vector2);
// Right-handed Vector1 x Vector2.
_3D VEC_CrossProduct(_3D Vector1, _3D Vector2);
// Vector1 - Vector2.
_3D VEC_Difference(_3D Vector1, _3D Vector2);
// Scales Vector to length 1; a zero vector is left unchanged.
void VEC_Normalize(_3D &Vector);
// Dest = Source * mat as a row vector with the translation row added;
// column 3 is ignored. Dest must differ from Source.
void VEC_MultMatrix(const _3D &Source, const Matrix_t mat, _3D &Dest);
