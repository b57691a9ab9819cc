// stages.h: the benchmark's stage-by-stage copy of the frame pipeline, for
// the share of each stage: the same calls in the same order as
// ENG3D_DisplayView, able to stop after any stage, with no timing inside.
#pragma once

#include <cstdint>

#include "world/world3d.h"

// What a stage's time is counted as.
enum BENCH_Label {
    BENCH_UPDATE,  // input, steering, world update
    BENCH_CLEAR,   // frame buffer and depth buffer
    BENCH_ALIGN,   // camera matrix and alignment of every object
    BENCH_PLANE,   // plane setup
    BENCH_CLIP,    // near clipping, projection, view clipping
    BENCH_RASTER,  // rasterization and spans
    BENCH_PRESENT, // presentation
    BENCH_LABELS
};

// Stages of a frame of each path, presentation included: the loop runs
// stage 1 (update), BENCH_Frame the stages 2 to count - 1, and the last is
// the presentation.
int BENCH_StageCount(uint16_t fast);

// The label of stage s (1 to BENCH_StageCount) of a path.
BENCH_Label BENCH_StageLabel(uint16_t fast, int s);
const char *BENCH_LabelName(int label);

// Stages 2 to last of one frame of World seen from View, through the
// straightforward (fast 0) or the fast functions. With last at
// BENCH_StageCount - 1 it draws exactly what ENG3D_DisplayView draws.
void BENCH_Frame(World_t *World, View_t *View, uint16_t fast, int last);
