// fast_shared.h: what the fast renderer's geometry (render/fast/geometry.h)
// and its rasterizing (render/fast/raster.h) share: the polygon as set up
// for drawing, the frame's order, the vector headers. The fast path draws
// every frame to the byte as the straightforward path (render/eng3d.cpp)
// draws it; why each stage keeps to that is said beside the stage, and for
// the span drawers at the top of render/fast/spans.cpp.
//
// A frame (frame.cpp): every vertex aligned and coded once (vertices.cpp),
// polygons taken in blocks, passed over by their corners' codes and their
// facing before any plane setup (setup.cpp), clipped on the path the codes
// chose (clip.cpp), then rasterized (raster.cpp) and drawn span by span four
// pixels at a time (spans.cpp) or eight (spans_wide.cpp; spans_512.cpp with
// AVX-512), opaque tiles from their lit copies (littiles.cpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "math/defs2d.h"
#include "math/defs3d.h"
#include "math/maths3d.h"
#include "render/clipping.h"
#include "render/mapping.h"
#include "render/plane.h"
#include "render/roads.h"
#include "render/view.h"
#include "render/zclip3d.h"
#include "world/world3d.h"

// The AVX and AVX2 roads exist on x86 alone, each taken at run time where
// the processor has it. Elsewhere the four-lane road's SSE2 intrinsics come
// as exact forms on the machine's 128-bit vectors: Emscripten's own on
// WebAssembly, SIMDe's elsewhere (NEON on ARM).
#if defined(__x86_64__) || defined(__i386__)
#define FAST_X86 1
#include <immintrin.h>
#else
#define FAST_X86 0
#if defined(__EMSCRIPTEN__)
#include <emmintrin.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>
#endif
#endif

// The four-lane road's name, by what it is built on (FAST_RoadName).
#if FAST_X86
#define FAST_LANES4_NAME "sse2"
#elif defined(__ARM_NEON)
#define FAST_LANES4_NAME "neon"
#elif defined(__wasm_simd128__)
#define FAST_LANES4_NAME "simd128"
#else
#define FAST_LANES4_NAME "portable"
#endif

#define FORCE_INLINE inline __attribute__((always_inline))

// The eight-lane parts' targets: AVX2 on x86 (and the AVX-512 quad walk's
// there); on the web their forms are plain SIMD128 code, which takes none.
#if FAST_X86
#define FAST_AVX2 __attribute__((target("avx2")))
#define FAST_AVX512_QUADS __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq")))
#else
#define FAST_AVX2
#define FAST_AVX512_QUADS
#endif

// The eight-lane road (spans_wide.cpp) is built on x86, and on the web from
// the AVX2 forms of platform/web/wide_forms.h.
#if FAST_X86 || defined(WEB_WIDE)
#define FAST_WIDE 1
#else
#define FAST_WIDE 0
#endif

// The drawers pack four pixels into a 32-bit value, pixel k in bits 8 k to
// 8 k + 7; in memory that is the little-endian order. On a big-endian
// machine the lanes of the four-lane road's SIMDe vectors are native-endian
// views of one byte array, so the low 16 bits of 32-bit lane k are 16-bit
// lane 2 k + 1 there, not 2 k.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define FAST_BIG_ENDIAN 1
#else
#define FAST_BIG_ENDIAN 0
#endif

// A packed value to or from the order of its bytes in memory.
FORCE_INLINE uint32_t FAST_PixelBytes(uint32_t v) {
    return FAST_BIG_ENDIAN ? __builtin_bswap32(v) : v;
}

// The 16-bit lane holding the low half of 32-bit lane k.
#define FAST_LOW16(k) (2 * (k) + FAST_BIG_ENDIAN)

// ---------------------------------------------------------------------------
// The frame (frame.cpp)

// ENG3D_DisplayView's fast pipeline.
void FAST_DisplayView(World_t *World, View_t *View);

// Polygons the fast pipeline takes together: their texture points aligned
// and their clip paths told in one pass over the block, then set up, then
// drawn.
#define FAST_BLOCK 256

// A polygon's plane setup as the fast path hands it on: what
// ENG3D_SetPlane leaves in the globals of the same names (render/plane.h)
// for the straightforward path, and all that the span drawers read of the
// polygon: its plane A x + B y + C z + D = 0 in camera space, its texture
// vectors and its light level.
struct FAST_Setup_t {
    float A, B, C, D;
    __3D O, H, V;
    uint16_t light;
};

// A polygon set up and clipped, waiting to be drawn.
struct FAST_Drawn_t {
    FAST_Setup_t Setup;
    Polygon2D_t Clip;
};

// Whether the fast frame draws World from its last polygon to its first
// (with FAST_Reversed): where the
// first quarter of the largest object's polygons lies farther from the eye
// than its last quarter (on average, by their first corners), its polygons
// come roughly from far to near, and drawn the other way more of their
// pixels are hidden by those already drawn. Never while spans are traced,
// whose order would change, nor while the object is out of view (after
// FAST_CullBeginFrame of the same view). The mean depths come from the mean
// corners kept with the object's blocks (the camera-space z is affine in
// World), or for an object without blocks from some of its polygons.
// Either order draws the same pixels (spans.cpp, E8): this only chooses
// the faster.
bool FAST_ChooseReversed(const World_t *World, const Matrix_t matrix);

// The k-th of n things in drawing order: k itself, or in a reversed frame
// n - 1 - k.
inline int FAST_InTurn(int k, int n, bool reversed) {
    return reversed ? n - 1 - k : k;
}

// TEX_ClearZBuffer, a whole line of entries at a time; FAST_ClearZRange
// entries From to To - 1 alone.
void FAST_ClearZBuffer();
void FAST_ClearZRange(uint32_t From, uint32_t To);

// Nonzero while a frame is drawn from its last polygon to its first, into
// a depth buffer cleared for it: the fast rasterizer then draws a pixel
// also where its depth equals the one held, unless that is TEX_ZEMPTY, so
// that of polygons at the same depth the first in the frame's order still
// wins: the pixels and depths of drawing in order (spans.cpp, E8).
extern uint16_t FAST_Reversed;
