// flybench.cpp: the flythrough's frame loop, timed. Flies each flight
// script (one "mx my buttons" line per frame) over its world (the
// castle's terrain, the large world that bench/largeworld writes or the
// demo and harbour worlds that tools/worldtool builds, as the flight's
// "# world large", "# world demo" or "# world harbour" line asks) from its
// start (a
// "# start X Y Z AX AY AZ" line, or the flythrough's own) through the
// straightforward and the fast renderer side by side, in 320x200 and in VBE modes with the
// view and the focal distance scaled to the resolution, checks that both
// give the same frames, and prints frames, seconds, frames per second and
// milliseconds per frame (medians of several repeats), their ratio, what the
// engine counted of the frames, and, built with ENGINE_STAGE_CLOCKS, the
// share of each stage of the frame, timed inside the engine's own frame.
// With --threads 2,4 the fast path also draws the frames in bands with each
// of those thread counts (checked against one thread's frames), and the
// speed-up over one thread is printed.
//
// Run from the build folder, where the data files are:
//   bench/flybench [--repeats N] [--modes 320x200,640x480,1024x768,1280x1024]
//                  [--threads 2,4] [FLIGHT...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/mouse.h"
#include "app/move.h"
#include "platform/headless/headless.h"
#include "platform/host.h"
#include "render/clipping.h"
#include "render/eng3d.h"
#include "render/roads.h"
#include "render/stats.h"
#include "video/video.h"
#include "world/altitude.h"
#include "world/world3d.h"

#ifndef FLYBENCH_FLIGHTS
#define FLYBENCH_FLIGHTS "bench/flights"
#endif

namespace {

// The worlds a flight can ask for.
enum WorldName { CASTLE, LARGE, DEMO, HARBOUR, WORLDS };
const char *const WorldFile[WORLDS] = {"castle.txt", "large.w3d", "demo.w3d", "harbour.w3d"};

struct Flight {
    std::string Name;
    std::vector<ScriptLine_t> Lines;
    WorldName World = CASTLE;
    View_t Start = {{0, -600, 0}, {0, 0, 0}}; // the flythrough's start
};

struct Mode {
    const char *Name;
    int Number; // 13h or a VBE mode
};

const Mode Modes[] = {
    {"320x200", 0x13}, {"640x480", 0x101}, {"1024x768", 0x105}, {"1280x1024", 0x107}};
const char ModeList[] = "320x200, 640x480, 1024x768 or 1280x1024";

[[noreturn]] void Fail(const std::string &what) {
    std::fflush(stdout);
    std::fprintf(stderr, "flybench: %s\n", what.c_str());
    std::exit(1);
}

// The flight's "# world NAME" and "# start X Y Z AX AY AZ" lines.
void ReadFlightHeader(const std::string &path, Flight &flight) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '#') continue;
        std::istringstream words(line.substr(1));
        std::string key, value;
        words >> key;
        if (key == "world") {
            words >> value;
            if (value != "large" && value != "demo" && value != "harbour")
                Fail(path + ": unknown world " + value + " (castle, large, demo or harbour)");
            flight.World = value == "large" ? LARGE : value == "demo" ? DEMO : HARBOUR;
        } else if (key == "start") {
            _3D &p = flight.Start.Position, &a = flight.Start.Angle;
            if (!(words >> p.x >> p.y >> p.z >> a.x >> a.y >> a.z))
                Fail(path + ": a start line needs six numbers");
        }
    }
}

Flight LoadFlight(const std::string &path) {
    Flight flight;
    flight.Name = path.substr(path.find_last_of('/') + 1);
    std::string error;
    if (!HEADLESS_ReadScript(path.c_str(), flight.Lines, error)) Fail(error);
    if (flight.Lines.empty()) Fail(path + ": no frames");
    ReadFlightHeader(path, flight);
    return flight;
}

