// stats.h: what the engine counts of the frame it draws, for the benchmark
// and the tests, and, in a build with ENGINE_STAGE_CLOCKS, the clock ticks
// each stage of the frame took.
#pragma once

#include <cstdint>

#if ENGINE_STAGE_CLOCKS
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#include <chrono>
#endif
#endif

// What is counted. Every polygon of the frame's objects is seen and ends in
// exactly one of the six outcomes after it; the rest count work. A new
// counter takes an entry here and its line in ENG3D_CountName.
enum ENG3D_Count {
    ENG3D_COUNT_SEEN,      // polygons of the frame's objects
    ENG3D_COUNT_BOUNDS,    // passed over with their object or block, out of view (fast path)
    ENG3D_COUNT_CODES,     // passed over by their corners' codes (fast path)
    ENG3D_COUNT_BACKFACE,  // facing away from the eye, or seen edge-on
    ENG3D_COUNT_UNLOADED,  // their texture not loaded
    ENG3D_COUNT_CLIPPED,   // clipping left nothing of them
    ENG3D_COUNT_DRAWN,     // handed to the rasterizer
    ENG3D_COUNT_SPANS,     // spans handed to the span drawers
    ENG3D_COUNT_GROUPS,    // groups of 4, 8 or 16 pixels the fast drawers tested
    ENG3D_COUNT_LITCOPIES, // lit copies of tiles made (fast path)
    ENG3D_COUNT_HIDDEN, // blocks of polygons found out of view, those of hidden objects too (fast
                        // path)
    ENG3D_COUNTS
};

// The stages of a frame that the clocks tell apart. The fast path marks
// them a block of polygons at a time, the straightforward one a polygon at
// a time.
enum ENG3D_Stage {
    ENG3D_STAGE_CLEAR,  // depth buffer
    ENG3D_STAGE_ALIGN,  // camera matrix, vertices into camera space and coded
    ENG3D_STAGE_CULL,   // a block's codes, facing and texture points (fast path)
    ENG3D_STAGE_SETUP,  // plane setup and clipping
    ENG3D_STAGE_RASTER, // rasterization and spans
    ENG3D_STAGES
};

// The counts and stage ticks of the last frame ENG3D_DisplayView drew: it
// sets them to 0 as it starts.
struct ENG3D_Counters_t {
    uint32_t Count[ENG3D_COUNTS];
    uint64_t StageTicks[ENG3D_STAGES]; // with ENGINE_STAGE_CLOCKS only
};
extern ENG3D_Counters_t ENG3D_Counters;

// The record ENG3D_Counted counts into on this thread: ENG3D_Counters, or
// for a thread that helps draw a frame in bands its own, which is added to
// ENG3D_Counters once the frame is drawn.
extern __thread ENG3D_Counters_t *ENG3D_CountInto;

// What a counter counts, and a stage's name, in a few words.
const char *ENG3D_CountName(int count);
const char *ENG3D_StageName(int stage);

inline void ENG3D_Counted(ENG3D_Count count, uint32_t n = 1) {
    ENG3D_CountInto->Count[count] += n;
}

#if ENGINE_STAGE_CLOCKS
// A cheap clock: the time stamp counter on x86, nanoseconds elsewhere.
inline uint64_t ENG3D_StageClock() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
#endif
}
extern uint64_t ENG3D_StageLast;
// The frame's clock starts; each mark adds the ticks since the one before
// to `stage`.
inline void ENG3D_StageStart() {
    ENG3D_StageLast = ENG3D_StageClock();
}
inline void ENG3D_StageMark(ENG3D_Stage stage) {
    uint64_t now = ENG3D_StageClock();
    ENG3D_Counters.StageTicks[stage] += now - ENG3D_StageLast;
    ENG3D_StageLast = now;
}
#else
inline void ENG3D_StageStart() {}
inline void ENG3D_StageMark(ENG3D_Stage) {}
#endif
