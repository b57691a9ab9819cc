// arith.h: 32-bit integer arithmetic as the engine's target machine does it.
//
// The engine's integer arithmetic wraps at 32 bits, its float-to-int
// conversions truncate toward zero and its 16-bit fields keep their low 16
// bits. C++ leaves signed overflow, out-of-range float-to-int conversion and
// INT_MIN / -1 undefined (or trapping), so every place that may meet those
// values goes through these helpers instead of the bare operators.
#pragma once

#include <cstdint>

// a + b, a - b, a * b and -a, wrapping modulo 2^32.
inline int32_t ARITH_Add(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a + (uint32_t)b);
}
inline int32_t ARITH_Sub(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a - (uint32_t)b);
}
inline int32_t ARITH_Mul(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a * (uint32_t)b);
}
inline int32_t ARITH_Neg(int32_t a) {
    return (int32_t)(0u - (uint32_t)a);
}

// Truncation toward zero of a double, as the x86 conversion instruction does
// it: NaN and values outside the 32-bit range give INT32_MIN ("integer
// indefinite") instead of undefined behaviour.
inline int32_t ARITH_Trunc(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return (int32_t)v;
}

// The low 16 bits of a value, as a signed or an unsigned 16-bit field keeps them.
inline int16_t ARITH_Low16(int32_t v) {
    return (int16_t)(uint16_t)(uint32_t)v;
}
inline uint16_t ARITH_ULow16(int32_t v) {
    return (uint16_t)(uint32_t)v;
}

// a / b truncating toward zero, without the traps of the hardware divide:
// a zero divisor gives 0, and INT32_MIN / -1 wraps to INT32_MIN.
inline int32_t ARITH_Div(int32_t a, int32_t b) {
    if (b == 0) return 0;
    if (b == -1) return ARITH_Neg(a);
    return a / b;
}

// a % b with the sign of a (C's rule), with the same guards as ARITH_Div:
// a zero divisor gives 0, and INT32_MIN % -1 is 0.
inline int32_t ARITH_Mod(int32_t a, int32_t b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}

// Arithmetic shift right of a 32-bit value (floor division by 2^n), defined
// for negative values on every compiler.
inline int32_t ARITH_Sar(int32_t a, int n) {
    return a >= 0 ? (a >> n) : (int32_t) ~(~(uint32_t)a >> n);
}
