// wide_forms_check.cpp: the web build's AVX2 forms (platform/web/
// wide_forms.h, included ahead of this file as of every source of that
// build) against what the AVX2 instructions give: the forms that are more
// than two halves of one 128-bit form (lane permutes, variable shifts,
// byte blends, lane blends and extracts, widening), and the halves' order
// in the others. Run by node from tests/e2e/web_page.sh; prints "N passed,
// M failed" and exits non-zero on a failure.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
int Passed = 0, Failed = 0;

void Expect(const char *what, int lane, int64_t got, int64_t want) {
    if (got == want) {
        Passed++;
        return;
    }
    Failed++;
    std::printf("wide_forms: %s lane %d gives %lld, AVX2 gives %lld\n", what, lane, (long long)got,
                (long long)want);
}

__m256i Load(const int32_t (&v)[8]) {
    return _mm256_loadu_si256((const __m256i *)v);
}

void ExpectLanes(const char *what, __m256i got, const int32_t (&want)[8]) {
    int32_t out[8];
    _mm256_storeu_si256((__m256i *)out, got);
    for (int k = 0; k < 8; k++) Expect(what, k, out[k], want[k]);
}

void ExpectLanes(const char *what, __m128i got, const int32_t (&want)[4]) {
    int32_t out[4];
    _mm_storeu_si128((__m128i *)out, got);
    for (int k = 0; k < 4; k++) Expect(what, k, out[k], want[k]);
}

void Permutes() {
    const int32_t a[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    // vpermd reads the low three bits of each index.
    const int32_t indexes[][8] = {
        {7, 6, 5, 4, 3, 2, 1, 0}, {8, 15, -1, 0x7FFFFFF9, 3, 3, 3, 3}, {0, 4, 1, 5, 2, 6, 3, 7}};
    for (const auto &index : indexes) {
        int32_t want[8];
        for (int k = 0; k < 8; k++) want[k] = a[index[k] & 7];
        ExpectLanes("_mm256_permutevar8x32_epi32",
                    _mm256_permutevar8x32_epi32(Load(a), Load(index)), want);
    }
}

void Shifts() {
    const int32_t a[8] = {1, -1, 0x12345678, 5, 1, 1, -7, 3};
    // Counts are unsigned: above 31 (the negative ones too) give 0.
    const int32_t count[8] = {0, 31, 4, 32, 33, -1, 1, 30};
    int32_t want[8];
    for (int k = 0; k < 8; k++)
        want[k] = (uint32_t)count[k] > 31 ? 0 : (int32_t)((uint32_t)a[k] << count[k]);
    ExpectLanes("_mm256_sllv_epi32", _mm256_sllv_epi32(Load(a), Load(count)), want);
    const int32_t sra[8] = {0, -1, 0x1234567, 0, 0, 0, -1, 0};
    ExpectLanes("_mm256_srai_epi32", _mm256_srai_epi32(Load(a), 4), sra);
}

void Blends() {
    uint8_t a[32], b[32], mask[32], want[32], got[32];
    // Mask bytes with and without their top bit, the rest of the byte
    // either way: only the top bit counts.
    const uint8_t masks[] = {0x80, 0x7F, 0xFF, 0x00, 0x81, 0x01};
    for (int k = 0; k < 32; k++) {
        a[k] = (uint8_t)k, b[k] = (uint8_t)(100 + k), mask[k] = masks[k % 6];
        want[k] = mask[k] & 0x80 ? b[k] : a[k];
    }
    __m256i r = _mm256_blendv_epi8(_mm256_loadu_si256((const __m256i *)a),
                                   _mm256_loadu_si256((const __m256i *)b),
                                   _mm256_loadu_si256((const __m256i *)mask));
    _mm256_storeu_si256((__m256i *)got, r);
    for (int k = 0; k < 32; k++) Expect("_mm256_blendv_epi8", k, got[k], want[k]);
    const int32_t la[8] = {0, 1, 2, 3, 4, 5, 6, 7}, lb[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    const int32_t blend24[8] = {0, 1, 12, 3, 4, 15, 6, 7},
                  blendA5[8] = {10, 1, 12, 3, 4, 15, 6, 17};
    ExpectLanes("_mm256_blend_epi32 0x24", _mm256_blend_epi32(Load(la), Load(lb), 0x24), blend24);
    ExpectLanes("_mm256_blend_epi32 0xA5", _mm256_blend_epi32(Load(la), Load(lb), 0xA5), blendA5);
}

void Lanes() {
    const int32_t a[8] = {10, -11, 12, 13, 14, 15, -16, 17};
    __m256i v = Load(a);
    const int32_t got[8] = {_mm256_extract_epi32(v, 0), _mm256_extract_epi32(v, 1),
                            _mm256_extract_epi32(v, 2), _mm256_extract_epi32(v, 3),
                            _mm256_extract_epi32(v, 4), _mm256_extract_epi32(v, 5),
                            _mm256_extract_epi32(v, 6), _mm256_extract_epi32(v, 7)};
    for (int k = 0; k < 8; k++) Expect("_mm256_extract_epi32", k, got[k], a[k]);
    Expect("_mm256_cvtsi256_si32", 0, _mm256_cvtsi256_si32(v), a[0]);
    const int32_t swapped[8] = {-11, 10, 13, 12, 15, 14, 17, -16};
    ExpectLanes("_mm256_shuffle_epi32", _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)), swapped);
    const int32_t hi[4] = {14, 15, -16, 17}, lo[4] = {10, -11, 12, 13};
    ExpectLanes("_mm256_extracti128_si256", _mm256_extracti128_si256(v, 1), hi);
    ExpectLanes("_mm256_castsi256_si128", _mm256_castsi256_si128(v), lo);
    ExpectLanes("_mm256_set_m128i",
                _mm256_set_m128i(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)),
                {14, 15, -16, 17, 10, -11, 12, 13});
    float f[8] = {-1.0f, 2.0f, -0.0f, 0.0f, 3.0f, -4.0f, std::nanf(""), -std::nanf("")};
    __m256 fv = _mm256_castsi256_ps(_mm256_loadu_si256((const __m256i *)f));
    Expect("_mm256_movemask_ps", 0, _mm256_movemask_ps(fv), 0x1 | 0x4 | 0x20 | 0x80);
    const int32_t zero[8] = {}, one[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    Expect("_mm256_testz_si256", 0, _mm256_testz_si256(Load(zero), Load(a)), 1);
    Expect("_mm256_testz_si256", 7, _mm256_testz_si256(Load(one), Load(a)), 0);
}

