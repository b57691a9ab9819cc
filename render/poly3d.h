// poly3d.h: the polygon rasterizer: a fan of triangles walked row by row,
// each row handed to the span renderer.
#pragma once

#include <cstdint>

#include "math/defs2d.h"
#include "render/clipping.h"

// One span as handed to TEX_HLine: pixels x1 to x2 - 1 of row y.
struct POLY3D_Span_t {
    uint16_t x1, x2, y, texture;
};

// Capacity of the span trace.
#define POLY3D_TRACEMAX 256

// Span trace, for tests and tools: while Record is non-zero every span sent
// to TEX_HLine is counted in Count and the first POLY3D_TRACEMAX are kept.
struct POLY3D_Trace_t {
    int Record;
    int Count;
    POLY3D_Span_t Span[POLY3D_TRACEMAX];
};
extern POLY3D_Trace_t POLY3D_Trace;

// Draws Polygon as the fan (0, 1, 2), (0, 2, 3), ... with its Texture taken
// as a signed 8-bit number; fewer than 3 points draw nothing. The plane
// setup of the same polygon must be current.
void POLY3D_Draw(Polygon2D_t *Polygon);

// Draws one triangle with texture c: each row from the left side up to one
// pixel before the right side. Rows outside the frame buffer are not drawn.
void POLY3D_Triangle(_2D p1, _2D p2, _2D p3, int8_t c);
