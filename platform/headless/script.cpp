// script.cpp: reading flight scripts byte by byte, in constant memory.
//
// No line is ever held whole: blanks, comments and the digits of a number
// are taken one byte at a time, so a line of any length is one line, and a
// number is refused as soon as it leaves the int range.
#include "platform/headless/script.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>

namespace {

// What Take returns besides a byte: the end of the file, a read error.
const int End = EOF;
const int ReadError = -2;

int Take(Script_t &script) {
    int c = getc(script.File);
    return c == EOF && std::ferror(script.File) ? ReadError : c;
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
    script.File = std::fopen(path, "rbe");
    struct stat info;
    int cause = errno;
    if (script.File && fstat(fileno(script.File), &info) == 0 && S_ISDIR(info.st_mode)) {
        SCRIPT_Close(script);
        cause = EISDIR;
    }
    if (!script.File) error = script.Path + ": " + std::strerror(cause);
    return script.File != nullptr;
}

ScriptResult_t SCRIPT_Next(Script_t &script, ScriptLine_t &line, std::string &error) {
    for (;;) {
        int c = Take(script);
        if (c == End) return SCRIPT_END;
        script.Line++;
        c = SkipBlanks(script, c);
        if (c == '#')
            do c = Take(script);
            while (c > 0 && c != '\n');
        if (c == '\n' || c == End) continue; // a blank line or a comment
        int *fields[3] = {&line.Mx, &line.My, &line.Buttons};
        for (int i = 0; i < 3; i++) {
            if (i > 0) c = SkipBlanks(script, c);
            if (!TakeInt(script, c, *fields[i])) return Refuse(script, c, error);
        }
        c = SkipBlanks(script, c);
        if (c != '\n' && c != End) return Refuse(script, c, error);
        return SCRIPT_FRAME;
    }
}

void SCRIPT_Close(Script_t &script) {
    if (script.File) std::fclose(script.File);
    script.File = nullptr;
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
