// address_space.h: the test process's address space, for tests that set a
// memory limit just above it (setrlimit RLIMIT_AS) in a child.
#pragma once

#include <cstddef>
#include <cstdio>
#include <unistd.h>

// Process address space in bytes.
inline size_t TEST_AddressSpace() {
    FILE *f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f && std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    if (f) std::fclose(f);
    return pages * (size_t)sysconf(_SC_PAGESIZE);
}
