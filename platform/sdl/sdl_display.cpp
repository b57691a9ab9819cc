// sdl_display.cpp: finding a display for the sdl backend, or refusing at
// once with one line "PROGRAM: no display: WHY".
//
// Without SDL_VIDEODRIVER the driver follows the environment (DISPLAY:
// x11, else WAYLAND_DISPLAY: wayland), so that SDL never falls back to a
// driver that shows nothing and takes no keys. A driver the user names is
// used as named; one that cannot take keys (offscreen, dummy) serves only
// when the terminal gives them. A display that does not answer within a few
// seconds is refused too.
#include "platform/host.h"
#include "platform/sdl/sdl_local.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
const unsigned AnswerSeconds = 5; // how long a display may take to answer

char NoAnswerLine[512]; // written by the watchdog, which may only call write

void NoAnswer(int) {
    SDLTERM_Restore();
    ssize_t written = write(STDERR_FILENO, NoAnswerLine, std::strlen(NoAnswerLine));
    (void)written;
    _exit(1);
}

[[noreturn]] void Refuse(const std::string &why) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: no display: %s\n", program_invocation_short_name, why.c_str());
    HOST_Exit(1);
}

bool TakesNoKeys(const char *driver) {
    return driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"));
}
} // namespace

void SDLDISP_Open(bool terminal) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char *chosen = std::getenv("SDL_VIDEODRIVER");
    std::string where;
    if (chosen && *chosen) {
        where = std::string("SDL_VIDEODRIVER=") + chosen;
    } else if (const char *x = std::getenv("DISPLAY"); x && *x) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        where = std::string("DISPLAY=") + x;
    } else if (const char *w = std::getenv("WAYLAND_DISPLAY"); w && *w) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        where = std::string("WAYLAND_DISPLAY=") + w;
    } else {
        Refuse("neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    std::snprintf(NoAnswerLine, sizeof NoAnswerLine, "%s: no display: %s does not answer\n",
                  program_invocation_short_name, where.c_str());
    struct sigaction watchdog = {}, old;
    watchdog.sa_handler = NoAnswer;
    sigaction(SIGALRM, &watchdog, &old);
    alarm(AnswerSeconds);
    int result = SDL_InitSubSystem(SDL_INIT_VIDEO);
    alarm(0);
    sigaction(SIGALRM, &old, nullptr);
    if (result != 0) Refuse(where + " cannot be opened: " + SDL_GetError());
    const char *driver = SDL_GetCurrentVideoDriver();
    if (TakesNoKeys(driver) && !terminal)
        Refuse(std::string("the ") + driver +
               " driver shows no window and takes no keys, and standard input is no terminal");
}
