// bands.cpp: a frame drawn in horizontal bands by several threads. The
// front end sets up and clips every polygon of the frame first, on the
// calling thread, into one list in drawing order; the bands are then taken
// from a queue by FAST_Roads.Threads threads, the calling one among them,
// each band drawing every polygon that reaches its rows, in order, on its
// rows alone.
//
// Why the pixels are those of one thread: a pixel is only ever written by
// the band that holds its row, and that band draws the polygons in the
// frame's order, each row as the whole polygon draws it (the sides are
// walked from the row itself, not stepped from the top). But the span
// drawers read and write whole groups of pixels, the undrawn ones with what
// they held, and a group at the end of a row reaches into the first pixels
// of the next (or, from its start, the last of the one before): two bands
// side by side must not be drawn at once. So the even bands are queued
// first, and an odd band is drawn once the even ones beside it are done.
//
// Asked to (ENG3D_DisplayFrame), a band also clears its rows of the frame
// buffer before drawing them, as it clears its depths, and the frame is
// presented band by band: an odd band's rows once it is drawn (the even
// ones beside it, the only others that reach them, are done), an even
// band's too but for its first and last rows, which the odd bands beside
// it reach, and which are presented once those are drawn. So nearly every
// row is cleared, drawn and copied out by the thread that has it in its
// cache, and none is read while another thread may still write back its
// bytes.
//
// The threads beside the calling one wait for a frame by spinning for a
// while (a sleeping thread takes tens to hundreds of microseconds to wake,
// more than a 320x200 frame's set-up) and then sleep; the calling thread
// starts on the bands at once, so one that wakes late only helps less.
#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "render/fast/raster.h"
#include "render/poly3d.h"
#include "render/stats.h"
#include "video/video.h"

