// The castle flight's frames against the committed checksums, and what the
// engine counts of its frames through both paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "render/stats.h"
#include "render_flight.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
const int SummedFrames = 150; // the sanitizer build is many times slower
#else
const int SummedFrames = 3000;
#endif

using Counts = std::vector<uint32_t>;

Counts TakeCounts() {
    return Counts(ENG3D_Counters.Count, ENG3D_Counters.Count + ENG3D_COUNTS);
}

// Each frame's sum is the committed one (tests/castle_flight.sums).
void ExpectCommittedSums(const std::vector<uint64_t> &sums) {
    std::ifstream in(ENGINE_SOURCE_DIR "/tests/castle_flight.sums");
    ASSERT_TRUE(in) << "tests/castle_flight.sums cannot be read";
    for (size_t f = 0; f < sums.size(); f++) {
        std::string word;
        ASSERT_TRUE(in >> word) << "the committed sums end at frame " << f;
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", (unsigned long long)sums[f]);
        ASSERT_EQ(word, hash) << "frame " << f;
    }
}

// The frames of the whole flight are the committed ones
// (tests/castle_flight.sums, one hash a frame), through the fast path: a
// change that moves both paths together, which the comparison of the two
// cannot see, shows here. Where a change of the renderer or of the data
// files changes the frames on purpose, CASTLE_SUMS_OUT=FILE writes the new
// ones.
TEST_F(CastleFlight, FramesMatchTheCommittedSums) {
    std::vector<uint64_t> sums = Fly(Flight(SummedFrames), 1);
    ASSERT_EQ(sums.size(), (size_t)SummedFrames);
    if (const char *out = std::getenv("CASTLE_SUMS_OUT")) {
        FILE *f = std::fopen(out, "w");
        ASSERT_NE(nullptr, f);
        for (uint64_t h : sums) std::fprintf(f, "%016llx\n", (unsigned long long)h);
        std::fclose(f);
    }
    ExpectCommittedSums(sums);
}

// The four-lane road alone (SSE2, NEON or SIMD128, as the build has it)
// draws the committed frames, its groups of pixels drawing every span.
TEST_F(CastleFlight, FourLaneRoadAloneDrawsTheCommittedFrames) {
#if defined(__aarch64__)
    EXPECT_STREQ("neon", FAST_RoadName(FAST_ROAD_LANES4));
#endif
    FAST_RoadsScope roads(FAST_ROAD_LANES4);
    uint32_t spans = 0, groups = 0;
    std::vector<uint64_t> sums = Fly(Flight(SummedFrames / 5), 1, [&](size_t) {
        spans += ENG3D_Counters.Count[ENG3D_COUNT_SPANS];
        groups += ENG3D_Counters.Count[ENG3D_COUNT_GROUPS];
    });
    ExpectCommittedSums(sums);
    EXPECT_GT(spans, 0u);
    EXPECT_GT(groups, spans);
}

// Drawn in bands by two and four threads, on every road, on every road but
// AVX-512's (the eight-pixel drawer's opaque groups) and on the four-lane
// road alone (whose groups of pixels reach across rows too), the frames are
// the committed ones, with the same polygons drawn as by one thread; the
// bands clear the frame buffer (left full of another colour after each
// frame) and present every row of it.
TEST_F(CastleFlight, FramesDrawnInBandsBySeveralThreadsAreTheCommittedOnes) {
    std::vector<int> lines = Flight(SummedFrames / 3);
    const unsigned avx512 =
        FAST_ROAD_AVX512_VERTICES | FAST_ROAD_AVX512_SPANS | FAST_ROAD_AVX512_QUADS;
    for (unsigned roads : {FAST_ROAD_ALL, FAST_ROAD_ALL & ~avx512, (unsigned)FAST_ROAD_LANES4}) {
        FAST_RoadsScope scope(roads);
        std::vector<Counts> one;
        for (uint16_t threads : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "roads " << roads << ", " << threads << " threads");
            FAST_Roads.Threads = threads;
            std::vector<Counts> counts;
            HOST_Display shown;
            HOST_GetDisplay(&shown);
            std::vector<uint64_t> sums = Fly(lines, 1, [&](size_t f) {
                counts.push_back(TakeCounts());
                ASSERT_EQ(0, std::memcmp(shown.Memory, SCREENBUFFER, MEMORYSIZE)) << "frame " << f;
                std::memset(SCREENBUFFER, 0x5A, MEMORYSIZE);
            });
            ExpectCommittedSums(sums);
            if (threads == 1) one = counts;
            for (size_t f = 0; f < counts.size(); f++)
                for (int k : {ENG3D_COUNT_DRAWN, ENG3D_COUNT_CLIPPED, ENG3D_COUNT_BACKFACE})
                    ASSERT_EQ(one[f][k], counts[f][k]) << "frame " << f << " count " << k;
        }
    }
}

