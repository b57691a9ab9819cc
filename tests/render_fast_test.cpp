// The fast renderer against the straightforward one: the same pixels,
// depths, spans and polygons on many generated inputs, the same frames on
// the committed flight, and no allocation in the frame loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "app/mouse.h"
#include "app/move.h"
#include "math/maths3d.h"
#include "math/transfrm.h"
#include "world/objtransform.h"
#include "platform/host.h"
#include "render/fast/geometry.h"
#include "render/fast/raster.h"
#include "render/poly3d.h"
#include "render/stats.h"
#include "render_fixture.h"
#include "render_flight.h"
#include "tools/datagen/datagen.h"
#include "world/altitude.h"

// Calls of operator new while counting is on (the frame loop test). The
// replacements pair malloc with free, which GCC cannot see through.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
static bool CountingNew = false;
static long NewCalls = 0;

void *operator new(size_t size) {
    if (CountingNew) NewCalls++;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](size_t size) {
    if (CountingNew) NewCalls++;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, size_t) noexcept {
    std::free(p);
}

namespace {

// Values that stress the integer arithmetic: small, large, extreme.
int32_t Wild(std::mt19937 &rng) {
    static const int32_t extremes[] = {0, 1, -1, INT32_MIN, INT32_MAX, INT32_MIN + 1, 64, -64};
    switch (rng() % 4) {
    case 0:
        return extremes[rng() % 8];
    case 1:
        return (int32_t)rng();
    case 2:
        return (int32_t)(rng() % 400001) - 200000;
    default:
        return (int32_t)(rng() % 4001) - 2000;
    }
}

// A plane setup as the flythrough makes them: a polygon at depth 50 to
// 2000, its texture vectors from its reference points.
void RandomPlane(std::mt19937 &rng, bool wild) {
    if (wild) {
        O = {Wild(rng), Wild(rng), Wild(rng)};
        H = {Wild(rng), Wild(rng), Wild(rng)};
        V = {Wild(rng), Wild(rng), Wild(rng)};
        if (rng() % 4 == 0) H.z = V.z = 0, O.z = (int32_t)(rng() % 3) - 1; // c = 0 on whole rows
        A = (float)(int32_t)rng() / 1000, B = (float)(int32_t)rng() / 1000;
        C = (float)(int32_t)rng() / 1000, D = (float)(int32_t)rng() / 100;
    } else {
        std::uniform_real_distribution<float> u(-60, 60), depth(50, 2000);
        _3D P = {u(rng), u(rng), depth(rng)};
        _3D M = {P.x + 50, P.y + u(rng) / 10, P.z + u(rng)};
        _3D N = {P.x + u(rng) / 10, P.y + 50, P.z + u(rng)};
        Vertex_t v[3];
        v[0].Aligned = M, v[1].Aligned = P, v[2].Aligned = N;
        int corner[3] = {0, 1, 2};
        Polygon_t poly = {3, corner, 1, v[1], v[0], v[2]};
        Object_t obj = {3, 1, v, &poly, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, 0};
        ENG3D_SetPlane(&poly, &obj);
    }
    light = (uint16_t)(1 + rng() % 32);
}

// The plane of the square facing the eye at depth 100, which is seen on
// every pixel, so that a row drawn wrongly shows; the light is left as it
// is.
void FacingSquare() {
    A = 0, B = 0, C = -2500, D = 250000;
    O = {0, 0, -156250}, H = {1562, 0, 0}, V = {0, -1562, 0};
}

// Memory of `bytes` bytes whose end abuts a page that may be neither read
// nor written: a fast drawer that touches a byte past the end faults.
class GuardedBytes {
  public:
    explicit GuardedBytes(size_t bytes) {
        size_t page = (size_t)sysconf(_SC_PAGESIZE), body = (bytes + page - 1) / page * page;
        total_ = body + page;
        map_ = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map_ == MAP_FAILED || mprotect((uint8_t *)map_ + body, page, PROT_NONE) != 0)
            std::abort();
        start_ = (uint8_t *)map_ + body - bytes;
    }
    ~GuardedBytes() { munmap(map_, total_); }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;
    uint8_t *data() const { return start_; }

  private:
    void *map_;
    size_t total_;
    uint8_t *start_;
};

// The builds of the quad walk that the processor can run: AVX2, and AVX-512
// where it has it (FAST_ROAD_AVX512_QUADS).
static std::vector<uint16_t> QuadWalks() {
    bool has512 = FAST_Roads.Has & FAST_ROAD_AVX512_QUADS;
    return has512 ? std::vector<uint16_t>{0, 1} : std::vector<uint16_t>{0};
}

// Runs the straightforward and the fast function on the same frame and
// depth buffer; both results must be the same bytes. The fast function
// draws into copies that end where readable memory ends.
class RenderFast : public RenderFrame {
  protected:
    std::mt19937 rng{12345};

    void SetUp() override {
        RenderFrame::SetUp();
        for (int k = 0; k < 64 * 64; k++) tile[k] = (uint8_t)(k % 7 == 0 ? 0 : rng());
        for (size_t k = 0; k < depth.size(); k++) depth[k] = k % 3 ? TEX_ZEMPTY : Wild(rng);
        transparent = tile;
    }
    // The tile with its transparent texels (as set up), or with none: the
    // eight-pixel drawer takes another loop for a tile without texel 0.
    std::vector<uint8_t> transparent;
    void UseOpaqueTile(bool opaque) {
        std::copy(transparent.begin(), transparent.end(), tile.begin());
        if (opaque)
            for (uint8_t &t : tile) t += t == 0;
    }
    Keep<uint16_t> keepReversed{FAST_Reversed};
    FAST_RoadsScope keepRoads;

    // The plane setup's globals as the record the fast path takes: made by
    // ExpectSame before it runs the fast function.
    FAST_Setup_t setup;
    GuardedBytes guardedScreen{W * Hgt}, guardedDepth{W * Hgt * sizeof(ZBUFTYPE)};

    template <typename Ref, typename Fast> void ExpectSame(Ref ref, Fast fast, const char *what) {
        std::vector<uint8_t> screen0 = screen;
        std::vector<ZBUFTYPE> depth0 = depth;
        ref();
        std::vector<uint8_t> screenRef = screen;
        std::vector<ZBUFTYPE> depthRef = depth;
        // Double and single precision, each span drawer the processor has:
        // the widest first, so that what a narrower one leaves on the stack
        // cannot stand in for what a wider one must form.
        for (uint16_t single : {0, 1})
            for (int drawer : SpanDrawers()) {
                uint8_t *fastScreen = guardedScreen.data();
                ZBUFTYPE *fastDepth = (ZBUFTYPE *)guardedDepth.data();
                std::copy(screen0.begin(), screen0.end(), fastScreen);
                std::copy(depth0.begin(), depth0.end(), fastDepth);
                SCREENBUFFER = fastScreen, zbuffer = fastDepth;
                FAST_Roads.Single = single;
                UseSpanDrawer(drawer);
                setup = {A, B, C, D, O, H, V, light};
                fast();
                std::copy(fastScreen, fastScreen + screen.size(), screen.begin());
                std::copy(fastDepth, fastDepth + depth.size(), depth.begin());
                SCREENBUFFER = screen.data(), zbuffer = depth.data();
                ASSERT_EQ(screen, screenRef)
                    << what << " single " << single << " drawer " << drawer;
                ASSERT_EQ(depth, depthRef) << what << " single " << single << " drawer " << drawer;
            }
    }

    // FAST_DrawPolygon of poly against POLY3D_Draw through every build of
    // the quad walk, each on the depths given.
    void ExpectPolygonSame(Polygon2D_t &poly, const std::vector<ZBUFTYPE> &depths,
                           const std::string &what) {
        for (uint16_t walk : QuadWalks()) {
            depth = depths;
            unsigned quads = walk ? FAST_ROAD_AVX512_QUADS : 0;
            FAST_Choose((FAST_Roads.Chosen & ~FAST_ROAD_AVX512_QUADS) | quads);
            std::string named = what + " walk " + std::to_string(walk);
            ExpectSame([&] { POLY3D_Draw(&poly); }, [&] { FAST_DrawPolygon(&poly, &setup); },
                       named.c_str());
            if (HasFatalFailure()) return;
        }
    }

  public:
    // The span drawers this processor has, widest first: 2 AVX-512, 1 AVX2,
    // 0 SSE2.
    static std::vector<int> SpanDrawers() {
        std::vector<int> drawers;
        if (FAST_Roads.Has & FAST_ROAD_AVX512_SPANS) drawers.push_back(2);
        if (FAST_Roads.Has & FAST_ROAD_AVX2) drawers.push_back(1);
        drawers.push_back(0);
        return drawers;
    }
    static void UseSpanDrawer(int drawer) {
        unsigned spans =
            (drawer >= 1 ? FAST_ROAD_AVX2 : 0) | (drawer == 2 ? FAST_ROAD_AVX512_SPANS : 0);
        FAST_Choose((FAST_Roads.Chosen & ~(FAST_ROAD_AVX2 | FAST_ROAD_AVX512_SPANS)) | spans);
    }
};

TEST(RenderFastDrawers, SayWhichSpanDrawersAreCompared) {
    // The comparisons below run every drawer this processor has; one it
    // lacks is said here, as a skip.
    std::vector<int> drawers = RenderFast::SpanDrawers();
    if (drawers.front() < 2) GTEST_SKIP() << "no AVX-512 here: its span drawer is not compared";
}

