// roads.h: the fast renderer's vector roads: which this processor and build
// can take, which are taken, and the two choices beside them (which
// pipeline draws, how the spans divide), in one record detected once.
// Every road draws the same bytes; the tests and benchmarks choose among
// them through FAST_RoadsScope.
#pragma once

#include <cstdint>

// The roads, one bit each. The four-lane road is the base of the fast
// renderer (SSE2 on x86, NEON on ARM, SIMD128 on the web, plain code
// elsewhere); the others exist on x86 alone, but for AVX2's, which the web
// build makes of pairs of SIMD128 forms (platform/web/wide_forms.h).
enum {
    FAST_ROAD_LANES4 = 1,          // spans four pixels at a time, the depth clear
    FAST_ROAD_AVX = 2,             // alignment, vertex codes and texturing four at a time
    FAST_ROAD_AVX2 = 4,            // spans eight pixels at a time, the depth clear, tile checks
    FAST_ROAD_AVX512_VERTICES = 8, // alignment and codes eight vertices at a time (F, VL)
    FAST_ROAD_AVX512_SPANS = 16,   // opaque tiles' spans sixteen pixels at a time (F, VL, BW)
    FAST_ROAD_AVX512_QUADS = 32,   // quads walked in the AVX-512 build (F, VL, BW, DQ)
};
#define FAST_ROAD_COUNT 6
#define FAST_ROAD_ALL ((unsigned)((1u << FAST_ROAD_COUNT) - 1))

struct FAST_Roads_t {
    unsigned Has;    // the roads this processor and build can take
    unsigned Chosen; // the roads taken, always within Has (set through FAST_Choose)
    uint16_t Fast;   // 1: ENG3D_DisplayView runs the fast pipeline; 0: the reference
    // 1: the spans divide in single precision with an exact check, falling
    // back to double where the check cannot vouch for a quotient; 0: always
    // in double. Both give the same pixels.
    uint16_t Single;
    // Threads that draw each frame of the fast pipeline: 1, the calling
    // thread alone, block by block; more, the frame's polygons all set up
    // first, then drawn in bands of rows by that many threads (the calling
    // one among them). The same pixels either way.
    uint16_t Threads;
};

// Starts as the processor allows: every road it has, the fast pipeline,
// single-precision division, one thread.
extern FAST_Roads_t FAST_Roads;

// Whether `road` is taken.
inline bool FAST_Takes(unsigned road) {
    return (FAST_Roads.Chosen & road) != 0;
}

// Takes the roads of `roads` that the processor has, and no others.
void FAST_Choose(unsigned roads);

// The road's short name, as the test summary prints it ("avx2"; the
// four-lane road by what it is built on: "sse2", "neon", "simd128" or
// "portable", plain code through SIMDe).
const char *FAST_RoadName(unsigned road);

// FAST_Roads as it is now, put back when the scope ends: tests and
// benchmarks change it inside one (FAST_Choose, Fast, Single, Threads).
struct FAST_RoadsScope {
    FAST_RoadsScope() : Saved(FAST_Roads) {}
    explicit FAST_RoadsScope(unsigned roads) : Saved(FAST_Roads) { FAST_Choose(roads); }
    FAST_RoadsScope(const FAST_RoadsScope &) = delete;
    FAST_RoadsScope &operator=(const FAST_RoadsScope &) = delete;
    ~FAST_RoadsScope() { FAST_Roads = Saved; }
    const FAST_Roads_t Saved;
};
