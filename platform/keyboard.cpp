// keyboard.cpp: the console's key queue, clock and program end.
#include "platform/host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>

static std::deque<int> KeyQueue;

// The key press that a signal asking the program to end stands for.
static const int SignalKey = 27;

bool HOST_KeyWaiting() {
    BACKEND_Poll();
    if (KeyQueue.empty() && HOST_EndSignal()) KeyQueue.push_back(SignalKey);
    if (KeyQueue.empty()) BACKEND_KeyQueueEmpty();
    return !KeyQueue.empty();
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

void HOST_TestClearKeys() {
    KeyQueue.clear();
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