TEST_F(RenderFast, SpansMatchTheStraightforwardRenderer) {
    for (int n = 0; n < 3000; n++) {
        RandomPlane(rng, n % 2 == 1);
        int y = n % 5 == 0 ? (n % 10 == 0 ? 0 : Hgt - 1) : (int)(rng() % Hgt);
        int x1 = n % 7 == 0 ? 0 : (int)(rng() % W);
        int x2 = n % 3 == 0 ? W : x1 + (int)(rng() % (W - x1 + 1));
        int t = (int)(rng() % TEX_SLOTS);
        std::string what = "span " + std::to_string(n) + " (" + std::to_string(x1) + ", " +
                           std::to_string(x2) + ", " + std::to_string(y) + ")";
        ExpectSame([&] { TEX_HLine(x1, x2, y, t); }, [&] { FAST_HLine(&setup, x1, x2, y, t); },
                   what.c_str());
        if (HasFatalFailure()) return;
    }
}

TEST_F(RenderFast, QuotientEdgesMatch) {
    // Exact quotients, INT32_MIN / -1, c = 0 and sign changes of c along the
    // span, negative quotients truncated toward zero.
    const __3D cases[][3] = {
        {{0, 0, -1}, {0, 0, 0}, {0, 0, 0}},              // c = -1 everywhere
        {{INT32_MIN / 64, 0, -1}, {0, 0, 0}, {0, 0, 0}}, // a = INT32_MIN, c = -1
        {{0, 0, -5}, {1, 1, 1}, {0, 0, 0}},              // c crosses 0 at i = 5
        {{-700, 300, 64}, {3, -3, 0}, {0, 0, 0}},        // exact and negative quotients
        {{INT32_MAX, INT32_MIN, 1}, {-1, 1, 1}, {0, 0, 0}},
    };
    // Each on an empty depth buffer (on one drawn before, the same plane
    // would be drawn nowhere), with an opaque tile too: where c is 0 no
    // texel is drawn, not even one that is not transparent.
    for (bool opaque : {false, true})
        for (const auto &k : cases) {
            UseOpaqueTile(opaque);
            std::fill(depth.begin(), depth.end(), TEX_ZEMPTY);
            O = k[0], H = k[1], V = k[2];
            A = 0, B = 0, C = -2500, D = 250000;
            ExpectSame([&] { TEX_HLine(100, 220, 100, 2); },
                       [&] { FAST_HLine(&setup, 100, 220, 100, 2); }, "edge case");
            if (HasFatalFailure()) return;
        }
}

TEST_F(RenderFast, QuotientsNearTheSinglePrecisionBoundMatch) {
    // Pixels 100 to 219 of row 100 (i = -60 to 59, j = 0) on planes where a
    // float quotient rounds to the next integer: a = 3 c - 1 with
    // c = 2^23 + 43 (b the same, negated), both above 2^24; a = 2^24 with
    // c = 2^24 + 1, which is no float; and a rising or falling along the
    // span from below 2^24 to 3 c - 1 at its last or first pixel.
    const __3D cases[][2] = {
        {{-393218, -393218, 8388651}, {0, 0, 0}},
        {{-262144, 0, 16777217}, {0, 0, 0}},
        {{-310618, 0, 8388651}, {-1400, 0, 0}},
        {{-309218, 0, 8388651}, {1400, 0, 0}},
    };
    for (const auto &k : cases) {
        O = k[0], H = k[1], V = {0, 0, 0};
        A = 0, B = 0, C = -2500, D = 250000;
        std::fill(depth.begin(), depth.end(), TEX_ZEMPTY);
        ExpectSame([&] { TEX_HLine(100, 220, 100, 2); },
                   [&] { FAST_HLine(&setup, 100, 220, 100, 2); }, "span");
        if (HasFatalFailure()) return;
        _2D p1 = {100, 100}, p2 = {220, 100}, p3 = {100, 102};
        ExpectSame([&] { POLY3D_Triangle(p1, p2, p3, 2); },
                   [&] { FAST_Triangle(&setup, p1, p2, p3, 2); }, "triangle");
        if (HasFatalFailure()) return;
    }
}

TEST_F(RenderFast, SpanTailsAndBufferEdgesMatch) {
    // Every length of a last group, in the middle of a row, at the end of a
    // row (a group reaching past it lies in the next row) and at the end of
    // the buffers.
    const int ends[][2] = {{150, 50}, {W, 50}, {W, Hgt - 1}, {17, 0}};
    int n = 0;
    for (int len = 1; len <= 34; len++)
        for (const auto &e : ends) {
            UseOpaqueTile(len > 17);
            RandomPlane(rng, n++ % 2 == 1);
            int x1 = e[0] - (len - 1) % 17 - 1, x2 = e[0], y = e[1];
            std::string what = "span (" + std::to_string(x1) + ", " + std::to_string(x2) + ", " +
                               std::to_string(y) + ")";
            ExpectSame([&] { TEX_HLine(x1, x2, y, 3); }, [&] { FAST_HLine(&setup, x1, x2, y, 3); },
                       what.c_str());
            if (HasFatalFailure()) return;
            // The same span as the one row of a triangle, which the fast
            // rasterizer draws eight pixels at a time however short it is.
            _2D p1 = {(int16_t)x1, (int16_t)y}, p2 = {(int16_t)x2, (int16_t)y};
            _2D p3 = {(int16_t)x1, (int16_t)(y + 1)};
            ExpectSame([&] { POLY3D_Triangle(p1, p2, p3, 3); },
                       [&] { FAST_Triangle(&setup, p1, p2, p3, 3); }, what.c_str());
            if (HasFatalFailure()) return;
        }
}

TEST_F(RenderFast, WideSpansOverRowEndsMatch) {
    // Triangles as wide as the frame: rows ending at its right edge followed
    // by rows starting at its left edge, down to its last row.
    const _2D corners[][3] = {{{0, 0}, {320, 0}, {0, 200}},
                              {{320, 0}, {320, 200}, {0, 200}},
                              {{0, 3}, {320, 190}, {5, 200}},
                              {{319, 0}, {320, 200}, {0, 120}}};
    for (int n = 0; n < 40; n++) {
        UseOpaqueTile(n % 8 >= 4);
        RandomPlane(rng, n % 4 == 3);
        const _2D *p = corners[n % 4];
        ExpectSame([&] { POLY3D_Triangle(p[0], p[1], p[2], 5); },
                   [&] { FAST_Triangle(&setup, p[0], p[1], p[2], 5); }, "triangle");
        if (HasFatalFailure()) return;
    }
}

TEST(RenderFastClear, ClearsEveryEntryAndNothingElse) {
    Keep<ZBUFTYPE *> keepZ(zbuffer);
    Keep<uint32_t> keepSize(MEMORYSIZE);
    FAST_RoadsScope keepRoads;
    // Every alignment of the start, with four lanes and (where there is) AVX2.
    uint16_t wides = FAST_Roads.Has & FAST_ROAD_AVX2 ? 2 : 1;
    for (uint16_t wide = 0; wide < wides; wide++)
        for (uint32_t size : {0u, 1u, 3u, 4u, 5u, 17u, 31u, 33u, 64000u})
            for (int skew = 0; skew < 8; skew++) {
                std::vector<ZBUFTYPE> buf(size + 16, 7);
                zbuffer = buf.data() + 1 + skew, MEMORYSIZE = size;
                FAST_Choose(wide ? FAST_ROAD_ALL : (unsigned)FAST_ROAD_LANES4);
                FAST_ClearZBuffer();
                for (size_t k = 0; k < buf.size(); k++) {
                    bool inside = k >= 1u + skew && k < 1u + skew + size;
                    ASSERT_EQ(buf[k], inside ? TEX_ZEMPTY : 7)
                        << wide << " " << size << " " << skew << " " << k;
                }
            }
}

TEST_F(RenderFast, TileOpacityIsForgottenAfterAFrame) {
    // Remembered as opaque within a "frame", the tile then gets transparent
    // texels: a polygon drawn after the frame must show them.
    Polygon2D_t poly;
    poly.PointsCount = 4;
    poly.Points[0] = {10, 10}, poly.Points[1] = {300, 20}, poly.Points[2] = {290, 190};
    poly.Points[3] = {20, 180};
    poly.Texture = 4;
    RandomPlane(rng, false);
    UseOpaqueTile(true);
    FAST_TilesBeginFrame();
    setup = {A, B, C, D, O, H, V, light};
    FAST_DrawPolygon(&poly, &setup);
    FAST_TilesEndFrame();
    UseOpaqueTile(false);
    std::fill(depth.begin(), depth.end(), TEX_ZEMPTY);
    ExpectSame([&] { POLY3D_Draw(&poly); }, [&] { FAST_DrawPolygon(&poly, &setup); },
               "after the frame");
}

TEST_F(RenderFast, LitTilesFollowChangedTilesAndLightRows) {
    // An opaque tile is drawn from its lit copy, kept from frame to frame:
    // once its texels and once its light table row change between frames
    // (the tile staying opaque), the next frame must show the new colours.
    Polygon2D_t poly;
    poly.PointsCount = 4;
    poly.Points[0] = {0, 0}, poly.Points[1] = {W - 1, 0}, poly.Points[2] = {W - 1, Hgt - 1};
    poly.Points[3] = {0, Hgt - 1};
    poly.Texture = 4;
    FacingSquare();
    light = 7;
    UseOpaqueTile(true);
    auto frame = [&] {
        FAST_TilesBeginFrame();
        FAST_DrawPolygon(&poly, &setup);
        FAST_TilesEndFrame();
    };
    auto afresh = [&](const char *what) {
        std::fill(depth.begin(), depth.end(), TEX_ZEMPTY);
        ExpectSame([&] { POLY3D_Draw(&poly); }, frame, what);
    };
    // The lit copies each frame makes (with AVX2, which draws opaque tiles
    // from them): one where the tile or its row changed, none otherwise.
    auto copies = [&](const char *what) {
        ENG3D_Counters = {};
        afresh(what);
        return ENG3D_Counters.Count[ENG3D_COUNT_LITCOPIES];
    };
    bool lit = FAST_Takes(FAST_ROAD_AVX2);
    copies("first frame");
    EXPECT_EQ(0u, copies("the same frame again"));
    for (uint8_t &t : tile) t = (uint8_t)(t % 250 + 1);
    EXPECT_EQ(lit ? 1u : 0u, copies("tile changed"));
    uint8_t saved[256];
    std::memcpy(saved, LightTable[light], 256);
    for (int t = 0; t < 256; t++) LightTable[light][t] = (uint8_t)(255 - t);
    EXPECT_EQ(lit ? 1u : 0u, copies("light row changed"));
    std::memcpy(LightTable[light], saved, 256);
    EXPECT_EQ(lit ? 1u : 0u, copies("light row back"));
}