void Conversions() {
    const int16_t words[8] = {-1, 32767, -32768, 5, 0, -2, 100, -100};
    __m128i w;
    std::memcpy(&w, words, sizeof words);
    ExpectLanes("_mm256_cvtepi16_epi32", _mm256_cvtepi16_epi32(w),
                {-1, 32767, -32768, 5, 0, -2, 100, -100});
    const uint8_t bytes[16] = {0xFF, 0x80, 1, 0, 0x7F, 2, 3, 0xFE};
    __m128i b;
    std::memcpy(&b, bytes, sizeof bytes);
    ExpectLanes("_mm256_cvtepu8_epi32", _mm256_cvtepu8_epi32(b), {255, 128, 1, 0, 127, 2, 3, 254});
    // The truncations in both halves, out of range as cvttps2dq gives it.
    float f[8] = {1.5f, 3.0e9f, -2.5f, std::nanf(""), 7.9f, -1.0f, 2147483648.0f, -0.5f};
    __m256i t = _mm256_cvttps_epi32(_mm256_castsi256_ps(_mm256_loadu_si256((const __m256i *)f)));
    ExpectLanes("_mm256_cvttps_epi32", t, {1, INT32_MIN, -2, INT32_MIN, 7, -1, INT32_MIN, 0});
    alignas(32) const double d[4] = {1.5, -3.0e10, 2.9, std::nan("")};
    ExpectLanes("_mm256_cvttpd_epi32", _mm256_cvttpd_epi32(_mm256_load_pd(d)),
                {1, INT32_MIN, 2, INT32_MIN});
    const int32_t ints[4] = {1, -2, 3, -4};
    __m128i i4;
    std::memcpy(&i4, ints, sizeof ints);
    alignas(32) double out[4];
    _mm256_store_pd(out, _mm256_cvtepi32_pd(i4));
    for (int k = 0; k < 4; k++) Expect("_mm256_cvtepi32_pd", k, (int64_t)out[k], ints[k]);
}
} // namespace

int main() {
    Permutes();
    Shifts();
    Blends();
    Lanes();
    Conversions();
    std::printf("%d passed, %d failed\n", Passed, Failed);
    return Failed ? 1 : 0;
}
