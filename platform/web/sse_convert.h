// sse_convert.h: the two SSE2 truncating conversions of the fast renderer in
// WebAssembly's own vector instructions, included ahead of every source of
// the web build (platform/web/web.cmake).
//
// This Emscripten's SSE2 header converts them one lane at a time through
// lrint, which made the fast renderer slower than the straightforward one
// in the browser. Here they are a saturating vector conversion with the
// lanes that x86 gives as INT32_MIN (NaN, or out of the int range) set to
// it: the same bits as the x86 instructions.
#pragma once

#include <emmintrin.h>
#include <wasm_simd128.h>

#include <cstdint>

// cvttps2dq: four floats truncated; NaN and values beyond the range give
// INT32_MIN. Saturation already gives it below the range.
static inline __m128i WEB_mm_cvttps_epi32(__m128 a) {
    v128_t inside = wasm_f32x4_lt((v128_t)a, wasm_f32x4_splat(2147483648.0f));
    return (__m128i)wasm_v128_bitselect(wasm_i32x4_trunc_sat_f32x4((v128_t)a),
                                        wasm_i32x4_splat(INT32_MIN), inside);
}

// cvttpd2dq: two doubles truncated into the low lanes, the upper two 0.
static inline __m128i WEB_mm_cvttpd_epi32(__m128d a) {
    v128_t inside = wasm_f64x2_lt((v128_t)a, wasm_f64x2_splat(2147483648.0));
    // Each 64-bit lane's mask as the 32-bit lane of its quotient; lanes 2
    // and 3 keep the conversion's zeros.
    inside = wasm_i32x4_shuffle(inside, wasm_i32x4_splat(-1), 0, 2, 4, 4);
    return (__m128i)wasm_v128_bitselect(wasm_i32x4_trunc_sat_f64x2_zero((v128_t)a),
                                        wasm_i32x4_splat(INT32_MIN), inside);
}

#define _mm_cvttps_epi32 WEB_mm_cvttps_epi32
#define _mm_cvttpd_epi32 WEB_mm_cvttpd_epi32
