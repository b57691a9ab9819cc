// sdl_terminal.cpp: key presses from the terminal for the sdl backend.
#include "platform/sdl/sdl_local.h"

#include "platform/host.h"

#include <csignal>
#include <termios.h>
#include <unistd.h>

static bool Changed = false;
static struct termios Saved;

// A signal that ends the program at once gives the terminal back first.
// Only async-signal-safe calls here.
static void RestoreAndDie(int sig) {
    tcsetattr(STDIN_FILENO, TCSANOW, &Saved);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

bool SDLTERM_Start() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &Saved) != 0) return false;
    struct termios keys = Saved;
    keys.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    keys.c_cc[VMIN] = 0; // reads return at once, with or without a key
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) return false;
    Changed = true;
    // Signals that the program turns into a key press (HOST_StartProcess)
    // keep their handler: the terminal is then restored at exit.
    const int endings[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int sig : endings) {
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
            std::signal(sig, RestoreAndDie);
    }
    return true;
}

void SDLTERM_ReadKeys() {
    if (!Changed) return;
    unsigned char bytes[64];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) HOST_PushKey(bytes[0]);
}

void SDLTERM_Restore() {
    if (!Changed) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &Saved);
    Changed = false;
}
