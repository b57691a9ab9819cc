// console.cpp: the console's text output, onto standard output and the
// emulated 80 x 25 text screen of mode 3.
#include "platform/pc_local.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
const int Columns = 80, Rows = 25;

// Between calls Column stays in 0..79 and Row in 0..24, so Put can index Cells without a bounds
// check.
struct TextState {
    char Cells[Rows * Columns];
    int Column = 0, Row = 0;
    bool Changed = false;
    TextState() { std::memset(Cells, ' ', sizeof Cells); }
};
TextState Text;

// On row 24 the increment gives 25, so rows 1..24 move up to 0..23 and the cursor returns to a
// blank row 24.
void NewLine() {
    Text.Column = 0;
    if (++Text.Row < Rows) return;
    std::memmove(Text.Cells, Text.Cells + Columns, (size_t)(Rows - 1) * Columns);
    std::memset(Text.Cells + (Rows - 1) * Columns, ' ', Columns);
    Text.Row = Rows - 1;
}

// One character as the BIOS teletype output writes it.
void Put(char c) {
    if (c == '\n') return NewLine();
    if (c == '\r') {
        Text.Column = 0;
        return;
    }
    Text.Cells[Text.Row * Columns + Text.Column] = c == '\t' ? ' ' : c;
    // Wraps at once: a '\n' right after an 80th character leaves an empty row.
    if (++Text.Column == Columns) NewLine();
}
} // namespace

void HOST_Print(const char *format, ...) {
    va_list args, again;
    va_start(args, format);
    // The measuring pass uses up args, so the formatting pass needs its own copy.
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    std::vector<char> text((size_t)length + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    std::fwrite(text.data(), 1, (size_t)length, stdout);
    for (int i = 0; i < length; i++) Put(text[(size_t)i]);
    Text.Changed = true;
}

// Cells points into the live screen, so later prints show through it.
void HOST_GetTextScreen(HOST_TextScreen *screen) {
    *screen = {Columns, Rows, Text.Cells, Text.Column, Text.Row};
}

bool HOST_TakeTextChanged() {
    bool changed = Text.Changed;
    Text.Changed = false;
    return changed;
}

void CONSOLE_Clear() {
    Text = TextState();
    // Set after the assignment, which resets the flag to false.
    Text.Changed = true;
}
