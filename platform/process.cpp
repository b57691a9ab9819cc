// process.cpp: the standard streams, the signals that end the program (and
// the blocked calls and long frames they end), and the check at exit that
// standard output took every line.
#include "platform/host.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>


volatile sig_atomic_t HOST_StopFrame = 0;

namespace {
volatile sig_atomic_t EndSignal = 0;
bool StdoutClosed = false; // descriptor 1 was closed when the program started

// Wakes a blocked call; nothing else.
void OnWake(int) {}

// Asks the flight to end, the frame being drawn too. The handlers do not
// restart what they interrupt, so a blocking open, read or write (a FIFO
// nobody reads, a stalled pipe) returns EINTR; and from now on a timer
// interrupts again every 50 ms, so that one that was under way and is
// retried (stdio retries a partial write) cannot block for good either.
// Only async-signal-safe calls here.
void OnEndSignal(int sig) {
    if (!EndSignal) EndSignal = sig;
    HOST_StopFrame = 1;
    struct itimerval every = {{0, 50000}, {0, 50000}};
    setitimer(ITIMER_REAL, &every, nullptr);
}

// Runs last at exit, after the backends have given the terminal and the
// window back.
void CheckOutputAtExit() {
    errno = 0;
    bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) || StdoutClosed;
    int cause = StdoutClosed ? EBADF : errno;
    // A reader that stalled held the lines until the signal ended the wait:
    // the signal is what ended the program, and its status says so.
    if (lost && EndSignal && cause == EINTR) lost = false;
    if (lost)
        std::fprintf(stderr, "%s: standard output: %s\n", program_invocation_short_name,
                     cause ? std::strerror(cause) : "a line could not be written");
    if (EndSignal) {
        std::signal(EndSignal, SIG_DFL);
        std::raise(EndSignal);
    }
    if (lost) _exit(1);
}
} // namespace

void HOST_StartProcess() {
    static bool started = false;
    if (started) return;
    started = true;
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) StdoutClosed = true;
        open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY); // takes the lowest free descriptor: fd
    }
    BACKEND_NoteInputs();
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnWake;
    sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = OnEndSignal; // no SA_RESTART: blocked calls return EINTR
    const int endings[] = {SIGTERM, SIGINT, SIGHUP};
    for (int sig : endings) {
        struct sigaction old;
        if (sigaction(sig, &action, &old) == 0 && old.sa_handler == SIG_IGN)
            sigaction(sig, &old, nullptr); // nohup and background jobs keep theirs
    }
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe becomes a write error, reported at exit
    std::atexit(CheckOutputAtExit);
}

int HOST_EndSignal() {
    return EndSignal;
}

static int TextHold = 0;

void HOST_HoldTextAtEnd(int Milliseconds) {
    TextHold = Milliseconds > 0 ? Milliseconds : 0;
}

int HOST_TextHoldAtEnd() {
    return TextHold;
}
