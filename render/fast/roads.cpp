// roads.cpp: the one detection of the vector roads the processor has.
#include "render/roads.h"

#include "render/fast/fast_shared.h"

// Detects once, during static initialisation, which vector roads the processor has, as a mask of
// bits; FAST_Choose then narrows the mask in use, and FAST_RoadName names a single bit.
static unsigned FastDetectRoads() {
    unsigned has = FAST_ROAD_LANES4;
#if FAST_X86
    // Fills the data the queries below read, as this can run before the runtime's own constructor
    // has.
    __builtin_cpu_init();
    bool f = __builtin_cpu_supports("avx512f"), vl = __builtin_cpu_supports("avx512vl");
    bool bw = __builtin_cpu_supports("avx512bw"), dq = __builtin_cpu_supports("avx512dq");
    if (__builtin_cpu_supports("avx")) has |= FAST_ROAD_AVX;
    if (__builtin_cpu_supports("avx2")) has |= FAST_ROAD_AVX2;
    if (f && vl) has |= FAST_ROAD_AVX512_VERTICES;
    // The AVX-512 roads nest: with f and vl but no bw, only the vertices bit is set.
    if (f && vl && bw) has |= FAST_ROAD_AVX512_SPANS;
    if (f && vl && bw && dq) has |= FAST_ROAD_AVX512_QUADS;
#elif FAST_WIDE
    has |= FAST_ROAD_AVX2;
#endif
    return has;
}

// Must stay above FAST_Roads, since initialisers within a file run in order.
static const unsigned FastHas = FastDetectRoads();
FAST_Roads_t FAST_Roads = {FastHas, FastHas, 1, 1, 1};

void FAST_Choose(unsigned roads) {
    // Has stays whole, so a later call can widen the choice again.
    FAST_Roads.Chosen = roads & FAST_Roads.Has;
}

// Matches one bit exactly; a mask of several gives "?".
const char *FAST_RoadName(unsigned road) {
    switch (road) {
    case FAST_ROAD_LANES4:
        return FAST_LANES4_NAME;
    case FAST_ROAD_AVX:
        return "avx";
    case FAST_ROAD_AVX2:
        return "avx2";
    case FAST_ROAD_AVX512_VERTICES:
        return "avx512-vertices";
    case FAST_ROAD_AVX512_SPANS:
        return "avx512-spans";
    case FAST_ROAD_AVX512_QUADS:
        return "avx512-quads";
    default:
        return "?";
    }
}
