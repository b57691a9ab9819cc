// keyboard.cpp: the console's key queue, clock and program end.
#include "platform/host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>

static std::deque<int> KeyQueue;
static std::set<int> KeysHeld;
static bool FocusLost = false;
static int NextStep = -1; // microseconds the next step takes, set by a replay
static HOST_KeyReadings Readings;

// Notes `key` in a list of readings, once, as long as there is room.
static void NoteReading(int *list, int &count, int key, bool once) {
    if (once && std::find(list, list + count, key) != list + count) return;
    if (count < HOST_MaxKeyReadings) list[count++] = key;
}

// The key press that a signal asking the program to end stands for.
static const int SignalKey = 27;

// A frame longer than this polls for keys while it is drawn.
static const std::chrono::milliseconds LongFrame(100);
static std::chrono::steady_clock::time_point LastKeyTest = std::chrono::steady_clock::now();
static bool KeysEndFrame = false;

bool HOST_KeyWaiting() {
    LastKeyTest = std::chrono::steady_clock::now();
    BACKEND_Poll();
    if (KeyQueue.empty() && HOST_EndSignal()) KeyQueue.push_back(SignalKey);
    if (KeyQueue.empty()) BACKEND_KeyQueueEmpty();
    return !KeyQueue.empty();
}

void HOST_KeysEndFrame(bool On) {
    KeysEndFrame = On;
}

bool HOST_FrameGoesOn() {
    static unsigned calls = 0;
    if (HOST_StopFrame) return false;
    if (++calls % 64 != 0) return true; // the clock only now and then
    auto now = std::chrono::steady_clock::now();
    if (now - LastKeyTest < LongFrame) return true;
    LastKeyTest = now;
    BACKEND_Poll(); // the display memory holds the last frame: nothing new is shown
    if (KeysEndFrame && !KeyQueue.empty()) HOST_StopFrame = 1;
    return !HOST_StopFrame;
}

int HOST_ReadKey() {
    while (!HOST_KeyWaiting()) {
    }
    int key = KeyQueue.front();
    KeyQueue.pop_front();
    return key;
}

void HOST_PushKey(int key) {
    KeyQueue.push_back(key);
}

bool HOST_NextKey(int *key) {
    BACKEND_Poll();
    if (KeyQueue.empty()) return false;
    *key = KeyQueue.front();
    KeyQueue.pop_front();
    NoteReading(Readings.Pressed, Readings.PressedCount, *key, false);
    return true;
}

bool HOST_KeyHeld(int key) {
    BACKEND_Poll();
    bool held = KeysHeld.count(key) != 0;
    if (held) NoteReading(Readings.Held, Readings.HeldCount, key, true);
    return held;
}

void HOST_SetKeyHeld(int key, bool held) {
    if (held)
        KeysHeld.insert(key);
    else
        KeysHeld.erase(key);
}

void HOST_ReleaseKeys() {
    KeysHeld.clear();
}

void HOST_LoseFocus() {
    FocusLost = true;
}

bool HOST_TakeFocusLost() {
    BACKEND_Poll();
    bool lost = FocusLost;
    FocusLost = false;
    if (lost) NoteReading(Readings.Pressed, Readings.PressedCount, HOST_KEY_FOCUSLOST, false);
    return lost;
}

void HOST_SetNextStep(int Microseconds) {
    NextStep = Microseconds;
}

double HOST_StepSeconds() {
    using Clock = std::chrono::steady_clock;
    static bool started = false;
    static Clock::time_point last;
    Clock::time_point now = Clock::now();
    int64_t micros =
        started ? std::chrono::duration_cast<std::chrono::microseconds>(now - last).count() : 0;
    started = true;
    last = now;
    if (NextStep >= 0) micros = NextStep;
    NextStep = -1;
    micros = std::min<int64_t>(micros, 1000000000); // a step fits the record's int
    Readings.StepMicros = (int)micros;
    return micros / 1e6;
}

void HOST_TakeKeyReadings(HOST_KeyReadings *readings) {
    *readings = Readings;
    Readings = HOST_KeyReadings();
}

void HOST_TestClearKeys() {
    KeyQueue.clear();
    KeysHeld.clear();
    FocusLost = false;
    NextStep = -1;
    Readings = HOST_KeyReadings();
}

uint32_t HOST_Ticks() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point Start = Clock::now();
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - Start);
    return (uint32_t)((uint64_t)elapsed.count() * 91 / 1000000);
}

void HOST_Exit(int status) {
    std::fflush(stdout);
    BACKEND_Shutdown();
    std::exit(status);
}
