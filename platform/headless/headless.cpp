// headless.cpp: the headless backend's input, for tests, benchmarks and CI.
//
// There is no window and no keyboard. The start-up key wait is answered by
// one key press. The mouse is played from the flight script named by
// FLY_SCRIPT: one line "mx my buttons" per frame of the frame loop (blank
// lines and lines starting with '#' are skipped). Each time the key queue is
// polled while it is empty, the next line's motion and buttons reach the
// mouse driver and the answer is "no key"; after the last line a key press
// is queued, so a script of N lines draws exactly N frames. With FLY_MODES
// naming a file, every video mode set is appended to it as one line of its
// hexadecimal number (13 for the graphics mode, 3 for text), so that a test
// can see which mode the program left the display in.
#include "platform/headless/headless.h"
#include "platform/host.h"
#include "platform/pace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
struct HeadlessInput {
    bool Started = false;
    std::vector<ScriptLine_t> Script;
    size_t Next = 0;
};
HeadlessInput Input;
} // namespace

void HEADLESS_Fail(const char *what) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::exit(2);
}

// Reads one decimal integer of the int range at *text and moves past it.
static bool ParseInt(const char *&text, int &value) {
    char *end;
    errno = 0;
    long long number = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
    value = (int)number;
    text = end;
    return true;
}

// Parses one script line into `line`; false when it is not three integers
// (each within the int range), with nothing but blanks after them.
static bool ParseScriptLine(const char *text, ScriptLine_t &line) {
    if (!ParseInt(text, line.Mx) || !ParseInt(text, line.My) || !ParseInt(text, line.Buttons))
        return false;
    return text[std::strspn(text, " \t\r\n")] == '\0';
}

bool HEADLESS_ReadScript(const char *path, std::vector<ScriptLine_t> &lines, std::string &error) {
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    char text[512];
    int number = 0;
    while (std::fgets(text, sizeof text, f)) {
        number++;
        const char *p = text + std::strspn(text, " \t\r\n");
        if (*p == '\0' || *p == '#') continue;
        ScriptLine_t line;
        if (!ParseScriptLine(p, line)) {
            std::fclose(f);
            error = std::string(path) + ": line " + std::to_string(number) +
                    ": expected three integers \"mx my buttons\"";
            return false;
        }
        lines.push_back(line);
    }
    std::fclose(f);
    return true;
}

static void LoadScript(const char *path) {
    std::string error;
    if (!HEADLESS_ReadScript(path, Input.Script, error)) HEADLESS_Fail(error.c_str());
}

static void StartInput() {
    Input.Started = true;
    if (const char *path = std::getenv("FLY_SCRIPT")) LoadScript(path);
    HOST_PushKey(' '); // answers the start-up key wait
}

void BACKEND_Poll() {
    if (!Input.Started) StartInput();
    HEADLESS_ShowDisplay();
}

void BACKEND_KeyQueueEmpty() {
    if (Input.Next < Input.Script.size()) {
        const ScriptLine_t &line = Input.Script[Input.Next++];
        HOST_MouseMotion(line.Mx, line.My);
        HOST_MouseButtons(line.Buttons);
    } else {
        HOST_PushKey(' ');
    }
}

void BACKEND_ModeChanged(int mode) {
    PACE_Start(PACE_HeadlessSetting(mode));
    const char *path = std::getenv("FLY_MODES");
    if (!path) return;
    FILE *f = std::fopen(path, "ab");
    if (!f) {
        std::string what = std::string(path) + ": " + std::strerror(errno);
        HEADLESS_Fail(what.c_str());
    }
    std::fprintf(f, "%X\n", (unsigned)mode);
    std::fclose(f);
}

void BACKEND_Shutdown() {}