// In a banked VBE mode, which takes a frame only whole, the bands clear
// their rows and the frame is presented after them: the same frames as one
// thread's, all of each on the display.
TEST_F(CastleFlight, FramesInBandsOfABankedModeArePresentedWhole) {
    ENG3D_End();
    CANUSELFB = 0;
    ENG3D_StartMode(0x101, (dir + "porsh.pcx").c_str(), (dir + "porsh.tab").c_str());
    CANUSELFB = 1;
    ASSERT_EQ(1, ENG3D_Ready());
    ASSERT_FALSE(VID_PresentsInParts());
    std::vector<int> lines = Flight(SummedFrames / 30);
    std::vector<uint64_t> sums[2];
    HOST_Display shown;
    HOST_GetDisplay(&shown);
    for (int run = 0; run < 2; run++) {
        FAST_Roads.Threads = run ? 4 : 1;
        sums[run] = Fly(lines, 1, [&](size_t f) {
            ASSERT_EQ(0, std::memcmp(shown.Memory, SCREENBUFFER, MEMORYSIZE)) << "frame " << f;
            std::memset(SCREENBUFFER, 0x5A, MEMORYSIZE);
        });
    }
    EXPECT_EQ(sums[0], sums[1]);
}

// With as many threads as the flythrough takes, 13h has bands of one row,
// the first among them, each row still presented once drawn: the display
// holds every frame whole (row 0 first differs after frame 100).
TEST_F(CastleFlight, BandsOfOneRowArePresentedEveryOne) {
    ASSERT_TRUE(VID_PresentsInParts());
    std::vector<int> lines = Flight(130);
    HOST_Display shown;
    HOST_GetDisplay(&shown);
    FAST_Roads.Threads = 64;
    Fly(lines, 1, [&](size_t f) {
        ASSERT_EQ(0, std::memcmp(shown.Memory, SCREENBUFFER, MEMORYSIZE)) << "frame " << f;
    });
}

