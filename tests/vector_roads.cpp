// vector_roads.cpp: prints which of the fast renderer's vector roads this
// processor has, which the tests therefore ran (they compare every road it
// has), and which they could not run here, for the test command's summary
// (scripts/test.sh).
#include <cstdio>
#include <string>

#include "render/roads.h"

int main() {
    std::string ran, skipped;
    for (int k = 0; k < FAST_ROAD_COUNT; k++) {
        unsigned road = 1u << k;
        std::string &list = FAST_Roads.Has & road ? ran : skipped;
        list += (list.empty() ? "" : " ") + std::string(FAST_RoadName(road));
    }
    std::printf("vector roads run: %s; not run, not on this processor: %s\n", ran.c_str(),
                skipped.empty() ? "none" : skipped.c_str());
    return 0;
}
