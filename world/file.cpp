// file.cpp: reading numbers from a text stream, byte by byte.
#include "world/file.h"

#include "math/arith.h"

// The byte that ends the digits is not given back to the stream: it is the
// field's terminator. Overlong numbers wrap instead of overflowing.
int FILE_GetNumber(FILE *f) {
    int32_t value = 0, sign = 1;
    int c = std::fgetc(f);
    if (c == '-') {
        sign = -1;
        c = std::fgetc(f);
    }
    while (c >= '0' && c <= '9') {
        value = ARITH_Add(ARITH_Mul(value, 10), c - '0');
        c = std::fgetc(f);
    }
    return ARITH_Mul(value, sign);
}
