// wide_forms.h: the AVX2 intrinsics of the fast renderer's eight-lane road
// as pairs of 128-bit forms, included ahead of every source of the web
// build after sse_convert.h (platform/web/web.cmake), so that the page
// draws its spans eight pixels at a time as x86 with AVX2 does.
//
// Each form gives the AVX2 instruction's bits. Most are the instruction's
// two 128-bit halves through Emscripten's SSE4.1 header over WebAssembly's
// SIMD128 (and sse_convert.h's conversions); the few that cross the halves
// (the lane permute, the widenings, the variable shift) are made from both,
// lane for lane. Only the forms the road uses are here: an
// AVX2 intrinsic that the road takes up needs its form too, or the web
// build stops at its first use (scripts/test.sh builds the page).
// (SIMDe's AVX2 forms build as well, but this SIMDe makes most of them lane
// by lane in WebAssembly: the castle frame took eight times as long.)
#pragma once

#include <smmintrin.h>

#include "sse_convert.h"

// The eight-lane road is built (render/fast/fast_shared.h).
#define WEB_WIDE 1

struct WEB_m256i {
    __m128i lo, hi;
};
struct WEB_m256 {
    __m128 lo, hi;
};
struct WEB_m256d {
    __m128d lo, hi;
};
typedef WEB_m256i __m256i;
typedef WEB_m256 __m256;
typedef WEB_m256d __m256d;

#define WEB_FORM static inline __attribute__((always_inline))

// Forms of two operands, lane for lane.
#define WEB_PAIR(type, name, half)                                                                 \
    WEB_FORM type name(type a, type b) {                                                           \
        return {half(a.lo, b.lo), half(a.hi, b.hi)};                                               \
    }
WEB_PAIR(__m256i, _mm256_add_epi32, _mm_add_epi32)
WEB_PAIR(__m256i, _mm256_sub_epi32, _mm_sub_epi32)
WEB_PAIR(__m256i, _mm256_mullo_epi32, _mm_mullo_epi32)
WEB_PAIR(__m256i, _mm256_max_epi32, _mm_max_epi32)
WEB_PAIR(__m256i, _mm256_min_epi32, _mm_min_epi32)
WEB_PAIR(__m256i, _mm256_and_si256, _mm_and_si128)
WEB_PAIR(__m256i, _mm256_or_si256, _mm_or_si128)
WEB_PAIR(__m256i, _mm256_xor_si256, _mm_xor_si128)
WEB_PAIR(__m256i, _mm256_andnot_si256, _mm_andnot_si128)
WEB_PAIR(__m256i, _mm256_cmpeq_epi32, _mm_cmpeq_epi32)
WEB_PAIR(__m256i, _mm256_cmpgt_epi32, _mm_cmpgt_epi32)
WEB_PAIR(__m256, _mm256_mul_ps, _mm_mul_ps)
WEB_PAIR(__m256, _mm256_div_ps, _mm_div_ps)
WEB_PAIR(__m256d, _mm256_add_pd, _mm_add_pd)
WEB_PAIR(__m256d, _mm256_mul_pd, _mm_mul_pd)
WEB_PAIR(__m256d, _mm256_div_pd, _mm_div_pd)
#undef WEB_PAIR

WEB_FORM __m256i _mm256_abs_epi32(__m256i a) {
    return {_mm_abs_epi32(a.lo), _mm_abs_epi32(a.hi)};
}
WEB_FORM __m256i _mm256_slli_epi32(__m256i a, int n) {
    return {_mm_slli_epi32(a.lo, n), _mm_slli_epi32(a.hi, n)};
}
WEB_FORM __m256i _mm256_srli_epi32(__m256i a, int n) {
    return {_mm_srli_epi32(a.lo, n), _mm_srli_epi32(a.hi, n)};
}
WEB_FORM __m256i _mm256_srai_epi32(__m256i a, int n) {
    return {_mm_srai_epi32(a.lo, n), _mm_srai_epi32(a.hi, n)};
}