// The flythrough's world: its terrain turned over.
void BuildCastle(World_t *world) {
    W3D_Init(world, 1);
    if (!ALT_LoadASCII("castle.txt", world->Object, 33, 33, 50))
        Fail("castle.txt: cannot read the height map (run from the build folder)");
    Object_t *terrain = &world->Object[0];
    terrain->Scaling = {1, 1, 1};
    terrain->Angle = {128, 0, 0};
    terrain->Position = {0, 0, 0};
}

// The world, to be placed once the engine has started (its angle tables
// are made then), as the flythrough's first frame places its terrain; the
// flights then only move the camera.
void BuildWorld(WorldName name, World_t *world) {
    if (name == CASTLE) return BuildCastle(world);
    *world = World_t{0, nullptr};
    if (!W3D_Load(WorldFile[name], world))
        Fail(std::string(W3D_Error()) + " (run from the build folder)");
}

void StartView(const Flight &flight, View_t *view) {
    *view = flight.Start;
}

// One frame's input and steering, as the flythrough's loop does it: the
// script line reaches the mouse driver, which the loop then reads.
void Steer(View_t *view, const ScriptLine_t &line) {
    short buttons = 0, mx = 0, my = 0;
    HOST_MouseMotion(line.Mx, line.My);
    HOST_MouseButtons(line.Buttons);
    MOUSE_Get(&mx, &my, &buttons);
    MOUSE_Relative(&mx, &my);
    MOVE_Steer(view, mx, my, buttons);
}

uint64_t FrameHash() {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t i = 0; i < MEMORYSIZE; i++) h = (h ^ SCREENBUFFER[i]) * 1099511628211ull;
    return h;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// With --shots DIR N: every Nth frame of the fast path's checked run is
// written to DIR as FLIGHT_MODE_FRAME.png.
struct Shots {
    std::string Folder;
    int Every = 0;
    std::string Prefix; // flight and mode of the run being flown
};
Shots ShotsWanted;

void TakeShot(size_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "_%05zu.png", frame);
    HEADLESS_WritePng((ShotsWanted.Folder + "/" + ShotsWanted.Prefix + name).c_str());
}

// What the frames of a flight add up to: the engine's counters and, in a
// build with stage clocks, the ticks of every stage, the world update (with
// the steering), the frame buffer's clear and the presentation among them.
enum BenchStep { BENCH_UPDATE, BENCH_SCREEN, BENCH_PRESENT, BENCH_STEPS };
const char *const BenchStepName[BENCH_STEPS] = {"world update (with steering)",
                                                "frame buffer clear", "presentation"};
struct Tally {
    uint64_t Count[ENG3D_COUNTS] = {};
    uint64_t StageTicks[ENG3D_STAGES] = {};
    uint64_t StepTicks[BENCH_STEPS] = {};
};

// The clock between the loop's steps, in a build with stage clocks.
struct StepClock {
    Tally *tally;
#if ENGINE_STAGE_CLOCKS
    uint64_t last = ENG3D_StageClock();
    void Mark(BenchStep step) {
        uint64_t now = ENG3D_StageClock();
        if (tally) tally->StepTicks[step] += now - last;
        last = now;
    }
    void Skip() {
        last = ENG3D_StageClock();
    } // the engine times its own stages
#else
    void Mark(BenchStep) {}
    void Skip() {}
#endif
};

