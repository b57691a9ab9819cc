// script.cpp: reading flight scripts byte by byte, in constant memory.
//
// No line is ever held whole: blanks, comments and the digits of a number
// are taken one byte at a time, so a line of any length is one line, and a
// number is refused as soon as it leaves the int range.
#include "platform/headless/script.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host.h"

namespace {

// What Take returns besides a byte: the end of the file, a read error.
const int AtEnd = -1;
const int ReadError = -2;

// How long a wait for bytes lasts before the end signal is looked at again.
const int WaitMilliseconds = 100;

// Refills the buffer: true with bytes in it, false at the end (AtEnd) or on a
// read error (ReadError, errno set) as `why`.
bool Refill(Script_t &script, int &why) {
    for (;;) {
        struct pollfd ready = {script.Fd, POLLIN, 0};
        int waiting = poll(&ready, 1, WaitMilliseconds);
        if (waiting <= 0) {
            if (HOST_EndSignal()) {
                why = AtEnd;
                return false;
            }
            if (waiting == 0 || errno == EINTR) continue;
        }
        ssize_t n = read(script.Fd, script.Buffer, sizeof script.Buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = n == 0 ? AtEnd : ReadError;
            return false;
        }
        script.Pos = 0;
        script.End = (size_t)n;
        return true;
    }
}

int Take(Script_t &script) {
    int why;
    if (script.Pos == script.End && !Refill(script, why)) return why;
    return script.Buffer[script.Pos++];
}

bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

int SkipBlanks(Script_t &script, int c) {
    while (IsBlank(c)) c = Take(script);
    return c;
}

// Reads an optional sign and the digits that follow, starting with byte c;
// c is left on the byte after them. False when there is no digit or the
// value leaves the int range (the rest of the number is then not read).
bool TakeInt(Script_t &script, int &c, int &value) {
    bool negative = c == '-';
    if (c == '-' || c == '+') c = Take(script);
    if (c < '0' || c > '9') return false;
    long long magnitude = 0;
    const long long limit = negative ? -(long long)INT_MIN : INT_MAX;
    while (c >= '0' && c <= '9') {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) return false;
        c = Take(script);
    }
    value = (int)(negative ? -magnitude : magnitude);
    return true;
}

// One keyboard field of a line, starting at its letter c: "t" with one
// integer of 0 or more, "h" and "k" with up to 16; c is left on the byte
// after its blanks. False on a fault (c then shows it).
bool TakeKeyField(Script_t &script, int &c, ScriptLine_t &line) {
    int tag = c;
    c = Take(script);
    if (!IsBlank(c)) return false;
    c = SkipBlanks(script, c);
    int count = 0, value;
    while (c == '-' || c == '+' || (c >= '0' && c <= '9')) {
        if (!TakeInt(script, c, value)) return false;
        if (tag == 't') {
            if (count > 0 || value < 0) return false;
            line.StepMicros = value;
        } else {
            int &n = tag == 'h' ? line.HeldCount : line.PressedCount;
            int *list = tag == 'h' ? line.Held : line.Pressed;
            if (n == 16) return false;
            list[n++] = value;
        }
        count++;
        c = SkipBlanks(script, c);
    }
    return count > 0;
}

// The error for the byte c that stopped line script.Line.
ScriptResult_t Refuse(Script_t &script, int c, std::string &error) {
    if (c == ReadError) {
        error = script.Path + ": " + std::strerror(errno);
        return SCRIPT_ERROR;
    }
    error = script.Path + ": line " + std::to_string(script.Line) +
            (c == 0 ? ": NUL byte" : ": expected three integers \"mx my buttons\"");
    return SCRIPT_ERROR;
}

} // namespace

bool SCRIPT_Open(const char *path, Script_t &script, std::string &error) {
    script.Path = path;
    script.Line = 0;
    script.Pos = script.End = 0;
    script.Fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat info;
    int cause = errno;
    if (script.Fd >= 0 && fstat(script.Fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        SCRIPT_Close(script);
        cause = EISDIR;
    }
    if (script.Fd < 0) error = script.Path + ": " + std::strerror(cause);
    return script.Fd >= 0;
}

ScriptResult_t SCRIPT_Next(Script_t &script, ScriptLine_t &line, std::string &error) {
    for (;;) {
        int c = Take(script);
        if (c == AtEnd) return SCRIPT_END;
        script.Line++;
        c = SkipBlanks(script, c);
        if (c == '#')
            do c = Take(script);
            while (c > 0 && c != '\n');
        if (c == '\n' || c == AtEnd) continue; // a blank line or a comment
        int *fields[3] = {&line.Mx, &line.My, &line.Buttons};
        for (int i = 0; i < 3; i++) {
            if (i > 0) c = SkipBlanks(script, c);
            if (!TakeInt(script, c, *fields[i])) return Refuse(script, c, error);
        }
        line.StepMicros = -1;
        line.HeldCount = line.PressedCount = 0;
        c = SkipBlanks(script, c);
        while (c == 't' || c == 'h' || c == 'k')
            if (!TakeKeyField(script, c, line)) return Refuse(script, c, error);
        if (c != '\n' && c != AtEnd) return Refuse(script, c, error);
        return SCRIPT_FRAME;
    }
}

void SCRIPT_Close(Script_t &script) {
    if (script.Fd >= 0) close(script.Fd);
    script.Fd = -1;
}

bool HEADLESS_ReadScript(const char *path, std::vector<ScriptLine_t> &lines, std::string &error) {
    Script_t script;
    if (!SCRIPT_Open(path, script, error)) return false;
    ScriptLine_t line;
    ScriptResult_t result;
    while ((result = SCRIPT_Next(script, line, error)) == SCRIPT_FRAME) lines.push_back(line);
    SCRIPT_Close(script);
    return result == SCRIPT_END;
}
