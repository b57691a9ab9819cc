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
    if (n <= 0) return;
    // A key that sends an escape sequence is not Esc: the arrows keep their
    // codes, other such keys count as a key without one.
    if (bytes[0] == 27 && n >= 3 && bytes[1] == '[') {
        switch (bytes[2]) {
        case 'A':
            HOST_PushKey(HOST_KEY_UP);
            return;
        case 'B':
            HOST_PushKey(HOST_KEY_DOWN);
            return;
        case 'C':
            HOST_PushKey(HOST_KEY_RIGHT);
            return;
        case 'D':
            HOST_PushKey(HOST_KEY_LEFT);
            return;
        default:
            break;
        }
    }
    HOST_PushKey(bytes[0] == 27 && n > 1 ? 0x100 : bytes[0]);
}

void SDLTERM_Restore() {
    if (!Changed) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &Saved);
    Changed = false;
}