// The flythrough's frame loop over the whole flight, through the engine's
// own ENG3D_DisplayView; returns the seconds taken. With hashes, every
// frame's checksum is kept, and with tally what the engine counted and
// timed (outside the timed runs' use).
double FlyLoop(const Flight &flight, World_t *world, uint16_t fast, std::vector<uint64_t> *hashes,
               Tally *tally = nullptr) {
    View_t view;
    StartView(flight, &view);
    FAST_Roads.Fast = fast;
    double start = Now();
    StepClock clock = {tally};
    for (const ScriptLine_t &line : flight.Lines) {
        Steer(&view, line);
        W3D_Update(world);
        clock.Mark(BENCH_UPDATE);
        // In bands, the frame buffer's clear and the presentation are the
        // bands' (ENG3D_DisplayFrame); the engine's clocks time them.
        bool banded = FAST_Roads.Threads > 1;
        if (!banded) VID_ClearScreen();
        clock.Mark(BENCH_SCREEN);
        if (banded)
            ENG3D_DisplayFrame(world, &view);
        else
            ENG3D_DisplayView(world, &view);
        if (tally) {
            for (int c = 0; c < ENG3D_COUNTS; c++) tally->Count[c] += ENG3D_Counters.Count[c];
            for (int s = 0; s < ENG3D_STAGES; s++)
                tally->StageTicks[s] += ENG3D_Counters.StageTicks[s];
        }
        clock.Skip();
        if (!banded) VID_Display();
        clock.Mark(BENCH_PRESENT);
        if (hashes) {
            if (fast && ShotsWanted.Every > 0 && hashes->size() % ShotsWanted.Every == 0)
                TakeShot(hashes->size());
            hashes->push_back(FrameHash());
        }
    }
    return Now() - start;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Index of the first frame whose checksums differ, or -1.
long FirstDifference(const std::vector<uint64_t> &a, const std::vector<uint64_t> &b) {
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i]) return (long)i;
    return a.size() == b.size() ? -1 : (long)std::min(a.size(), b.size());
}

const char *const PathName[2] = {"straightforward", "fast"};

// What the engine counted, per frame, through both paths, and what a
// polygon drawn and a span cost (a frame's median time over its count):
// a level view of a large world sees to its horizon, so flights compare by
// these rather than by frames.
void PrintCounts(const Tally tally[2], size_t frames, const double seconds[2]) {
    std::printf("  %-30s %16s %8s\n", "per frame", PathName[0], PathName[1]);
    for (int c = 0; c < ENG3D_COUNTS; c++)
        std::printf("  %-30s %16.1f %8.1f\n", ENG3D_CountName(c),
                    (double)tally[0].Count[c] / frames, (double)tally[1].Count[c] / frames);
    const int per[] = {ENG3D_COUNT_DRAWN, ENG3D_COUNT_SPANS};
    const char *const name[] = {"us per polygon drawn", "ns per span"};
    const double scale[] = {1e6, 1e9};
    for (int k = 0; k < 2; k++) {
        std::printf("  %-30s", name[k]);
        for (int p = 0; p < 2; p++) {
            uint64_t n = tally[p].Count[per[k]];
            std::printf(p ? " %8.3f" : " %16.3f", n ? seconds[p] / (double)n * scale[k] : 0.0);
        }
        std::printf("\n");
    }
}

// Each stage's share of the frame through both paths, from the clocks of
// `repeats` flights each.
void PrintStageShares(const Flight &flight, World_t *world, int repeats) {
#if ENGINE_STAGE_CLOCKS
    Tally tally[2];
    for (int r = 0; r < repeats; r++)
        for (uint16_t p = 0; p < 2; p++) FlyLoop(flight, world, p, nullptr, &tally[p]);
    double total[2] = {0, 0};
    for (int p = 0; p < 2; p++) {
        for (uint64_t t : tally[p].StageTicks) total[p] += (double)t;
        for (uint64_t t : tally[p].StepTicks) total[p] += (double)t;
    }
    std::printf("  %-30s %16s %8s\n", "stage share of the frame", PathName[0], PathName[1]);
    auto row = [&](const char *name, uint64_t ref, uint64_t fast) {
        std::printf("  %-30s %15.1f%% %7.1f%%\n", name, ref * 100 / total[0],
                    fast * 100 / total[1]);
    };
    row(BenchStepName[BENCH_UPDATE], tally[0].StepTicks[BENCH_UPDATE],
        tally[1].StepTicks[BENCH_UPDATE]);
    row(BenchStepName[BENCH_SCREEN], tally[0].StepTicks[BENCH_SCREEN],
        tally[1].StepTicks[BENCH_SCREEN]);
    for (int s = 0; s < ENG3D_STAGES; s++)
        row(ENG3D_StageName(s), tally[0].StageTicks[s], tally[1].StageTicks[s]);
    row(BenchStepName[BENCH_PRESENT], tally[0].StepTicks[BENCH_PRESENT],
        tally[1].StepTicks[BENCH_PRESENT]);
#else
    (void)flight, (void)world, (void)repeats;
    std::printf("  stage shares: in a build with -DENGINE_STAGE_CLOCKS=ON\n");
#endif
}