// Every polygon seen ends in exactly one outcome; both paths see and draw
// the same polygons in every frame (the corners' codes pass over only
// polygons that clipping would leave empty); only the fast path passes
// polygons over by their codes, tests pixel groups and makes lit copies.
TEST_F(CastleFlight, CountersAddUpAndBothPathsDrawTheSamePolygons) {
    std::vector<int> lines = Flight(SummedFrames / 3);
    std::vector<Counts> counts[2];
    for (uint16_t fast = 0; fast < 2; fast++)
        Fly(lines, fast, [&](size_t) { counts[fast].push_back(TakeCounts()); });
    Counts total[2] = {Counts(ENG3D_COUNTS), Counts(ENG3D_COUNTS)};
    for (int p = 0; p < 2; p++)
        for (size_t f = 0; f < counts[p].size(); f++) {
            const Counts &c = counts[p][f];
            uint32_t outcomes = c[ENG3D_COUNT_BOUNDS] + c[ENG3D_COUNT_CODES] +
                                c[ENG3D_COUNT_BACKFACE] + c[ENG3D_COUNT_UNLOADED] +
                                c[ENG3D_COUNT_CLIPPED] + c[ENG3D_COUNT_DRAWN];
            ASSERT_EQ(c[ENG3D_COUNT_SEEN], 32u * 32u) << "path " << p << " frame " << f;
            ASSERT_EQ(outcomes, c[ENG3D_COUNT_SEEN]) << "path " << p << " frame " << f;
            ASSERT_EQ(c[ENG3D_COUNT_DRAWN], counts[0][f][ENG3D_COUNT_DRAWN]) << "frame " << f;
            for (int k = 0; k < ENG3D_COUNTS; k++) total[p][k] += c[k];
        }
    EXPECT_EQ(0u, total[0][ENG3D_COUNT_CODES]);
    EXPECT_EQ(0u, total[0][ENG3D_COUNT_BOUNDS]);
    EXPECT_EQ(0u, total[0][ENG3D_COUNT_HIDDEN]);
    EXPECT_GT(total[1][ENG3D_COUNT_BOUNDS], 0u);
    EXPECT_GT(total[1][ENG3D_COUNT_HIDDEN], 0u);
    EXPECT_EQ(0u, total[0][ENG3D_COUNT_GROUPS]);
    EXPECT_EQ(0u, total[0][ENG3D_COUNT_LITCOPIES]);
    EXPECT_GT(total[1][ENG3D_COUNT_CODES], 0u);
    EXPECT_GT(total[1][ENG3D_COUNT_DRAWN], 0u);
    EXPECT_GT(total[1][ENG3D_COUNT_GROUPS], total[1][ENG3D_COUNT_SPANS]);
    for (int p = 0; p < 2; p++) EXPECT_GT(total[p][ENG3D_COUNT_SPANS], 0u) << p;
    // The lit copies outlast the frame: flown again, the flight makes none.
    uint32_t again = 0;
    Fly(lines, 1, [&](size_t) { again += ENG3D_Counters.Count[ENG3D_COUNT_LITCOPIES]; });
    EXPECT_EQ(0u, again);
    EXPECT_LE(total[1][ENG3D_COUNT_LITCOPIES], (uint32_t)(TEX_SLOTS * TEX_LEVELS));
}

// A stop request ends the frame at once through either path; without it the
// frame is whole again.
TEST_F(CastleFlight, StopRequestEndsTheFrameAtOnce) {
    View_t view = {{0, -600, 0}, {0, 0, 0}};
    for (uint16_t fast = 0; fast < 2; fast++) {
        FAST_Roads.Fast = fast;
        W3D_Update(&world);
        HOST_StopFrame = 1;
        VID_ClearScreen();
        ENG3D_DisplayView(&world, &view);
        HOST_StopFrame = 0;
        EXPECT_EQ(0u, ENG3D_Counters.Count[ENG3D_COUNT_DRAWN]) << "path " << fast;
        ENG3D_DisplayView(&world, &view);
        EXPECT_GT(ENG3D_Counters.Count[ENG3D_COUNT_DRAWN], 0u) << "path " << fast;
    }
}

// Asked between objects and blocks, the host polls only once a frame has
// run 100 ms; a key then waiting ends the frame where keys end the flight.
TEST(FrameGoesOn, AKeyEndsALongFrameWhereKeysEndTheFlight) {
    auto ask = [](int times) {
        bool on = true;
        for (int i = 0; i < times && on; i++) on = HOST_FrameGoesOn();
        return on;
    };
    for (bool keysEnd : {false, true}) {
        HOST_TestClearKeys();
        HOST_KeysEndFrame(keysEnd);
        HOST_PushKey('q');
        HOST_KeyWaiting(); // the frame's key test
        EXPECT_TRUE(ask(1000)) << "a short frame goes on";
        usleep(150000);
        EXPECT_EQ(!keysEnd, ask(64)) << keysEnd;
        EXPECT_EQ(keysEnd, HOST_StopFrame != 0);
        HOST_StopFrame = 0;
    }
    HOST_KeysEndFrame(false);
    HOST_TestClearKeys();
}

} // namespace
