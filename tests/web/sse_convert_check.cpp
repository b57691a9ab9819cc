// sse_convert_check.cpp: the web build's SSE2 truncations (platform/web/
// sse_convert.h, included ahead of this file as of every source of that
// build) against what the x86 instructions give, lane by lane: inside the
// int range, at its edges, beyond them, infinities and NaN. Run by node
// from scripts/test.sh; prints "N passed, M failed" and exits non-zero on
// a failure.
#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {
const float Inf = std::numeric_limits<float>::infinity();
const double InfD = std::numeric_limits<double>::infinity();

struct FloatCase {
    float In;
    int32_t Out; // as cvttps2dq gives it
};
const FloatCase FloatCases[] = {
    {0.0f, 0},
    {-0.0f, 0},
    {0.99f, 0},
    {-0.99f, 0},
    {1.5f, 1},
    {-1.5f, -1},
    {2.0f, 2},
    {-2.0f, -2},
    {8388607.5f, 8388607},
    {-16777216.0f, -16777216},
    {2147483520.0f, 2147483520},   // the largest float below 2^31
    {2147483648.0f, INT32_MIN},    // 2^31: out of range
    {-2147483648.0f, INT32_MIN},   // -2^31: in range
    {-2147483904.0f, INT32_MIN},   // below -2^31
    {3.0e9f, INT32_MIN},
    {-3.0e9f, INT32_MIN},
    {Inf, INT32_MIN},
    {-Inf, INT32_MIN},
    {std::nanf(""), INT32_MIN},
    {-std::nanf(""), INT32_MIN},
};

struct DoubleCase {
    double In;
    int32_t Out; // as cvttpd2dq gives it
};
const DoubleCase DoubleCases[] = {
    {0.0, 0},
    {-0.7, 0},
    {1.9999999, 1},
    {-2.5, -2},
    {2147483647.0, 2147483647},
    {2147483647.999, 2147483647},
    {2147483648.0, INT32_MIN},
    {-2147483648.0, INT32_MIN},
    {-2147483648.999, INT32_MIN}, // truncates to -2^31: in range
    {-2147483649.0, INT32_MIN},
    {1.0e300, INT32_MIN},
    {-1.0e300, INT32_MIN},
    {InfD, INT32_MIN},
    {-InfD, INT32_MIN},
    {std::nan(""), INT32_MIN},
};

int Passed = 0, Failed = 0;

void Expect(const char *what, double in, int lane, int32_t got, int32_t want) {
    if (got == want) {
        Passed++;
        return;
    }
    Failed++;
    std::printf("sse_convert: %s(%.17g) lane %d gives %d, x86 gives %d\n", what, in, lane, got,
                want);
}
} // namespace

int main() {
    const int floats = sizeof FloatCases / sizeof FloatCases[0];
    for (int i = 0; i < floats; i++) {
        // Every case in every lane, beside three others.
        for (int lane = 0; lane < 4; lane++) {
            float in[4];
            for (int k = 0; k < 4; k++) in[k] = FloatCases[(i + k - lane + floats) % floats].In;
            int32_t out[4];
            _mm_storeu_si128((__m128i *)out, _mm_cvttps_epi32(_mm_loadu_ps(in)));
            Expect("_mm_cvttps_epi32", in[lane], lane, out[lane], FloatCases[i].Out);
        }
    }
    const int doubles = sizeof DoubleCases / sizeof DoubleCases[0];
    for (int i = 0; i < doubles; i++) {
        for (int lane = 0; lane < 2; lane++) {
            double in[2] = {DoubleCases[i].In, DoubleCases[(i + 1) % doubles].In};
            if (lane == 1) in[0] = DoubleCases[(i + 1) % doubles].In, in[1] = DoubleCases[i].In;
            int32_t out[4];
            _mm_storeu_si128((__m128i *)out, _mm_cvttpd_epi32(_mm_loadu_pd(in)));
            Expect("_mm_cvttpd_epi32", DoubleCases[i].In, lane, out[lane], DoubleCases[i].Out);
            Expect("_mm_cvttpd_epi32 (upper lanes)", DoubleCases[i].In, 2, out[2], 0);
            Expect("_mm_cvttpd_epi32 (upper lanes)", DoubleCases[i].In, 3, out[3], 0);
        }
    }
    std::printf("%d passed, %d failed\n", Passed, Failed);
    return Failed ? 1 : 0;
}