// Median seconds of a flight through each path.
struct Timing {
    double Seconds[2];
};

// With --threads 2,4: the thread counts the fast path also draws with.
std::vector<int> ThreadCounts;

// The fast path with each of ThreadCounts' threads drawing the frames in
// bands: whether they are the one thread's frames, ms/frame and the
// speed-up over one thread, each flight in bands paired with one of a
// single thread just before it (so that a machine whose speed drifts
// moves both), as the median, minimum and maximum of the pairs; built with
// the stage clocks, also how the frame's time parts between the set-up on
// one thread, the bands and the loop outside the engine.
void RunThreads(const Flight &flight, World_t *world, int repeats,
                const std::vector<uint64_t> &single) {
    size_t frames = flight.Lines.size();
    for (int threads : ThreadCounts) {
        FAST_Roads.Threads = (uint16_t)threads;
        std::vector<uint64_t> sums;
        FlyLoop(flight, world, 1, &sums);
        long diff = FirstDifference(single, sums);
        std::vector<double> ms, speedup;
        for (int r = 0; r < repeats; r++) {
            FAST_Roads.Threads = 1;
            double one = FlyLoop(flight, world, 1, nullptr);
            FAST_Roads.Threads = (uint16_t)threads;
            double banded = FlyLoop(flight, world, 1, nullptr);
            ms.push_back(banded * 1000 / frames);
            speedup.push_back(one / banded);
        }
        auto range = [](const std::vector<double> &v) {
            return std::minmax_element(v.begin(), v.end());
        };
        auto m = range(ms), u = range(speedup);
        std::printf(
            "  fast, %2d threads %9.4f ms/frame (%.4f to %.4f)  speed-up %.2f (%.2f to %.2f), "
            "frames %s\n",
            threads, Median(ms), *m.first, *m.second, Median(speedup), *u.first, *u.second,
            diff < 0 ? "identical to one thread" : "DIFFER from one thread");
        if (diff >= 0) std::printf("  first difference at frame %ld\n", diff);
#if ENGINE_STAGE_CLOCKS
        Tally tally; // a flight of its own: hashing the frames would count as outside
        FlyLoop(flight, world, 1, nullptr, &tally);
        double setup = 0, bands = (double)tally.StageTicks[ENG3D_STAGE_RASTER], outside = 0;
        for (int s = 0; s < ENG3D_STAGES; s++)
            if (s != ENG3D_STAGE_RASTER) setup += (double)tally.StageTicks[s];
        for (uint64_t t : tally.StepTicks) outside += (double)t;
        double total = setup + bands + outside;
        std::printf("    set-up %.1f%%, bands %.1f%%, outside the engine %.1f%% of the frame\n",
                    setup * 100 / total, bands * 100 / total, outside * 100 / total);
#endif
    }
    FAST_Roads.Threads = 1;
}

