// stats.cpp: the frame's counters and their names.
#include "render/stats.h"

// Holds the frame's shared record and turns counter and stage numbers into constant strings, which
// callers need not free.
ENG3D_Counters_t ENG3D_Counters;
// Each thread starts out pointing at the shared record, and counting adds without atomics, so a
// helper thread must point this at its own record first.
__thread ENG3D_Counters_t *ENG3D_CountInto = &ENG3D_Counters;
#if ENGINE_STAGE_CLOCKS
// Not per thread, unlike the pointer above: a mark made on a second thread would cut short the
// first one's interval.
uint64_t ENG3D_StageLast;
#endif

const char *ENG3D_CountName(int count) {
    switch (count) {
    case ENG3D_COUNT_SEEN:
        return "polygons seen";
    case ENG3D_COUNT_BOUNDS:
        return "passed over out of view";
    case ENG3D_COUNT_CODES:
        return "passed over by their codes";
    case ENG3D_COUNT_BACKFACE:
        return "back faces";
    case ENG3D_COUNT_UNLOADED:
        return "texture not loaded";
    case ENG3D_COUNT_CLIPPED:
        return "clipped away";
    case ENG3D_COUNT_DRAWN:
        return "drawn";
    case ENG3D_COUNT_SPANS:
        return "spans";
    case ENG3D_COUNT_GROUPS:
        return "pixel groups";
    case ENG3D_COUNT_LITCOPIES:
        return "lit copies made";
    case ENG3D_COUNT_HIDDEN:
        return "blocks out of view";
    }
    // Reached by ENG3D_COUNTS, out-of-range numbers and a counter without a case here, so the
    // result is never null.
    return "?";
}

const char *ENG3D_StageName(int stage) {
    switch (stage) {
    case ENG3D_STAGE_CLEAR:
        return "clear";
    case ENG3D_STAGE_ALIGN:
        return "alignment and vertex codes";
    case ENG3D_STAGE_CULL:
        return "culling and facing";
    case ENG3D_STAGE_SETUP:
        return "plane setup and clipping";
    case ENG3D_STAGE_RASTER:
        return "rasterization and spans";
    }
    return "?";
}