// vpsllvd: each lane shifted by its own count, 0 for a count above 31.
// WebAssembly shifts all lanes alike, so lane by lane.
WEB_FORM __m128i WEB_mm_sllv_epi32(__m128i a, __m128i n) {
    alignas(16) uint32_t v[4], c[4];
    _mm_store_si128((__m128i *)v, a);
    _mm_store_si128((__m128i *)c, n);
    for (int k = 0; k < 4; k++) v[k] = c[k] > 31 ? 0 : v[k] << c[k];
    return _mm_load_si128((const __m128i *)v);
}
WEB_FORM __m256i _mm256_sllv_epi32(__m256i a, __m256i n) {
    return {WEB_mm_sllv_epi32(a.lo, n.lo), WEB_mm_sllv_epi32(a.hi, n.hi)};
}

// vpermd: lane k of the result is lane (index k & 7) of a. Each 32-bit
// index becomes its four byte indexes into a's 32 bytes; a swizzle of each
// half gives 0 for byte indexes outside it.
WEB_FORM __m128i WEB_Permute4(__m256i a, __m128i index) {
    v128_t k = wasm_i32x4_shl(wasm_v128_and((v128_t)index, wasm_i32x4_splat(7)), 2);
    v128_t bytes =
        wasm_i8x16_add(wasm_i8x16_shuffle(k, k, 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12),
                       wasm_i32x4_splat(0x03020100));
    return (__m128i)wasm_v128_or(
        wasm_i8x16_swizzle((v128_t)a.lo, bytes),
        wasm_i8x16_swizzle((v128_t)a.hi, wasm_i8x16_sub(bytes, wasm_i8x16_splat(16))));
}
WEB_FORM __m256i _mm256_permutevar8x32_epi32(__m256i a, __m256i index) {
    return {WEB_Permute4(a, index.lo), WEB_Permute4(a, index.hi)};
}

// vpblendd: lane k from b where bit k of the constant is set.
WEB_FORM __m256i _mm256_blend_epi32(__m256i a, __m256i b, int lanes) {
    auto bit = [lanes](int k) { return -((lanes >> k) & 1); };
    __m128i lo = _mm_setr_epi32(bit(0), bit(1), bit(2), bit(3));
    __m128i hi = _mm_setr_epi32(bit(4), bit(5), bit(6), bit(7));
    return {_mm_or_si128(_mm_and_si128(lo, b.lo), _mm_andnot_si128(lo, a.lo)),
            _mm_or_si128(_mm_and_si128(hi, b.hi), _mm_andnot_si128(hi, a.hi))};
}

// vpshufd, in each half (the pattern a constant).
#define _mm256_shuffle_epi32(a, pattern)                                                           \
    __extension__({                                                                                \
        __m256i web_a = (a);                                                                       \
        __m256i web_r = {_mm_shuffle_epi32(web_a.lo, (pattern)),                                   \
                         _mm_shuffle_epi32(web_a.hi, (pattern))};                                  \
        web_r;                                                                                     \
    })

// vpextrd of lane k (a constant).
#define _mm256_extract_epi32(a, k)                                                                 \
    __extension__({                                                                                \
        __m256i web_a = (a);                                                                       \
        ((k)&4) ? _mm_extract_epi32(web_a.hi, (k)&3) : _mm_extract_epi32(web_a.lo, (k)&3);         \
    })

WEB_FORM int _mm256_testz_si256(__m256i a, __m256i b) {
    return _mm_testz_si128(a.lo, b.lo) & _mm_testz_si128(a.hi, b.hi);
}
// pblendvb: b's bytes where the mask's byte is negative. (A compare, not
// Emscripten's shift of every byte, which WebAssembly's x86 code emulates.)
WEB_FORM __m128i WEB_mm_blendv_epi8(__m128i a, __m128i b, __m128i mask) {
    v128_t negative = wasm_i8x16_lt((v128_t)mask, wasm_i8x16_splat(0));
    return (__m128i)wasm_v128_bitselect((v128_t)b, (v128_t)a, negative);
}
WEB_FORM __m256i _mm256_blendv_epi8(__m256i a, __m256i b, __m256i mask) {
    return {WEB_mm_blendv_epi8(a.lo, b.lo, mask.lo), WEB_mm_blendv_epi8(a.hi, b.hi, mask.hi)};
}