namespace {

// The frame's polygons, where the front end sets them up, and which of
// them are drawn in what order, with the rows each reaches.
struct BandList_t {
    std::vector<FAST_Drawn_t> Drawn;
    int Used = 0;
    std::vector<int> Order;         // indexes into Drawn, in drawing order
    std::vector<int32_t> Top, Bot;  // per index: the rows it reaches in the frame
    std::vector<int> First, Member; // per band: its polygons, Member[First[b]] on
};
BandList_t List;

// The bands of the frame being drawn and the queue they are taken from.
// A ticket holds the frame's count of bands (upper half) and the next
// place in the queue (lower half), so that a thread late for a frame that
// is done takes a place beyond its count, whatever the next frame holds.
// The first (bands + 1) / 2 places are the even bands, the rest the odd ones.
#define BAND_THREADS_MAX 64
#define BAND_MAX (8 * BAND_THREADS_MAX)

struct BandQueue_t {
    int Bands = 0;
    int32_t Rows = 0;         // rows of the frame
    bool ClearScreen = false; // the bands clear their rows of the frame buffer
    bool Present = false;     // and present them
    // Written by every thread: away from what they only read.
    alignas(64) std::atomic<uint64_t> Ticket{0};
    std::atomic<int> Done{0};
    std::atomic<bool> EvenDone[BAND_MAX];         // per even band
    std::atomic<int> OddNeighboursDone[BAND_MAX]; // per even band, with Present
};
BandQueue_t Queue;
// How long a waiting thread spins before it sleeps: about a 320x200
// frame's set-up, so that frames drawn one after another find it awake,
// while the long set-up of a large frame is not spent spinning.
const std::chrono::microseconds BandSpin(200);

// A thread's counts, on cache lines of their own.
struct alignas(64) BandCounts_t {
    ENG3D_Counters_t Of;
};

struct BandPool_t {
    std::vector<std::thread> Workers;
    std::mutex Lock;
    std::condition_variable Wake;
    std::atomic<unsigned> Frame{0}; // a new frame's bands are queued when it moves
    std::atomic<int> Sleeping{0};
    std::atomic<bool> Quit{false};
    bool Short = false; // the last Resize could not start every thread asked for
    BandCounts_t Counts[BAND_THREADS_MAX];
    ~BandPool_t() { Resize(0); }
    // Runs `workers` threads beside the calling one, or as many as the
    // system lets it start; returns how many run.
    int Resize(int workers);
};
BandPool_t Pool;

inline void BandPause() {
#if FAST_X86
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Waits, spinning, until `count` reaches `target`: the other threads are
// drawing. A thread that keeps waiting lets the others have its core (one
// of them may be waiting for one).
inline void BandAwait(const std::atomic<int> &count, int target) {
    for (int spins = 1; count.load() < target; spins++) {
        BandPause();
        if ((spins & 1023) == 0) std::this_thread::yield();
    }
}

// Waits until the even bands beside odd band b are drawn.
void BandAwaitEven(int b) {
    for (int e : {b - 1, b + 1})
        for (int spins = 1; e < Queue.Bands && !Queue.EvenDone[e].load(); spins++) {
            BandPause();
            if ((spins & 1023) == 0) std::this_thread::yield();
        }
}

// Band b's rows: the frame's rows shared out evenly.
int32_t BandTop(int b) {
    return (int32_t)((int64_t)Queue.Rows * b / Queue.Bands);
}

// Band b's rows of the depth buffer (and, when asked, of the frame buffer)
// cleared, then its polygons drawn.
void BandDraw(int b) {
    int32_t top = BandTop(b), bottom = BandTop(b + 1) - 1;
    uint32_t width = MODEINFO.XResolution;
    uint32_t from = top * width, to = b + 1 == Queue.Bands ? MEMORYSIZE : (bottom + 1) * width;
    FAST_ClearZRange(from, to);
    if (Queue.ClearScreen) std::memset(SCREENBUFFER + from, 0, to - from);
    for (int m = List.First[b]; m < List.First[b + 1]; m++) {
        const FAST_Drawn_t &d = List.Drawn[List.Member[m]];
        FAST_DrawPolygonRows(&d.Clip, &d.Setup, top, bottom);
    }
}

// Rows top to bottom of the frame buffer to the display.
void BandPresentRows(int32_t top, int32_t bottom) {
    if (top <= bottom) VID_PutRows(SCREENBUFFER, (uint32_t)top, (uint32_t)bottom);
}

// The odd bands beside band b.
int BandOddNeighbours(int b) {
    return (b > 0) + (b + 1 < Queue.Bands);
}

// Band b is drawn: the rows that no band can write any more presented. An
// odd band's are all final; of an even band's, the drawing of the bands
// beside it reaches only the first and the last row, which the later of
// them presents.
void BandPresentDrawn(int b) {
    int32_t top = BandTop(b), bottom = BandTop(b + 1) - 1;
    if (b % 2 == 0) {
        BandPresentRows(top + (b > 0), bottom - (b + 1 < Queue.Bands));
        return;
    }
    BandPresentRows(top, bottom);
    for (int e : {b - 1, b + 1}) {
        if (e >= Queue.Bands || Queue.OddNeighboursDone[e].fetch_add(1) + 1 != BandOddNeighbours(e))
            continue;
        int32_t first = BandTop(e), last = BandTop(e + 1) - 1;
        // A band of one row presents it once: as its first row, but for
        // band 0, which has no band above.
        if (e > 0) BandPresentRows(first, first);
        if (e + 1 < Queue.Bands && (last != first || e == 0)) BandPresentRows(last, last);
    }
}

// Takes bands from the queue until it is empty.
void BandTake() {
    for (;;) {
        uint64_t ticket = Queue.Ticket.fetch_add(1);
        int q = (int)(uint32_t)ticket, bands = (int)(ticket >> 32), even = (bands + 1) / 2;
        if (q >= bands) return;
        int b = q < even ? 2 * q : 2 * (q - even) + 1;
        if (q >= even) BandAwaitEven(b);
        BandDraw(b);
        if (Queue.Present) BandPresentDrawn(b);
        if (q < even) Queue.EvenDone[b].store(true);
        Queue.Done.fetch_add(1);
    }
}

void BandWorker(int self) {
    ENG3D_CountInto = &Pool.Counts[self].Of;
    unsigned seen = 0;
    for (;;) {
        auto start = std::chrono::steady_clock::now();
        for (int spins = 0; Pool.Frame.load() == seen && !Pool.Quit.load(); spins++) {
            BandPause();
            if ((spins & 255) != 255) continue;
            std::this_thread::yield(); // the calling thread may need this core
            if (std::chrono::steady_clock::now() - start > BandSpin) {
                std::unique_lock<std::mutex> hold(Pool.Lock);
                Pool.Sleeping.fetch_add(1);
                Pool.Wake.wait(hold, [&] { return Pool.Frame.load() != seen || Pool.Quit.load(); });
                Pool.Sleeping.fetch_sub(1);
            }
        }
        if (Pool.Quit.load()) return;
        seen = Pool.Frame.load();
        BandTake();
    }
}

int BandPool_t::Resize(int workers) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    workers = 0; // a page built without threads draws the bands alone
#endif
    int running = (int)Workers.size();
    if (running == workers || (Short && running < workers)) return running;
    {
        std::lock_guard<std::mutex> hold(Lock);
        Quit.store(true);
    }
    Wake.notify_all();
    for (std::thread &t : Workers) t.join();
    Workers.clear();
    Quit.store(false);
    // A new worker starts waiting for the frame after this one. Workers take
    // no signal: the end signals and their timer must reach the main thread,
    // whose blocked calls they interrupt.
    sigset_t all, kept;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &kept);
    // Where no more threads can be started, those there are draw the bands.
    Short = false;
    for (int w = 1; w <= workers && !Short; w++) {
        try {
            Workers.emplace_back(BandWorker, w);
        } catch (const std::system_error &) {
            Short = true;
        }
    }
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    return (int)Workers.size();
}

