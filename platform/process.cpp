// process.cpp: the standard streams, the signals that end the program, and
// the check at exit that standard output took every line.
#include "platform/host.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
volatile sig_atomic_t EndSignal = 0;
bool StdoutClosed = false; // descriptor 1 was closed when the program started

void OnEndSignal(int sig) {
    if (!EndSignal) EndSignal = sig;
}

// Runs last at exit, after the backends have given the terminal and the
// window back.
void CheckOutputAtExit() {
    errno = 0;
    bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) || StdoutClosed;
    int cause = StdoutClosed ? EBADF : errno;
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
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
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