// Setting, taking apart, moving between kinds.
WEB_FORM __m256i _mm256_setzero_si256() {
    return {_mm_setzero_si128(), _mm_setzero_si128()};
}
WEB_FORM __m256i _mm256_set1_epi32(int v) {
    return {_mm_set1_epi32(v), _mm_set1_epi32(v)};
}
WEB_FORM __m256i _mm256_setr_epi32(int e0, int e1, int e2, int e3, int e4, int e5, int e6, int e7) {
    return {_mm_setr_epi32(e0, e1, e2, e3), _mm_setr_epi32(e4, e5, e6, e7)};
}
WEB_FORM __m256 _mm256_set1_ps(float v) {
    return {_mm_set1_ps(v), _mm_set1_ps(v)};
}
WEB_FORM __m256d _mm256_set1_pd(double v) {
    return {_mm_set1_pd(v), _mm_set1_pd(v)};
}
WEB_FORM __m256i _mm256_set_m128i(__m128i hi, __m128i lo) {
    return {lo, hi};
}
WEB_FORM int _mm256_cvtsi256_si32(__m256i a) {
    return _mm_cvtsi128_si32(a.lo);
}
WEB_FORM __m128i _mm256_castsi256_si128(__m256i a) {
    return a.lo;
}
WEB_FORM __m128i _mm256_extracti128_si256(__m256i a, int half) {
    return half & 1 ? a.hi : a.lo;
}
WEB_FORM __m256 _mm256_castsi256_ps(__m256i a) {
    return {_mm_castsi128_ps(a.lo), _mm_castsi128_ps(a.hi)};
}
WEB_FORM int _mm256_movemask_ps(__m256 a) {
    return _mm_movemask_ps(a.lo) | _mm_movemask_ps(a.hi) << 4;
}

// Memory: 32 bytes as two 16-byte halves.
WEB_FORM __m256i _mm256_loadu_si256(const __m256i *p) {
    const __m128i *h = (const __m128i *)p;
    return {_mm_loadu_si128(h), _mm_loadu_si128(h + 1)};
}
WEB_FORM __m256i _mm256_load_si256(const __m256i *p) {
    return _mm256_loadu_si256(p);
}
WEB_FORM void _mm256_storeu_si256(__m256i *p, __m256i a) {
    __m128i *h = (__m128i *)p;
    _mm_storeu_si128(h, a.lo);
    _mm_storeu_si128(h + 1, a.hi);
}
WEB_FORM void _mm256_store_si256(__m256i *p, __m256i a) {
    _mm256_storeu_si256(p, a);
}
WEB_FORM __m256d _mm256_load_pd(const double *p) {
    return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)};
}
WEB_FORM void _mm256_store_pd(double *p, __m256d a) {
    _mm_storeu_pd(p, a.lo);
    _mm_storeu_pd(p + 2, a.hi);
}

// Conversions, each as its halves' (the truncating ones sse_convert.h's).
WEB_FORM __m256 _mm256_cvtepi32_ps(__m256i a) {
    return {_mm_cvtepi32_ps(a.lo), _mm_cvtepi32_ps(a.hi)};
}
WEB_FORM __m256i _mm256_cvttps_epi32(__m256 a) {
    return {_mm_cvttps_epi32(a.lo), _mm_cvttps_epi32(a.hi)};
}
WEB_FORM __m256d _mm256_cvtepi32_pd(__m128i a) {
    return {_mm_cvtepi32_pd(a), _mm_cvtepi32_pd(_mm_srli_si128(a, 8))};
}
WEB_FORM __m128i _mm256_cvttpd_epi32(__m256d a) {
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a.lo), _mm_cvttpd_epi32(a.hi));
}
WEB_FORM __m256i _mm256_cvtepi16_epi32(__m128i a) {
    return {_mm_cvtepi16_epi32(a), _mm_cvtepi16_epi32(_mm_srli_si128(a, 8))};
}
WEB_FORM __m256i _mm256_cvtepu8_epi32(__m128i a) {
    return {_mm_cvtepu8_epi32(a), _mm_cvtepu8_epi32(_mm_srli_si128(a, 4))};
}

#undef WEB_FORM
