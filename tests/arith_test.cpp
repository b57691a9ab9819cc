// The 32-bit arithmetic helpers: wrap, truncation and division as the
// engine's target machine does them, with no undefined behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/arith.h"

namespace {

// Pins the helpers to literal results, chiefly at the edges of int32_t, where the plain C++
// operators would overflow or divide by zero. The tests share no state; truncation runs once per
// row of a value table, the rest are direct assertions.
TEST(Arith, WrapsAt32Bits) {
    EXPECT_EQ(ARITH_Add(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(ARITH_Sub(INT32_MIN, 1), INT32_MAX);
    EXPECT_EQ(ARITH_Mul(65536, 65536), 0);
    EXPECT_EQ(ARITH_Mul(-3, 7), -21);
    EXPECT_EQ(ARITH_Neg(INT32_MIN), INT32_MIN);
}

struct TruncCase {
    double Value;
    int32_t Expected;
};

class ArithTrunc : public testing::TestWithParam<TruncCase> {};

TEST_P(ArithTrunc, TowardZeroOrIndefinite) {
    EXPECT_EQ(ARITH_Trunc(GetParam().Value), GetParam().Expected);
}

// 2147483647.9 and -2147483648.9 still truncate into range; one whole step further out, and for
// infinity and NaN, the result is INT32_MIN.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArithTrunc,
    testing::Values(TruncCase{1.9, 1}, TruncCase{-1.9, -1}, TruncCase{-0.5, 0},
                    TruncCase{2147483647.9, INT32_MAX}, TruncCase{-2147483648.9, INT32_MIN},
                    TruncCase{2147483648.0, INT32_MIN}, TruncCase{-2147483649.0, INT32_MIN},
                    TruncCase{1e300, INT32_MIN},
                    TruncCase{std::numeric_limits<double>::infinity(), INT32_MIN},
                    TruncCase{std::nan(""), INT32_MIN}));

TEST(Arith, DivisionNeverTraps) {
    EXPECT_EQ(ARITH_Div(7, 2), 3);
    EXPECT_EQ(ARITH_Div(-7, 2), -3);
    EXPECT_EQ(ARITH_Div(7, 0), 0);
    // The true quotient, 2^31, does not fit, so it wraps back to INT32_MIN.
    EXPECT_EQ(ARITH_Div(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(ARITH_Mod(-7, 2), -1);
    EXPECT_EQ(ARITH_Mod(INT32_MIN, -1), 0);
    EXPECT_EQ(ARITH_Mod(5, 0), 0);
}

TEST(Arith, KeepsLow16BitsAndShiftsArithmetically) {
    EXPECT_EQ(ARITH_Low16(70000), 4464);
    // Bit 15 is set, so the result is 40000 - 65536 = -25536.
    EXPECT_EQ(ARITH_Low16(40000), -25536);
    EXPECT_EQ(ARITH_Low16(-1), -1);
    EXPECT_EQ(ARITH_ULow16(-1), 65535);
    EXPECT_EQ(ARITH_Sar(-1, 4), -1);
    // The shift rounds down: -17 / 16 is about -1.06 and gives -2, where division would give -1.
    EXPECT_EQ(ARITH_Sar(-17, 4), -2);
    EXPECT_EQ(ARITH_Sar(17, 4), 1);
}

} // namespace