// The band that holds row y: the last b with BandTop(b) <= y, that is
// Rows b < (y + 1) Bands.
int BandOf(int32_t y) {
    return (int)(((int64_t)(y + 1) * Queue.Bands + Queue.Rows - 1) / Queue.Rows) - 1;
}

// The frame's polygons into the bands they reach, each band's in drawing
// order; and the lit tiles of all of them made, as drawing them in order
// would make them.
void BandSort() {
    int bands = Queue.Bands;
    List.First.assign(bands + 2, 0);
    for (int i : List.Order) {
        FAST_PrepareTile(&List.Drawn[i].Clip, &List.Drawn[i].Setup);
        if (List.Top[i] > List.Bot[i]) continue;
        for (int b = BandOf(List.Top[i]), last = BandOf(List.Bot[i]); b <= last; b++)
            List.First[b + 2]++;
    }
    for (int b = 0; b < bands; b++) List.First[b + 2] += List.First[b + 1];
    List.Member.resize(List.First[bands + 1]);
    for (int i : List.Order) {
        if (List.Top[i] > List.Bot[i]) continue;
        for (int b = BandOf(List.Top[i]), last = BandOf(List.Bot[i]); b <= last; b++)
            List.Member[List.First[b + 1]++] = i;
    }
}

} // namespace

bool FAST_Banded() {
    return FAST_Roads.Threads > 1 && !POLY3D_Trace.Record;
}

bool FAST_BandsAlso(bool ClearScreen, bool Present) {
    Queue.ClearScreen = ClearScreen;
    // Groups of pixels reach at most 15 pixels into the rows beside theirs:
    // on narrower rows, two rows away.
    Queue.Present = Present && MODEINFO.XResolution >= 64;
    return Queue.Present;
}

void FAST_BandsBegin() {
    List.Used = 0;
    List.Order.clear();
}

FAST_Drawn_t *FAST_BandsRoom(int count) {
    size_t need = (size_t)List.Used + (size_t)count;
    if (List.Drawn.size() < need) {
        size_t size = std::max(need, 2 * List.Drawn.size());
        List.Drawn.resize(size);
        List.Top.resize(size), List.Bot.resize(size);
    }
    return List.Drawn.data() + List.Used; // no element to bind when the list is still empty
}

void FAST_BandsKeep(int drawn, bool reversed) {
    int32_t last = MODEINFO.YResolution - 1;
    for (int k = 0; k < drawn; k++) {
        int i = List.Used + k;
        const Polygon2D_t &p = List.Drawn[i].Clip;
        int32_t top = INT32_MAX, bottom = INT32_MIN;
        for (int c = 0; c < p.PointsCount; c++)
            top = std::min(top, (int32_t)p.Points[c].y),
            bottom = std::max(bottom, (int32_t)p.Points[c].y);
        // Fewer than three corners draw nothing.
        if (p.PointsCount < 3) top = 1, bottom = 0;
        List.Top[i] = std::max(top, (int32_t)0), List.Bot[i] = std::min(bottom, last);
    }
    for (int k = 0; k < drawn; k++)
        List.Order.push_back(List.Used + FAST_InTurn(k, drawn, reversed));
    List.Used += drawn;
}

void FAST_BandsDraw() {
    int threads = std::min<int>(std::max<int>(FAST_Roads.Threads, 1), BAND_THREADS_MAX);
    int32_t rows = MODEINFO.YResolution;
    if (rows <= 0) {
        FAST_BandsAlso(false, false);
        return FAST_ClearZBuffer();
    }
    // Bands of at least 24 rows where the frame has them, two to eight
    // for each thread.
    int bands = std::max(2 * threads, std::min(8 * threads, (int)(rows / 24)));
    Queue.Rows = rows;
    Queue.Bands = std::min<int>(bands, rows);
    BandSort();
    if (Queue.Present)
        for (int b = 0; b < Queue.Bands; b += 2) Queue.OddNeighboursDone[b].store(0);
    int helpers = Pool.Resize(threads - 1);
    for (int w = 1; w <= helpers; w++) Pool.Counts[w].Of = {};
    for (int b = 0; b < Queue.Bands; b += 2) Queue.EvenDone[b].store(false);
    Queue.Done.store(0);
    Queue.Ticket.store((uint64_t)Queue.Bands << 32);
    Pool.Frame.fetch_add(1);
    if (Pool.Sleeping.load() > 0) {
        std::lock_guard<std::mutex> hold(Pool.Lock);
        Pool.Wake.notify_all();
    }
    BandTake();
    BandAwait(Queue.Done, Queue.Bands);
    FAST_BandsAlso(false, false);
    for (int w = 1; w <= helpers; w++)
        for (int c = 0; c < ENG3D_COUNTS; c++)
            ENG3D_Counters.Count[c] += Pool.Counts[w].Of.Count[c];
}