TEST_F(RenderFast, TrianglesAndPolygonsMatch) {
    std::uniform_int_distribution<int> x(0, W), y(-40, Hgt + 40);
    for (int n = 0; n < 600; n++) {
        // Tiles of both kinds in turn: whether a tile is opaque is looked
        // at afresh for every polygon drawn outside a frame.
        UseOpaqueTile(n % 4 >= 2);
        RandomPlane(rng, false);
        Polygon2D_t poly;
        poly.PointsCount = 3 + (int)(rng() % 4);
        for (int k = 0; k < poly.PointsCount; k++)
            poly.Points[k] = {(int16_t)x(rng), (int16_t)y(rng)};
        poly.Texture = (int)(rng() % TEX_SLOTS);
        // Traced and not: the fast rasterizer takes another path when no
        // trace is kept.
        int trace = n % 2;
        POLY3D_Trace_t refTrace;
        ExpectSame(
            [&] {
                POLY3D_Trace = {};
                POLY3D_Trace.Record = trace;
                POLY3D_Draw(&poly);
                refTrace = POLY3D_Trace;
            },
            [&] {
                POLY3D_Trace = {};
                POLY3D_Trace.Record = trace;
                FAST_DrawPolygon(&poly, &setup);
            },
            "polygon");
        POLY3D_Trace.Record = 0;
        if (HasFatalFailure()) return;
        if (!trace) continue;
        ASSERT_EQ(POLY3D_Trace.Count, refTrace.Count) << n;
        int kept = std::min(refTrace.Count, POLY3D_TRACEMAX);
        ASSERT_EQ(0, std::memcmp(POLY3D_Trace.Span, refTrace.Span, kept * sizeof(POLY3D_Span_t)));
    }
}

TEST_F(RenderFast, ReversedOrderKeepsTheFirstOfEqualDepths) {
    // Two overlapping outlines on one plane, lit differently, drawn in order
    // and, with FAST_Reversed, the other way round: where they overlap, their
    // depths are equal and the first must still win. On the plane at depth
    // TEX_ZEMPTY exactly (C / -D = -32767 / 2^20) neither is drawn at all.
    Polygon2D_t first = {{{40, 40}, {200, 40}, {200, 150}, {40, 150}}, 4, 1};
    Polygon2D_t second = {{{100, 60}, {280, 70}, {270, 190}, {90, 180}, {80, 120}}, 5, 1};
    for (int opaque = 0; opaque < 2; opaque++)
        for (float c : {-2500.0f, 32767.0f}) {
            UseOpaqueTile(opaque);
            FacingSquare();
            if (c > 0) C = c, D = 1048576;
            std::fill(depth.begin(), depth.end(), TEX_ZEMPTY);
            std::fill(screen.begin(), screen.end(), 0);
            ExpectSame(
                [&] {
                    light = 5, POLY3D_Draw(&first);
                    light = 20, POLY3D_Draw(&second);
                },
                [&] {
                    FAST_Reversed = 1;
                    setup.light = 20, FAST_DrawPolygon(&second, &setup);
                    setup.light = 5, FAST_DrawPolygon(&first, &setup);
                    FAST_Reversed = 0;
                },
                c > 0 ? "polygons at TEX_ZEMPTY" : "overlapping polygons");
            if (HasFatalFailure()) return;
        }
}

TEST_F(RenderFast, QuadsMatch) {
    // Polygons of four corners, which the fast rasterizer walks as one:
    // flat tops and bottoms, horizontal sides, rows past the buffer's,
    // sides as long and as steep as 16-bit corners allow, 1023 rows high
    // (the tallest the 32-bit walk takes) and 1024, exact slopes,
    // degenerate outlines.
    const _2D fixed[][4] = {
        {{10, 50}, {60, 50}, {10, 50}, {40, 120}}, // the first triangle on one row
        {{10, 20}, {100, 20}, {110, 80}, {5, 80}},
        {{50, 10}, {120, 50}, {60, 50}, {10, 90}},
        {{60, 30}, {60, 30}, {200, 120}, {20, 150}},
        {{0, -50}, {320, -10}, {300, 260}, {10, 230}},
        {{0, 0}, {320, 0}, {320, 200}, {0, 200}},
        {{0, -32768}, {320, -32768}, {320, 32767}, {0, 32767}},
        {{0, -32768}, {1, -32768}, {320, 32767}, {319, 32767}},
        {{160, -32768}, {320, 0}, {160, 32767}, {0, 0}},
        {{319, 32767}, {0, -32768}, {1, 32767}, {320, -32768}},
        {{0, 0}, {64, 64}, {128, 0}, {64, -64}},
        {{64, 100}, {192, 36}, {256, 100}, {192, 164}},
        {{7, 9}, {7, 9}, {7, 9}, {7, 9}},
        {{5, 70}, {90, 70}, {40, 70}, {300, 70}},
        {{10, 10}, {50, 50}, {90, 90}, {130, 130}},
        {{200, 10}, {10, 20}, {200, 30}, {100, 20}},
        {{0, -400}, {320, -399}, {319, 623}, {1, 622}},
        {{0, -401}, {320, -399}, {319, 623}, {1, 622}},
        {{317, -500}, {320, 523}, {0, 522}, {3, -499}},
        {{1, -300}, {319, 700}, {2, 723}, {0, 100}},
        // 1057 rows: walked in 32 bits, the left side would be one off on
        // the row above the bottom.
        {{10, -900}, {11, 157}, {200, 157}, {200, -900}},
        {{40, -880}, {41, 177}, {250, 177}, {250, -880}},
        {{90, -860}, {91, 197}, {300, 197}, {300, -860}},
    };
    std::uniform_int_distribution<int> cx(-20, W + 20), cy(-30, Hgt + 30), d(-60, 60), j(-3, 3);
    std::uniform_int_distribution<int> tall(-1100, 1100);
    auto clampX = [](int v) { return (int16_t)std::min(std::max(v, 0), (int)W); };
    // Each on the depths set up, so that no earlier one hides its pixels.
    const std::vector<ZBUFTYPE> depths = depth;
    for (int n = 0; n < 1200; n++) {
        // Every other one the square facing the eye.
        RandomPlane(rng, n % 4 == 3);
        if (n % 2 == 0) FacingSquare();
        Polygon2D_t poly;
        poly.PointsCount = 4;
        if (n < (int)(sizeof fixed / sizeof fixed[0])) {
            std::memcpy(poly.Points, fixed[n], sizeof fixed[n]);
        } else {
            // A cell of a grid seen in perspective: near a parallelogram,
            // sometimes not convex; any corner first, either way round.
            // Every eighth one tall, some taller than the 32-bit walk takes.
            int x0 = cx(rng), y0 = cy(rng), ux = d(rng), uy = d(rng) / 3, vx = d(rng) / 3,
                vy = n % 8 ? d(rng) : tall(rng);
            int px[4] = {x0, x0 + ux, x0 + ux + vx, x0 + vx};
            int py[4] = {y0, y0 + uy, y0 + uy + vy, y0 + vy};
            int first = (int)(rng() % 4), dir = rng() % 2 ? 1 : 3;
            for (int k = 0; k < 4; k++) {
                int c = (first + k * dir) % 4;
                poly.Points[k] = {clampX(px[c] + j(rng)), (int16_t)(py[c] + j(rng))};
            }
        }
        poly.Texture = (int)(rng() % TEX_SLOTS);
        ExpectPolygonSame(poly, depths, "quad " + std::to_string(n));
        if (HasFatalFailure()) return;
    }
}

TEST_F(RenderFast, FansMatch) {
    // Convex outlines of five to eight corners, as view clipping leaves
    // them: the fast rasterizer walks their fans two triangles at a time,
    // each pair as one where it may and triangle by triangle where not.
    std::uniform_real_distribution<double> angle(0, 6.283185307179586), cx(-40, W + 40),
        cy(-40, Hgt + 40), r(2, 180);
    auto clampX = [](double v) { return (int16_t)std::min(std::max(v, 0.0), (double)W); };
    const std::vector<ZBUFTYPE> depths = depth; // each on these (QuadsMatch)
    for (int n = 0; n < 800; n++) {
        RandomPlane(rng, n % 4 == 3);
        if (n % 2 == 0) FacingSquare();
        Polygon2D_t poly;
        poly.PointsCount = 5 + n % 4;
        double t[8], x0 = cx(rng), y0 = cy(rng), rx = r(rng), ry = r(rng);
        for (int k = 0; k < poly.PointsCount; k++) t[k] = angle(rng);
        std::sort(t, t + poly.PointsCount);
        int dir = rng() % 2 ? 1 : -1;
        for (int k = 0; k < poly.PointsCount; k++)
            poly.Points[k] = {clampX(x0 + rx * std::cos(dir * t[k])),
                              (int16_t)std::lround(y0 + ry * std::sin(dir * t[k]))};
        poly.Texture = (int)(rng() % TEX_SLOTS);
        ExpectPolygonSame(poly, depths, "fan " + std::to_string(n));
        if (HasFatalFailure()) return;
    }
}