Timing RunFlight(const Flight &flight, const Mode &mode, World_t *world, int repeats, bool stages) {
    size_t frames = flight.Lines.size();
    std::printf("\n%s at %s (focal distance %u), %zu frames, median of %d repeats\n",
                flight.Name.c_str(), mode.Name, (unsigned)Focal_Distance, frames, repeats);

    // Checksums of every frame through both paths, and what the engine
    // counted of them (also a warm-up).
    std::vector<uint64_t> ref, fast;
    Tally tally[2];
    ShotsWanted.Prefix = flight.Name.substr(0, flight.Name.find('.')) + "_" + mode.Name;
    FlyLoop(flight, world, 0, &ref, &tally[0]);
    FlyLoop(flight, world, 1, &fast, &tally[1]);
    long diff = FirstDifference(ref, fast);
    if (diff < 0)
        std::printf("  frames identical through both paths: yes (%zu of %zu)\n", frames, frames);
    else
        std::printf("  frames identical through both paths: NO, first difference at frame %ld\n",
                    diff);

    std::vector<double> sec[2];
    for (int r = 0; r < repeats; r++)
        for (uint16_t p = 0; p < 2; p++) sec[p].push_back(FlyLoop(flight, world, p, nullptr));
    std::printf("  %-16s %9s %10s %9s\n", "path", "seconds", "FPS", "ms/frame");
    double median[2];
    for (int p = 0; p < 2; p++) {
        median[p] = Median(sec[p]);
        std::printf("  %-16s %9.3f %10.1f %9.4f\n", PathName[p], median[p], frames / median[p],
                    median[p] * 1000 / frames);
    }
    std::printf("  ratio fast / straightforward: %.2f\n", median[0] / median[1]);
    Timing timing = {{median[0], median[1]}};
    RunThreads(flight, world, repeats, fast);

    if (!stages) return timing;
    PrintCounts(tally, frames, median);
    PrintStageShares(flight, world, repeats);
    return timing;
}

// What each pixel beyond the 64000 of 320x200 adds to a frame, per path:
// (ms/frame in the mode - ms/frame at 320x200) / added pixels, in ns.
void PrintCostPerAddedPixel(const Flight &flight, const Timing &small, const Mode &mode,
                            const Timing &large, uint32_t pixels) {
    size_t frames = flight.Lines.size();
    double added = (double)pixels - 64000.0;
    std::printf("%s at %s over 320x200: cost per added pixel", flight.Name.c_str(), mode.Name);
    for (int p = 0; p < 2; p++)
        std::printf("%s %s %.3f ns", p ? "," : "", PathName[p],
                    (large.Seconds[p] - small.Seconds[p]) / frames / added * 1e9);
    std::printf("\n");
}

// Starts the engine in `mode` with the view rectangle on the whole screen
// and the focal distance scaled with the width (200 at 320 pixels).
void StartMode(const Mode &mode) {
    HOST_KeyWaiting(); // queues the key that the start-up waits for
    TopLeft = {0, 0};
    DownRight = {0, 0};
    MOUSE_Init();
    ENG3D_StartMode(mode.Number, "porsh.pcx", "porsh.tab");
    if (!ENG3D_Ready()) {
        ENG3D_End();
        Fail(std::string(ENG3D_Error()) + " (run from the build folder)");
    }
    Focal_Distance = (uint16_t)(200 * MODEINFO.XResolution / 320);
}

std::vector<std::string> Split(const std::string &list);

// The roads named in `list` ("avx2", "avx512-spans"; "avx512" for all three
// of its roads), as bits; fails on a name no road has.
unsigned RoadsNamed(const std::string &list) {
    unsigned roads = 0;
    for (const std::string &name : Split(list)) {
        unsigned found = 0;
        for (int r = 0; r < FAST_ROAD_COUNT; r++)
            if (name == FAST_RoadName(1u << r) ||
                (name == "avx512" && std::string(FAST_RoadName(1u << r)).rfind("avx512", 0) == 0))
                found |= 1u << r;
        if (!found) {
            std::string known = "avx512";
            for (int r = 0; r < FAST_ROAD_COUNT; r++)
                known += std::string(", ") + FAST_RoadName(1u << r);
            Fail("--without: no vector road is called '" + name + "' (the roads: " + known + ")");
        }
        roads |= found;
    }
    return roads;
}

