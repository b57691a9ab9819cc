// file.h: reading numbers from a text stream, byte by byte.
#pragma once

#include <cstdio>

// Reads one field from f: an optional "-", any number of decimal digits,
// then exactly one terminating byte (any non-digit, consumed) or the end of
// the file. A field without digits reads as 0. Values beyond 32 bits wrap
// modulo 2^32, as the engine's integer arithmetic does.
int FILE_GetNumber(FILE *f);