// A polygon of n corners near the near plane (some exactly on it).
struct ZQuad {
    Vertex_t v[8];
    int corner[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    Polygon_t poly;
    Object_t obj;
    ZQuad(std::mt19937 &rng, int n) {
        std::uniform_real_distribution<float> u(-100, 100), z(0, 45);
        for (int k = 0; k < n; k++) {
            v[k].Aligned = {u(rng), u(rng), rng() % 5 == 0 ? 20.0f : z(rng)};
            if (rng() % 6 == 0) v[k].Aligned.z = v[(k + 7) % 8].Aligned.z; // edges of equal z
        }
        poly = {n, corner, 1, v[1], v[0], v[2]};
        obj = {8, 1, v, &poly, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, 0};
    }
};

TEST(RenderFastClip, NearClippingMatches) {
    std::mt19937 rng(7);
    for (int n = 0; n < 5000; n++) {
        ZQuad q(rng, 3 + n % 6);
        if (n % 3 == 0)
            for (Vertex_t &v : q.v) v.Aligned.z += 30; // wholly in front
        CPolygon_t ref, fast;
        CLIP_Z(&q.poly, &q.obj, &ref);
        FAST_ClipZ(&q.poly, &q.obj, &fast);
        ASSERT_EQ(ref.Count, fast.Count) << n;
        ASSERT_EQ(0, std::memcmp(ref.Vertex, fast.Vertex, ref.Count * sizeof(_3D))) << n;
    }
}

TEST(RenderFastClip, ViewClippingMatches) {
    Keep<_2D> keepTL(TopLeft), keepDR(DownRight);
    std::mt19937 rng(8);
    const _2D rects[][2] = {{{0, 0}, {320, 200}}, {{10, 20}, {300, 150}}, {{0, 0}, {1024, 768}}};
    std::uniform_int_distribution<int> x(-400, 1400), y(-300, 1000);
    for (int n = 0; n < 20000; n++) {
        TopLeft = rects[n % 3][0], DownRight = rects[n % 3][1];
        Polygon2D_t in, ref, fast;
        in.PointsCount = n % 50 == 0 ? 0 : 3 + n % 6;
        int spread = n % 4 == 0 ? 40 : 2000;
        int cx = x(rng), cy = y(rng);
        for (int k = 0; k < in.PointsCount; k++)
            in.Points[k] = {(int16_t)(cx + (int)(rng() % spread) - spread / 2),
                            (int16_t)(cy + (int)(rng() % spread) - spread / 2)};
        CLIP_Polygon(&in, &ref);
        FAST_ClipPolygon(&in, &fast);
        ASSERT_EQ(ref.PointsCount, fast.PointsCount) << n;
        ASSERT_EQ(0, std::memcmp(ref.Points, fast.Points, ref.PointsCount * sizeof(_2D))) << n;
    }
}

TEST(RenderFastClip, LongOutlinesMatch) {
    Keep<_2D> keepTL(TopLeft), keepDR(DownRight);
    TopLeft = {0, 0}, DownRight = {320, 200};
    std::mt19937 rng(18);
    int refused = 0;
    for (int n = 0; n < 3000; n++) {
        Polygon2D_t in, ref, fast;
        in.PointsCount = 12 + n % 9; // up to the capacity; clipping may overflow it
        for (int k = 0; k < in.PointsCount; k++)
            in.Points[k] = {(int16_t)((int)(rng() % 700) - 190),
                            (int16_t)((int)(rng() % 500) - 150)};
        CLIP_Polygon(&in, &ref);
        FAST_ClipPolygon(&in, &fast);
        ASSERT_EQ(ref.PointsCount, fast.PointsCount) << n;
        ASSERT_EQ(0, std::memcmp(ref.Points, fast.Points, ref.PointsCount * sizeof(_2D))) << n;
        refused += ref.PointsCount == 0;
    }
    EXPECT_GT(refused, 0); // the overflow refusal was met
}

// The processor widths the fast geometry can take here: four lanes, and
// AVX where the processor has it.
std::vector<uint16_t> GeometryWidths() {
    if (FAST_Roads.Has & FAST_ROAD_AVX) return {0, 1};
    return {0};
}

// Takes the fast geometry's AVX road or leaves it, the rest as they are.
static void UseGeometryAvx(uint16_t avx) {
    FAST_Choose((FAST_Roads.Chosen & ~FAST_ROAD_AVX) | (avx ? FAST_ROAD_AVX : 0));
}

// Vertices around the view, some exactly on the near plane, behind it, at
// z 0, and NaN or infinite.
void WildVertices(std::mt19937 &rng, std::vector<Vertex_t> &v) {
    std::uniform_real_distribution<float> u(-60, 60), z(0, 90);
    const float odd[] = {20.0f, 0.0f, -0.0f, NAN, INFINITY, -INFINITY, 1e30f, 19.999998f};
    for (Vertex_t &p : v) {
        p.Aligned = {u(rng), u(rng), z(rng) + 10};
        int pick = (int)(rng() % 100);
        if (pick < 8)
            p.Aligned.z = odd[pick];
        else if (pick < 12)
            p.Aligned.x = odd[pick - 4];
        else if (pick < 16)
            p.Aligned.y = odd[pick - 8];
    }
}

// The clipping stages' screen polygon: near clipping, projection, view
// clipping in 32 bits. Returns how many points near clipping left.
int ClipStages(Polygon_t *poly, Object_t *obj, Polygon2D_t *ref) {
    CPolygon_t z;
    WidePolygon2D_t flat;
    CLIP_Z(poly, obj, &z);
    ref->PointsCount = 0;
    if (z.Count > 0) {
        M3D_ProjectWide(&z, &flat, Focal_Distance);
        CLIP_PolygonWide(&flat, ref);
    }
    return z.Count;
}

// Every clip case that the corners' codes choose gives what near clipping,
// projection and view clipping give, with both widths.
TEST(RenderFastClip, ClipCasesMatchTheClippingStages) {
    Keep<_2D> keepTL(TopLeft), keepDR(DownRight), keepO(Origin);
    FAST_RoadsScope keepRoads;
    TopLeft = {0, 0}, DownRight = {320, 200}, Origin = {160, 100};
    std::mt19937 rng(19);
    std::vector<Vertex_t> v(301);
    std::vector<int> corner(6 * 400);
    std::vector<Polygon_t> poly(400);
    int cases[4] = {0, 0, 0, 0};
    for (int round = 0; round < 20; round++) {
        WildVertices(rng, v);
        // A run of vertices behind the near plane, pairs of them together.
        if (round % 4 == 1)
            for (int k = 101; k < 150; k++) v[k].Aligned.z = k % 5 ? 19.999998f : NAN;
        for (int p = 0; p < 400; p++) {
            // Corners near one another, so that many polygons lie inside.
            int base = (int)(rng() % 290);
            for (int k = 0; k < 6; k++) corner[6 * p + k] = base + (int)(rng() % 11);
            poly[p] = {3 + p % 4, &corner[6 * p], 1, {}, {}, {}};
        }
        Object_t obj = {301, 400, v.data(), poly.data(), {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, 0};
        for (uint16_t wide : GeometryWidths()) {
            UseGeometryAvx(wide);
            ASSERT_EQ(1, FAST_CodeVertices(&obj));
            uint8_t told[400], block[400];
            for (int p = 0; p < 400; p++) {
                WidePolygon2D_t flat;
                Polygon2D_t ref, fast;
                ClipStages(&poly[p], &obj, &ref);
                int clipCase = FAST_ClipCase(&poly[p], &obj);
                told[p] = (uint8_t)clipCase;
                cases[clipCase]++;
                fast.PointsCount = 0;
                if (clipCase == FAST_CLIP_FRONT) {
                    ASSERT_EQ(1, FAST_FlatFromCorners(&poly[p], &obj, &flat));
                }
                if (clipCase != FAST_CLIP_CULLED) {
                    ASSERT_EQ(ref.PointsCount != 0,
                              FAST_ClipByCase(&poly[p], &obj, clipCase, &fast) != 0);
                }
                ASSERT_EQ(ref.PointsCount, fast.PointsCount)
                    << round << " " << p << " " << clipCase;
                ASSERT_EQ(0, std::memcmp(ref.Points, fast.Points, ref.PointsCount * sizeof(_2D)))
                    << round << " " << p << " " << clipCase;
            }
            // The cases of a run of polygons, told together, are the same.
            FAST_ClipCases(&obj, 100, 300, block);
            ASSERT_EQ(0, std::memcmp(block, told + 100, 300));
        }
    }
    for (int clipCase = 0; clipCase < 4; clipCase++)
        EXPECT_GT(cases[clipCase], 100) << clipCase; // every clipCase met
    // An object that was not coded takes the general path.
    Object_t other = {0, 0, nullptr, nullptr, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, 0};
    EXPECT_EQ(FAST_CLIP_NEAR, FAST_ClipCase(&poly[0], &other));
    other.VertexCount = -1; // refused: nothing stays coded
    EXPECT_EQ(0, FAST_CodeVertices(&other));
}

// Long outlines that cross the near plane again and again, up to the
// corners near clipping takes: their screen points from the codes are
// the clipping stages' own, and an outline that near clipping refuses for
// more than it can hold gives nothing either.
TEST(RenderFastClip, LongNearClippedOutlinesMatch) {
    Keep<_2D> keepTL(TopLeft), keepDR(DownRight), keepO(Origin);
    TopLeft = {0, 0}, DownRight = {320, 200}, Origin = {160, 100};
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> u(-80, 80);
    const int n = 20 * 40;
    std::vector<Vertex_t> v(n);
    std::vector<int> corner(n);
    std::vector<Polygon_t> poly(40);
    int refused = 0, drawn = 0;
    for (int round = 0; round < 50; round++) {
        for (int k = 0; k < n; k++) {
            // Corners alternately in front and behind, some on the plane.
            float z = k % 2 ? 10 + u(rng) / 8 : 30 + u(rng) / 4;
            if (k % 7 == 0) z = ZMin;
            v[k].Aligned = {u(rng), u(rng), z};
            corner[k] = k;
        }
        for (int p = 0; p < 40; p++) poly[p] = {8 + p % 13, &corner[20 * p], 1, {}, {}, {}};
        Object_t obj = {n, 40, v.data(), poly.data(), {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, 0};
        ASSERT_EQ(1, FAST_CodeVertices(&obj));
        for (int p = 0; p < 40; p++) {
            Polygon2D_t ref, fast;
            int nearCount = ClipStages(&poly[p], &obj, &ref);
            int clipCase = FAST_ClipCase(&poly[p], &obj);
            if (clipCase == FAST_CLIP_CULLED) continue;
            fast.PointsCount = 0;
            ASSERT_EQ(ref.PointsCount != 0, FAST_ClipByCase(&poly[p], &obj, clipCase, &fast) != 0);
            ASSERT_EQ(ref.PointsCount, fast.PointsCount) << round << " " << p;
            ASSERT_EQ(0, std::memcmp(ref.Points, fast.Points, ref.PointsCount * sizeof(_2D)))
                << round << " " << p;
            refused += nearCount == 0, drawn += ref.PointsCount != 0;
        }
    }
    EXPECT_GT(refused, 20); // near clipping's refusal was met
    EXPECT_GT(drawn, 100);
}

// The pass that tells cases and facing keeps the polygons that the cases
// and FAST_SetFacing keep, with their plane, and aligns the texture points as
// FAST_AlignTexturePoints does (points off their corner, also by a sign
// of zero alone, take their own product); FAST_SetFacingFrom with that
// plane sets what FAST_SetFacing sets. Among the polygons: repeated corners (D 0),
// back faces, NaN and infinite corners, objects not coded; with the quads'
// corners packed apart and without.
TEST(RenderFastPlane, FacingPassMatchesClipCasesAndFacing) {
    Keep<_2D> keepTL(TopLeft), keepDR(DownRight), keepO(Origin);
    TopLeft = {0, 0}, DownRight = {320, 200}, Origin = {160, 100};
    std::mt19937 rng(23);
    std::vector<Vertex_t> v(301);
    std::vector<int> corner(6 * 400);
    std::vector<Polygon_t> poly(400);
    Matrix_t m;
    MAT_Identity(m);
    TR_Translate(m, 5, -7, 30);
    TR_Rotate(m, 3, 250, 0);
    int met[4] = {0, 0, 0, 0}; // kept, passed over by cases, by D below 0, by D 0
    for (int round = 0; round < 20; round++) {
        WildVertices(rng, v);
        for (Vertex_t &p : v) p.World = p.Aligned;
        for (int p = 0; p < 400; p++) {
            int base = (int)(rng() % 290);
            for (int k = 0; k < 6; k++) corner[6 * p + k] = base + (int)(rng() % 11);
            int *c = &corner[6 * p];
            poly[p] = {3 + p % 4, c, 1, v[c[1]], v[c[0]], v[c[2]]};
            if (p % 5 == 1) poly[p].N.World.z += 1;
            if (p % 7 == 2) poly[p].M.World.x = poly[p].M.World.x == 0 ? -0.0f : 0.0f;
            if (p % 11 == 3) poly[p].P.World.y = -poly[p].P.World.y;
        }
        Object_t obj = {301, 400, v.data(), poly.data(), {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, 0};
        Object_t uncoded = obj;
        // The quads' corners packed as the blocks keep them.
        std::vector<int32_t> quads(4 * 400);
        for (int p = 0; p < 400; p++) {
            quads[4 * p] = -1;
            if (poly[p].Count == 4) std::copy(poly[p].Vertex, poly[p].Vertex + 4, &quads[4 * p]);
        }
        for (int pass = 0; pass < 4; pass++) {
            Object_t *o = pass & 1 ? &uncoded : &obj;
            const int32_t *packed = pass & 2 ? quads.data() : nullptr;
            ASSERT_EQ(1, FAST_CodeVertices(&obj)); // answers for obj only
            std::vector<Polygon_t> aligned = poly;
            Object_t refObj = *o;
            refObj.Polygon = aligned.data();
            uint8_t cases[400];
            int which[400];
            FAST_ClipCases(o, 50, 350, cases);
            FAST_AlignTexturePoints(refObj, m, 50, 350);
            ENG3D_Plane_t planes[400];
            uint8_t keptCases[400];
            int kept = FAST_AlignAndFacing(o, m, 50, 350, which, keptCases, planes, packed);
            int k = 0;
            for (int p = 50; p < 400; p++) {
                if (cases[p - 50] == FAST_CLIP_CULLED) {
                    met[1]++;
                    continue;
                }
                FAST_Setup_t ref;
                uint16_t drawn = FAST_SetFacing(&poly[p], o, &ref);
                if (ref.D < 0 || ref.D == 0) {
                    met[ref.D < 0 ? 2 : 3]++;
                    continue;
                }
                met[0]++;
                // A kept polygon's texture points are aligned (the others'
                // are not read).
                ASSERT_TRUE(!std::memcmp(&aligned[p].P, &poly[p].P, sizeof(Vertex_t)) &&
                            !std::memcmp(&aligned[p].M, &poly[p].M, sizeof(Vertex_t)) &&
                            !std::memcmp(&aligned[p].N, &poly[p].N, sizeof(Vertex_t)))
                    << round << " " << p;
                ASSERT_LT(k, kept);
                ASSERT_EQ(which[k], p) << round;
                ASSERT_EQ(keptCases[k], cases[p - 50]);
                ENG3D_Plane_t rPlane = {ref.A, ref.B, ref.C, ref.D};
                ASSERT_EQ(0, std::memcmp(&planes[k], &rPlane, sizeof rPlane)) << round << " " << p;
                FAST_Setup_t from;
                from.A = from.B = from.C = from.D = 7;
                ASSERT_EQ(drawn, FAST_SetFacingFrom(&poly[p], o, &planes[k], &from));
                ASSERT_EQ(0, std::memcmp(&from, &ref, 4 * sizeof(float)));
                k++;
            }
            ASSERT_EQ(k, kept) << round;
        }
    }
    for (int c = 0; c < 4; c++) EXPECT_GT(met[c], 50) << c; // every outcome met
}

// A normal whose square is above the culled object's NoPlaneBelow has a
// plane by ENG3D_NoPlane's measure: triangles whose third corner lies off
// the line of the first two by distances from far below the collinear
// test's noise to far above it, spread over a world up to 10^5 across, seen
// by cameras near and far turned every way.
TEST(RenderFastPlane, NoPlaneBoundKeepsEveryCollinearTriangle) {
    M3D_Init();
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> unit(-1, 1);
    int noPlane = 0, near = 0;
    for (float size : {300.0f, 1e5f}) {
        World_t world = {};
        ASSERT_EQ(1, W3D_Init(&world, 1));
        Object_t *obj = &world.Object[0];
        const int triangles = 300;
        ASSERT_EQ(1, W3D_InitObject(obj, 3 * triangles, triangles));
        for (int t = 0; t < triangles; t++) {
            // Near the box's corners, with edges of one length, where the
            // bound is closest to the test's own noise.
            auto side = [&] { return size * (unit(rng) < 0 ? -1 : 1) * (1 - unit(rng) / 64); };
            _3D p = {side(), side(), side()}, d = {unit(rng), unit(rng), unit(rng)};
            float r = 40 / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            d = {d.x * r, d.y * r, d.z * r};
            float s = unit(rng) < 0 ? -1 : 1;
            float off = size * std::pow(2.0f, -30.0f + 24 * (unit(rng) + 1) / 2);
            Vertex_t *v = &obj->Vertex[3 * t];
            v[0].Local = p;
            v[1].Local = {p.x + d.x, p.y + d.y, p.z + d.z};
            v[2].Local = {p.x + s * d.x + off, p.y + s * d.y - off, p.z + s * d.z};
            ASSERT_EQ(1, W3D_InitPolygon(&obj->Polygon[t], 3));
            for (int k = 0; k < 3; k++) obj->Polygon[t].Vertex[k] = 3 * t + k;
        }
        obj->Scaling = {1, 1, 1}, obj->NeedUpdate = 1;
        W3D_Update(&world);
        FAST_CullObject_t *cull = FAST_CullFind(obj);
        ASSERT_NE(cull, nullptr);
        for (int view = 0; view < 40; view++) {
            float away = view % 2 ? 20 * size : size / 4;
            View_t camera = {{away * unit(rng), away * unit(rng), away * unit(rng)},
                             {(float)(int)(128 * unit(rng)), (float)(int)(128 * unit(rng)),
                              (float)(int)(128 * unit(rng))}};
            Matrix_t matrix;
            ENG3D_CameraMatrix(&camera, matrix);
            FAST_CullBeginFrame(matrix);
            FAST_CullTestBlocks(cull);
            FAST_AlignVertices(*obj, matrix);
            for (int t = 0; t < triangles; t++) {
                const Vertex_t *v = &obj->Vertex[3 * t];
                ENG3D_Plane_t plane;
                ENG3D_PlaneNormal(v[0].Aligned, v[1].Aligned, v[2].Aligned, plane);
                double a = plane.A, b = plane.B, c = plane.C, nn = a * a + b * b + c * c;
                bool none = ENG3D_NoPlane(v[0], v[1], v[2]);
                noPlane += none;
                near += !none && nn < 64 * cull->NoPlaneBelow;
                ASSERT_FALSE(nn > cull->NoPlaneBelow && none) << size << " " << view << " " << t;
            }
        }
        W3D_Free(&world);
    }
    EXPECT_GT(noPlane, 1000); // both sides of the bound were met
    EXPECT_GT(near, 100);
}

// Strips of quads (rows of a grid) told by their codes several at a time
// keep what the pass over single quads keeps, with the same cases, planes
// and texture points: corners of every code (each of the 32, as words),
// strips of every length from 1 to 16 cut at random, ranges starting and
// ending inside strips.
TEST(RenderFastPlane, StripsKeepWhatSingleQuadsKeep) {
    std::mt19937 rng(31);
    const int side = 24, cells = (side - 1) * (side - 1);
    std::vector<Vertex_t> v(side * side);
    std::vector<int> corner(4 * cells);
    std::vector<Polygon_t> poly(cells);
    std::vector<int32_t> quads(4 * cells);
    std::vector<uint8_t> strips(cells);
    Matrix_t m;
    MAT_Identity(m);
    long kept = 0, culled = 0;
    for (int round = 0; round < 200; round++) {
        WildVertices(rng, v);
        for (Vertex_t &p : v) p.World = p.Aligned;
        for (int p = 0; p < cells; p++) {
            int a = p % (side - 1) + p / (side - 1) * side, b = a + side;
            int *c = &corner[4 * p];
            c[0] = a, c[1] = b, c[2] = b + 1, c[3] = a + 1;
            poly[p] = {4, c, 1, v[c[1]], v[c[0]], v[c[2]]};
            if (p % 9 == 4) poly[p].N.World.z += 1;
            std::copy(c, c + 4, &quads[4 * p]);
        }
        // Strips cut at random places, as blocks and lengths cut them.
        for (int p = cells - 1; p >= 0; p--) {
            bool joined = p + 1 < cells && (p + 1) % (side - 1) != 0 && rng() % 7 != 0;
            strips[p] = (uint8_t)(joined ? std::min(16, strips[p + 1] + 1) : 1);
        }
        Object_t obj = {side * side, cells, v.data(), poly.data(), {1, 1, 1}, {0, 0, 0},
                        {0, 0, 0},   0,     0};
        FAST_BeginCoding(&obj);
        // Every code, behind or not, with any outcode bits.
        for (int k = 0; k < side * side; k++) {
            int code = (int)(rng() % 32);
            if (rng() % 3 == 0) code &= 15;
            VertexWord[k] = (uint16_t)(code | (~code & 31) << 5);
            VertexPoint[k] = {(int16_t)(rng() % 400 - 40), (int16_t)(rng() % 300 - 50)};
        }
        int first = (int)(rng() % 40), count = cells - first - (int)(rng() % 40);
        std::vector<Polygon_t> single = poly;
        Object_t singleObj = obj;
        singleObj.Polygon = single.data();
        int which[2][cells];
        uint8_t cases[2][cells];
        ENG3D_Plane_t planes[2][cells];
        CodedObject = &singleObj;
        int n0 = FAST_AlignAndFacing(&singleObj, m, first, count, which[0], cases[0], planes[0],
                                     quads.data());
        CodedObject = &obj;
        int n1 = FAST_AlignAndFacing(&obj, m, first, count, which[1], cases[1], planes[1],
                                     quads.data(), strips.data());
        ASSERT_EQ(n0, n1) << round;
        ASSERT_EQ(0, std::memcmp(which[0], which[1], n0 * sizeof(int))) << round;
        ASSERT_EQ(0, std::memcmp(cases[0], cases[1], (size_t)n0)) << round;
        ASSERT_EQ(0, std::memcmp(planes[0], planes[1], n0 * sizeof(ENG3D_Plane_t))) << round;
        for (int k = 0; k < n0; k++) {
            const Polygon_t &a = single[which[0][k]], &b = poly[which[0][k]];
            ASSERT_TRUE(!std::memcmp(&a.P, &b.P, sizeof(Vertex_t)) &&
                        !std::memcmp(&a.M, &b.M, sizeof(Vertex_t)) &&
                        !std::memcmp(&a.N, &b.N, sizeof(Vertex_t)))
                << round << " " << which[0][k];
        }
        for (int p = first; p < first + count; p++)
            culled +=
                ClipCaseTable[VertexWord[corner[4 * p]] | VertexWord[corner[4 * p + 1]] |
                              VertexWord[corner[4 * p + 2]] | VertexWord[corner[4 * p + 3]]] ==
                FAST_CLIP_CULLED;
        kept += n0;
    }
    EXPECT_GT(kept, 1000);
    EXPECT_GT(culled, 1000);
}

TEST(RenderFastPlane, FacingAndTexturingMatchThePlaneSetup) {
    M3D_Init();
    std::mt19937 rng(9);
    for (int n = 0; n < 5000; n++) {
        ZQuad q(rng, 4);
        if (n % 10 == 0) q.v[2].Aligned = q.v[1].Aligned; // no area
        q.poly.P.Aligned = q.v[1].Aligned, q.poly.M.Aligned = q.v[0].Aligned;
        q.poly.N.Aligned = q.v[2].Aligned;
        ENG3D_SetPlane(&q.poly, &q.obj);
        FAST_Setup_t fast;
        uint16_t drawn = FAST_SetFacing(&q.poly, &q.obj, &fast);
        ASSERT_EQ(drawn, !backface && !edgeon) << n;
        ASSERT_EQ(0, std::memcmp(&fast.D, &D, sizeof D));
        if (backface) continue;
        ASSERT_TRUE(!std::memcmp(&fast.A, &A, 4) && !std::memcmp(&fast.B, &B, 4) &&
                    !std::memcmp(&fast.C, &C, 4));
        if (!drawn) continue;
        FAST_SetTexturing(&q.poly, &q.obj, &fast);
        ASSERT_TRUE(!std::memcmp(&fast.O, &O, sizeof O) && !std::memcmp(&fast.H, &H, sizeof H) &&
                    !std::memcmp(&fast.V, &V, sizeof V));
        ASSERT_EQ(fast.light, light);
    }
}

// Texture vectors too large for 32 bits, or from NaN and infinite points,
// convert as the plane setup converts them.
TEST(RenderFastPlane, TextureVectorsOutOfRangeMatch) {
    std::mt19937 rng(12);
    const float scales[] = {1, 1e4f, 1e6f, 3e38f, NAN, INFINITY};
    for (int n = 0; n < 600; n++) {
        ZQuad q(rng, 4);
        float k = scales[n % 6];
        q.poly.P.Aligned = {q.v[1].Aligned.x * k, q.v[1].Aligned.y, q.v[1].Aligned.z * k};
        q.poly.M.Aligned = {q.v[0].Aligned.x, q.v[0].Aligned.y * k, q.v[0].Aligned.z};
        q.poly.N.Aligned = {q.v[2].Aligned.x * k, q.v[2].Aligned.y * k, q.v[2].Aligned.z};
        ENG3D_SetPlane(&q.poly, &q.obj);
        FAST_Setup_t fast;
        FAST_SetTexturing(&q.poly, &q.obj, &fast);
        ASSERT_TRUE(!std::memcmp(&fast.O, &O, sizeof O) && !std::memcmp(&fast.H, &H, sizeof H) &&
                    !std::memcmp(&fast.V, &V, sizeof V))
            << n;
    }
}

// Faces lit close to the clamps of the light level and in between, of
// tiny to huge size, under several ambient levels and light directions:
// the texturing's light level is the plane setup's.
TEST(RenderFastPlane, LightLevelsMatchNearTheClamps) {
    Keep<_3D> keepLight(LightSource.World);
    Keep<uint16_t> keepAmbient(AmbientLight);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-2e-3, 2e-3), any(-1, 1);
    const _3D lights[] = {{0, -0.57735f, -0.81650f}, {0.6f, 0, 0.8f}, {0, 0, 0}, {3, -4, 12}};
    const uint16_t ambients[] = {20, 0, 2, 3, 31, 32, 40};
    const double sizes[] = {1e-9, 1e-3, 1, 50, 1e5, 1e12};
    Vertex_t v[3];
    int corner[3] = {0, 1, 2};
    Polygon_t poly = {3, corner, 1, {}, {}, {}};
    Object_t obj = {3, 1, v, &poly, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, 0};
    for (int n = 0; n < 40000; n++) {
        const _3D &l = lights[n % 4];
        AmbientLight = ambients[n / 4 % 7];
        LightSource.World = l;
        // A unit normal at a chosen d from the light (near a clamp of this
        // ambient level, or anywhere), turned about the light at random.
        double len = std::sqrt((double)l.x * l.x + (double)l.y * l.y + (double)l.z * l.z);
        double L[3] = {len ? l.x / len : 0, len ? l.y / len : 0, len ? l.z / len : 1};
        double d = n % 3 == 0   ? (32.0 - AmbientLight) / 32 + jitter(rng)
                   : n % 3 == 1 ? (2.0 - AmbientLight) / 32 + jitter(rng)
                                : any(rng);
        d = std::max(-1.0, std::min(1.0, d));
        double r[3] = {any(rng), any(rng), any(rng)}, rl = r[0] * L[0] + r[1] * L[1] + r[2] * L[2];
        double u[3] = {r[0] - rl * L[0], r[1] - rl * L[1], r[2] - rl * L[2]};
        double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        double k = std::sqrt(1 - d * d) / ul, size = sizes[n / 28 % 6];
        double nv[3] = {d * L[0] + k * u[0], d * L[1] + k * u[1], d * L[2] + k * u[2]};
        // Edges e1 = nv x a and e2 = nv x e1, whose cross product points along nv.
        double a[3] = {std::fabs(nv[0]) < 0.5 ? 1.0 : 0.0, std::fabs(nv[0]) < 0.5 ? 0.0 : 1.0, 0};
        double e1[3] = {nv[1] * a[2] - nv[2] * a[1], nv[2] * a[0] - nv[0] * a[2],
                        nv[0] * a[1] - nv[1] * a[0]};
        double e2[3] = {nv[1] * e1[2] - nv[2] * e1[1], nv[2] * e1[0] - nv[0] * e1[2],
                        nv[0] * e1[1] - nv[1] * e1[0]};
        v[0].Aligned = {(float)any(rng), (float)any(rng), 100};
        for (int c = 0; c < 3; c++) {
            (&v[1].Aligned.x)[c] = (float)((&v[0].Aligned.x)[c] + size * e1[c]);
            (&v[2].Aligned.x)[c] = (float)((&v[0].Aligned.x)[c] + size * e2[c]);
        }
        poly.P = v[1], poly.M = v[0], poly.N = v[2];
        ENG3D_SetPlane(&poly, &obj);
        FAST_Setup_t fast;
        fast.light = 0;
        FAST_SetTexturing(&poly, &obj, &fast);
        ASSERT_EQ(fast.light, light) << n << " d " << d << " ambient " << AmbientLight;
    }
}

// Texturing four polygons at a time gives each the texture vectors and
// light level it gets alone, whatever the ambient level and light: faces
// of every size and direction, texture points far off their corners, out
// of range of 32 bits, NaN and infinite, and a count that leaves some over.
TEST(RenderFastPlane, TexturingFourAtATimeMatchesOneByOne) {
    M3D_Init();
    Keep<_3D> keepLight(LightSource.World);
    Keep<uint16_t> keepAmbient(AmbientLight);
    FAST_RoadsScope keepRoads;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1, 1);
    const _3D lights[] = {{0, -0.57735f, -0.81650f}, {0.6f, 0, 0.8f}, {0, 0, 0}, {3, -4, 12}};
    const uint16_t ambients[] = {20, 0, 2, 31, 32, 40};
    const float sizes[] = {1e-9f, 1e-3f, 1, 50, 1e5f, 1e12f, 3e38f, NAN, INFINITY};
    const int count = 39;
    std::vector<Vertex_t> v(3 * count);
    std::vector<int> corner(3 * count);
    std::vector<Polygon_t> poly(count);
    int lit[33] = {};
    for (int round = 0; round < 240; round++) {
        LightSource.World = lights[round % 4];
        AmbientLight = ambients[round / 4 % 6];
        for (int p = 0; p < count; p++) {
            Vertex_t *c = &v[3 * p];
            float size = sizes[rng() % 9], far = rng() % 4 ? 1 : sizes[rng() % 9];
            c[0].Aligned = {100 * u(rng), 100 * u(rng), 100 + 50 * u(rng)};
            for (int k = 1; k < 3; k++)
                c[k].Aligned = {c[0].Aligned.x + size * u(rng), c[0].Aligned.y + size * u(rng),
                                c[0].Aligned.z + size * u(rng)};
            for (int k = 0; k < 3; k++) corner[3 * p + k] = 3 * p + k;
            poly[p] = {3, &corner[3 * p], 1, c[1], c[0], c[2]};
            poly[p].N.Aligned.x *= far, poly[p].P.Aligned.z *= far;
        }
        Object_t obj = {3 * count, count, v.data(), poly.data(), {1, 1, 1}, {0, 0, 0},
                        {0, 0, 0}, 0,     0};
        std::vector<FAST_Setup_t> one(count), many(count);
        std::vector<Polygon_t *> polys(count);
        std::vector<FAST_Setup_t *> outs(count);
        for (int p = 0; p < count; p++) {
            FAST_SetTexturing(&poly[p], &obj, &one[p]);
            polys[p] = &poly[p], outs[p] = &many[p];
            lit[std::min<int>(one[p].light, 32)]++;
        }
        for (uint16_t avx : GeometryWidths()) {
            UseGeometryAvx(avx);
            for (FAST_Setup_t &s : many) std::memset(&s, 0x5a, sizeof s);
            FAST_SetTexturingMany(polys.data(), &obj, outs.data(), count);
            for (int p = 0; p < count; p++) {
                ASSERT_TRUE(!std::memcmp(&one[p].O, &many[p].O, sizeof(__3D)) &&
                            !std::memcmp(&one[p].H, &many[p].H, sizeof(__3D)) &&
                            !std::memcmp(&one[p].V, &many[p].V, sizeof(__3D)))
                    << round << " " << p << " avx " << avx;
                ASSERT_EQ(one[p].light, many[p].light) << round << " " << p << " avx " << avx;
            }
        }
    }
    EXPECT_GT(lit[1], 100);
    EXPECT_GT(lit[32], 100);
    EXPECT_GT(lit[16] + lit[17] + lit[18] + lit[20], 50); // between the clamps
}

TEST(RenderFastAlign, AlignmentMatches) {
    M3D_Init();
    FAST_RoadsScope keepRoads;
    std::mt19937 rng(10);
    std::uniform_real_distribution<float> u(-900, 900);
    std::vector<Vertex_t> v(41);
    for (Vertex_t &p : v) p.World = {u(rng), u(rng), u(rng)};
    // Coordinates the products must carry through unchanged.
    v[3].World = {NAN, 1, 2}, v[4].World = {INFINITY, -INFINITY, 0};
    v[5].World = {-0.0f, 0.0f, -0.0f}, v[6].World = {3e38f, -3e38f, 1e-40f};
    std::vector<int> corner(4 * 31);
    std::vector<Polygon_t> poly(31);
    for (int p = 0; p < 31; p++) {
        for (int k = 0; k < 4; k++) corner[4 * p + k] = (int)(rng() % 41);
        poly[p] = {p % 5 == 0 ? 2 : 4,   &corner[4 * p],   1,
                   v[corner[4 * p + 1]], v[corner[4 * p]], v[corner[4 * p + 2]]};
        if (p % 3 == 0) poly[p].M.World.x = u(rng); // not on its corner
    }
    // Texture points equal to their corner in value but not in bits, or
    // differing in one word only: they take their own product.
    corner[4 * 30] = 5, corner[4 * 30 + 1] = 3, corner[4 * 30 + 2] = 7;
    poly[30].P.World = v[3].World, poly[30].M.World = {0.0f, -0.0f, 0.0f};
    poly[30].N.World = v[7].World, poly[30].Count = 4;
    poly[29].N.World = v[corner[4 * 29 + 2]].World;
    poly[29].N.World.z += 1;
    Object_t obj = {41, 31, v.data(), poly.data(), {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, 0};
    Matrix_t m;
    MAT_Identity(m);
    TR_Translate(m, 13, -600, 7);
    TR_Rotate(m, 200, 37, 5);
    TR_AlignObject(obj, m);
    std::vector<Vertex_t> refV = v;
    std::vector<Polygon_t> refP = poly;
    for (uint16_t wide : GeometryWidths()) {
        UseGeometryAvx(wide);
        for (Vertex_t &p : v) p.Aligned = {0, 0, 0};
        for (Polygon_t &p : poly) p.P.Aligned = p.M.Aligned = p.N.Aligned = {0, 0, 0};
        FAST_AlignObject(obj, m);
        ASSERT_EQ(0, std::memcmp(v.data(), refV.data(), v.size() * sizeof(Vertex_t))) << wide;
        for (int p = 0; p < 31; p++) {
            ASSERT_EQ(0, std::memcmp(&poly[p].P, &refP[p].P, sizeof(Vertex_t))) << p;
            ASSERT_EQ(0, std::memcmp(&poly[p].M, &refP[p].M, sizeof(Vertex_t))) << p;
            ASSERT_EQ(0, std::memcmp(&poly[p].N, &refP[p].N, sizeof(Vertex_t))) << p;
        }
    }
}

// Runs of vertices aligned and coded together give the Aligned, the words
// and the points of front vertices that the alignment and the coding give
// one after the other, on every road (SSE2, AVX, AVX-512 eight at a time):
// vertices on the near plane, behind it, at z 0, NaN and infinite, points
// beyond 16 and 32 bits, runs of every length from 1 to 40.
TEST(RenderFastAlign, RunsAlignedAndCodedMatch) {
    M3D_Init();
    Keep<_2D> keepTL(TopLeft), keepDR(DownRight), keepO(Origin);
    FAST_RoadsScope keepRoads;
    TopLeft = {0, 0}, DownRight = {319, 199}, Origin = {160, 100};
    bool has512 = FAST_Roads.Has & FAST_ROAD_AVX512_VERTICES;
    std::mt19937 rng(29);
    const int n = 403;
    std::vector<Vertex_t> v(n);
    Object_t obj = {n, 0, v.data(), nullptr, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 0, 0};
    for (int round = 0; round < 16; round++) {
        Matrix_t m;
        MAT_Identity(m);
        if (round % 2) { // the odd values as they come, or turned and moved
            TR_Translate(m, 13, -60, 70);
            TR_Rotate(m, 200, 37, 5);
        }
        WildVertices(rng, v);
        for (Vertex_t &p : v) p.World = p.Aligned;
        for (int k = 0; k < n; k += 37) v[k].World.x *= 1e4f; // beyond 16 bits
        for (int k = 5; k < n; k += 41) v[k].World.y = 3e9f;  // beyond 32 bits
        FAST_Choose(FAST_ROAD_LANES4);
        FAST_AlignVertices(obj, m);
        ASSERT_EQ(1, FAST_CodeVertices(&obj));
        std::vector<Vertex_t> refV = v;
        std::vector<uint16_t> refW(VertexWord, VertexWord + n);
        std::vector<_2D> refP(VertexPoint, VertexPoint + n);
        std::vector<Wide2D_t> refWide(VertexWide, VertexWide + n);
        for (uint16_t wide : GeometryWidths())
            for (uint16_t eight : {0, 1}) {
                if (eight && (!has512 || !wide)) continue;
                FAST_Choose(FAST_ROAD_LANES4 | (wide ? FAST_ROAD_AVX : 0) |
                            (eight ? FAST_ROAD_AVX512_VERTICES : 0));
                for (Vertex_t &p : v) p.Aligned = {7, 7, 7};
                std::fill(VertexWord, VertexWord + n, 0xffff);
                FAST_BeginCoding(&obj);
                for (int first = 0; first < n;) {
                    int count = std::min(n - first, 1 + (int)(rng() % 40));
                    FAST_AlignAndCodeRun(&obj, m, first, count);
                    first += count;
                }
                ASSERT_EQ(0, std::memcmp(v.data(), refV.data(), n * sizeof(Vertex_t)))
                    << round << " " << wide << eight;
                for (int k = 0; k < n; k++) {
                    ASSERT_EQ(refW[k], VertexWord[k]) << round << " " << k << " " << wide << eight;
                    if (!(refW[k] & VERTCULL_BEHIND)) {
                        ASSERT_EQ(0, std::memcmp(&refP[k], &VertexPoint[k], sizeof(_2D)))
                            << round << " " << k << " " << wide << eight;
                        ASSERT_EQ(0, std::memcmp(&refWide[k], &VertexWide[k], sizeof(Wide2D_t)))
                            << round << " " << k << " " << wide << eight;
                    }
                }
            }
    }
    if (!has512) GTEST_SKIP() << "no AVX-512 here: the eight-vertex road is not compared";
}

// The castle flight with the frame loop's allocations counted.
class RenderFastFlight : public CastleFlight {
  protected:
    void SetUp() override {
        CastleFlight::SetUp();
        Counting = &CountingNew;
    }
};

// A world of several objects (the terrain and cubes, one of them with a
// texture that is not loaded), seen from cameras among the cubes, close to
// them and through them: both paths draw the same frames and leave the
// same camera-space points, with both geometry widths.
TEST_F(RenderFastFlight, WorldsOfSeveralObjectsMatch) {
    W3D_Free(&world);
    W3D_Init(&world, 4);
    ASSERT_EQ(1, ALT_LoadASCII((dir + "castle.txt").c_str(), world.Object, 33, 33, 50));
    world.Object[0].Scaling = {1, 1, 1}, world.Object[0].Angle = {128, 0, 0};
    const int textures[] = {3, 9, 15};
    for (int o = 1; o < 4; o++) {
        W3D_AddCube(&world, o, textures[o - 1]);
        world.Object[o].Scaling = {10.0f * o, 10, 10};
        world.Object[o].Position = {150.0f * o - 300, -600, 300.0f + 100 * o};
        world.Object[o].Angle = {10.0f * o, 20.0f * o, 0};
    }
    W3D_Update(&world);
    FAST_RoadsScope keepRoads;
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> x(-500, 500), y(-800, -400), z(-200, 800), a(-256, 256);
    for (int n = 0; n < 60; n++) {
        View_t view = {{x(rng), y(rng), z(rng)}, {a(rng) / 4, a(rng), n % 5 ? 0 : a(rng)}};
        std::vector<uint8_t> frame[2];
        std::vector<Vertex_t> points[2];
        for (uint16_t fast = 0; fast < 2; fast++) {
            FAST_Choose(fast && n % 2 ? keepRoads.Saved.Chosen & ~FAST_ROAD_AVX
                                      : keepRoads.Saved.Chosen);
            FAST_Roads.Fast = fast;
            VID_ClearScreen();
            ENG3D_DisplayView(&world, &view);
            frame[fast].assign(SCREENBUFFER, SCREENBUFFER + MEMORYSIZE);
            for (int o = 0; o < 4; o++) {
                const Object_t &obj = world.Object[o];
                points[fast].insert(points[fast].end(), obj.Vertex, obj.Vertex + obj.VertexCount);
                for (int p = 0; p < obj.PolygonCount; p++)
                    points[fast].insert(points[fast].end(),
                                        {obj.Polygon[p].P, obj.Polygon[p].M, obj.Polygon[p].N});
            }
        }
        ASSERT_TRUE(frame[0] == frame[1]) << "view " << n;
        ASSERT_EQ(points[0].size(), points[1].size());
        ASSERT_EQ(
            0, std::memcmp(points[0].data(), points[1].data(), points[0].size() * sizeof(Vertex_t)))
            << "view " << n;
    }
}

// A polygon whose first three corners are collinear has no plane to draw
// it by: a pentagon starting at a corner in the middle of an edge and a
// triangle of three corners on one line, turned, scaled and moved so that
// their camera-space corners are rounded, are drawn by neither path from
// any side (nothing reaches the rasterizer), while the same pentagon
// starting at a true corner is.
TEST_F(RenderFastFlight, CollinearFirstCornersAreNotDrawn) {
    const _3D pentagon[] = {{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {-40, 30, 0}, {-40, 0, 0}};
    const _3D triangle[] = {{-30, 10, 5}, {0, 40, 5}, {30, 70, 5}};
    auto build = [&](int start) {
        W3D_Free(&world);
        W3D_Init(&world, 2);
        const _3D *corners[] = {pentagon, triangle};
        const int counts[] = {5, 3};
        for (int o = 0; o < 2; o++) {
            Object_t *obj = &world.Object[o];
            W3D_InitObject(obj, counts[o], 1);
            for (int v = 0; v < counts[o]; v++) obj->Vertex[v].Local = corners[o][v];
            W3D_InitPolygon(obj->Polygon, counts[o]);
            for (int v = 0; v < counts[o]; v++)
                obj->Polygon->Vertex[v] = (v + (o ? 0 : start)) % counts[o];
            obj->Polygon->Texture = 3;
            TEX_Setup(obj->Polygon, obj);
            obj->Scaling = {1.7f, 2.3f, 1.1f}, obj->Angle = {13, 37.f + 50 * o, 5};
            obj->Position = {3.3f, -601.7f, 207.9f}, obj->NeedUpdate = 1;
        }
        W3D_Update(&world);
    };
    std::mt19937 rng(30);
    std::uniform_real_distribution<float> a(-256, 256);
    for (int start : {4, 1}) {
        build(start);
        int drawn = 0;
        for (int n = 0; n < 200; n++) {
            // Cameras on a sphere around the shapes, looking at them.
            int yaw = (int)a(rng), pitch = (int)a(rng) / 5;
            double r = 150 + n, t = yaw * 2 * M_PI / 256, u = pitch * 2 * M_PI / 256;
            View_t view = {{(float)(3.3 + r * std::sin(t) * std::cos(u)),
                            (float)(-601.7 + r * std::sin(u)),
                            (float)(207.9 - r * std::cos(t) * std::cos(u))},
                           {(float)pitch, (float)-yaw, 0}};
            std::vector<uint8_t> frame[2];
            for (uint16_t fast = 0; fast < 2; fast++) {
                FAST_Roads.Fast = fast;
                VID_ClearScreen();
                ENG3D_DisplayView(&world, &view);
                frame[fast].assign(SCREENBUFFER, SCREENBUFFER + MEMORYSIZE);
                if (start == 4) {
                    ASSERT_EQ(ENG3D_Counters.Count[ENG3D_COUNT_DRAWN], 0u)
                        << "view " << n << (fast ? ", fast path" : "");
                }
            }
            ASSERT_TRUE(frame[0] == frame[1]) << "view " << n << ", start " << start;
            int pixels = (int)std::count_if(frame[0].begin(), frame[0].end(),
                                            [](uint8_t c) { return c != 0; });
            if (start == 4) {
                ASSERT_EQ(pixels, 0) << "view " << n;
            }
            drawn += pixels > 0;
        }
        if (start == 1) {
            EXPECT_GT(drawn, 50);
        }
    }
}

#if defined(__SANITIZE_ADDRESS__)
const int FlightFrames = 150; // the sanitizer build is many times slower
#else
const int FlightFrames = 1000;
#endif

TEST_F(RenderFastFlight, EveryFrameMatchesAndNothingIsAllocated) {
    std::vector<int> lines = Flight(FlightFrames);
    ASSERT_EQ(lines.size(), 3u * FlightFrames);
    std::vector<uint64_t> ref = Fly(lines, 0);
    NewCalls = 0;
    std::vector<uint64_t> fast = Fly(lines, 1);
    EXPECT_EQ(NewCalls, 0);
    for (int f = 0; f < FlightFrames; f++) ASSERT_EQ(ref[f], fast[f]) << "frame " << f;
    // Frames drawn in reverse are among them (the flight's first 150 all
    // are; of its first 1000, some are drawn in order too).
    EXPECT_GT(reversedFrames, 0);
    if (FlightFrames >= 1000) {
        EXPECT_LT(reversedFrames, FlightFrames);
    }
    // The geometry without AVX draws the same frames.
    std::vector<uint64_t> narrow;
    {
        FAST_RoadsScope roads(FAST_Roads.Chosen & ~FAST_ROAD_AVX);
        narrow = Fly(lines, 1);
    }
    for (int f = 0; f < FlightFrames; f++) ASSERT_EQ(ref[f], narrow[f]) << "frame " << f;
    // The flight draws something: not every frame is the same.
    EXPECT_NE(ref.front(), ref[FlightFrames / 2]);
}

} // namespace