std::vector<std::string> Split(const std::string &list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    int repeats = 5;
    bool stages = true;
    int profile = -1; // with --profile PATH: only that path's loop, for a profiler
    std::vector<std::string> modeNames = {"320x200", "640x480", "1024x768", "1280x1024"};
    std::vector<std::string> paths;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--repeats" && i + 1 < argc)
            repeats = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--modes" && i + 1 < argc)
            modeNames = Split(argv[++i]);
        else if (arg == "--threads" && i + 1 < argc) {
            for (const std::string &t : Split(argv[++i])) {
                int n = std::atoi(t.c_str());
                if (n < 1 || n > 64) Fail("--threads: " + t + " is not a count from 1 to 64");
                ThreadCounts.push_back(n);
            }
        } else if (arg == "--without" && i + 1 < argc)
            FAST_Choose(FAST_Roads.Chosen & ~RoadsNamed(argv[++i]));
        else if (arg == "--no-stages")
            stages = false;
        else if (arg == "--profile" && i + 1 < argc)
            profile = std::atoi(argv[++i]);
        else if (arg == "--shots" && i + 2 < argc) {
            ShotsWanted.Folder = argv[++i];
            ShotsWanted.Every = std::max(1, std::atoi(argv[++i]));
        } else if (!arg.empty() && arg[0] == '-')
            Fail("usage: flybench [--repeats N] [--modes 320x200,640x480,1024x768,1280x1024] "
                 "[--threads 2,4] [--without avx512,avx2] [--no-stages] [--profile 0|1] "
                 "[--shots DIR N] [FLIGHT...]");
        else
            paths.push_back(arg);
    }
    std::printf("vector roads taken:");
    for (int r = 0; r < FAST_ROAD_COUNT; r++)
        if (FAST_Takes(1u << r)) std::printf(" %s", FAST_RoadName(1u << r));
    std::printf("\n");
    if (paths.empty())
        for (const char *name :
             {"castle.txt", "large_low.txt", "large_away.txt", "demo.txt", "harbour.txt"})
            paths.push_back(std::string(FLYBENCH_FLIGHTS) + "/" + name);
    std::vector<Flight> flights;
    for (const std::string &p : paths) flights.push_back(LoadFlight(p));
    std::vector<const Mode *> modes;
    for (const std::string &name : modeNames) {
        const Mode *found = nullptr;
        for (const Mode &m : Modes)
            if (name == m.Name) found = &m;
        if (!found) Fail("unknown mode " + name + " (" + ModeList + ")");
        modes.push_back(found);
    }

    World_t worlds[WORLDS] = {};
    bool built[WORLDS] = {};
    for (const Flight &flight : flights)
        if (!built[flight.World])
            BuildWorld(flight.World, &worlds[flight.World]), built[flight.World] = true;
    // timings[m][f]: mode m, flight f; pixels[m]: the mode's frame size.
    std::vector<std::vector<Timing>> timings(modes.size());
    std::vector<uint32_t> pixels(modes.size());
    for (size_t m = 0; m < modes.size(); m++) {
        StartMode(*modes[m]);
        pixels[m] = MEMORYSIZE;
        for (int w = 0; w < WORLDS; w++)
            if (built[w]) W3D_Update(&worlds[w]); // places each world once
        for (const Flight &flight : flights) {
            if (profile >= 0)
                for (int r = 0; r < repeats; r++)
                    FlyLoop(flight, &worlds[flight.World], (uint16_t)profile, nullptr);
            else
                timings[m].push_back(
                    RunFlight(flight, *modes[m], &worlds[flight.World], repeats, stages));
        }
        ENG3D_End();
    }
    size_t small = std::find(modeNames.begin(), modeNames.end(), "320x200") - modeNames.begin();
    if (profile < 0 && small < modes.size()) {
        std::printf("\n");
        for (size_t m = 0; m < modes.size(); m++)
            for (size_t f = 0; m != small && f < flights.size(); f++)
                PrintCostPerAddedPixel(flights[f], timings[small][f], *modes[m], timings[m][f],
                                       pixels[m]);
    }
    for (int w = 0; w < WORLDS; w++)
        if (built[w]) W3D_Free(&worlds[w]);
    return 0;
}
