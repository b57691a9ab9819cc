// The flight script reader: one frame per line of any length, comments and
// blank lines skipped, faults named by file and line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/headless/script.h"

namespace {

// Writes each script text to a scratch file, has HEADLESS_ReadScript read it by path, and compares
// the frames or the one error that comes back. ReadText does the round trip and removes the file's
// name from the error, so the tables can state messages that do not depend on the scratch path.
// The last test calls the reader itself, since its paths are a folder, a missing file and devices.
struct ReadResult {
    std::vector<ScriptLine_t> Lines;
    std::string Error; // empty when the whole script was read
};

ReadResult ReadText(const std::string &text) {
    // The process id keeps test processes that run side by side from overwriting each other's
    // file.
    std::string path = testing::TempDir() + "flight_script_test_" + std::to_string(getpid()) + ".txt";
    FILE *f = std::fopen(path.c_str(), "wb");
    // Written by length, not as a C string, because some texts hold NUL bytes that must reach the
    // file.
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    ReadResult result;
    if (!HEADLESS_ReadScript(path.c_str(), result.Lines, result.Error)) {
        // Searching back from position 0 can only match at the start, so this tests for a prefix.
        // The 2 erased beyond the path are the colon and the blank.
        EXPECT_EQ(0u, result.Error.rfind(path + ": ", 0)) << result.Error;
        result.Error.erase(0, path.size() + 2);
    }
    unlink(path.c_str());
    return result;
}

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

const std::string Expected = "expected three integers \"mx my buttons\"";

TEST(FlightScript, LinesOfEveryShape) {
    struct Case {
        const char *What;
        std::string Text;
        std::vector<std::vector<int>> Frames; // when Error is empty
        std::string Error;
    } cases[] = {
        {"empty", "", {}, ""},
        {"three frames", "1 2 3\n-4 5 0\n0 0 2\n", {{1, 2, 3}, {-4, 5, 0}, {0, 0, 2}}, ""},
        {"no final line feed", "1 2 3\n4 5 6", {{1, 2, 3}, {4, 5, 6}}, ""},
        {"blanks, CR LF, signs", " \t+7\t-8  1 \r\n\r\n", {{7, -8, 1}}, ""},
        {"comments and blank lines", "# a\n\n   # b 1 2 3\n1 1 1\n#", {{1, 1, 1}}, ""},
        {"int range", "-2147483648 2147483647 0\n", {{INT32_MIN, INT32_MAX, 0}}, ""},
        {"long blank line", Repeat(' ', 5000) + "1 2 3" + Repeat(' ', 5000) + "\n", {{1, 2, 3}}, ""},
        {"long comment", "#" + Repeat('x', 5000) + "0 0 2\n", {}, ""},
        {"long number", Repeat('0', 5000) + "9 0 0\n", {{9, 0, 0}}, ""},
        {"two integers", "1 2\n", {}, "line 1: " + Expected},
        {"four integers", "1 2 3 4\n", {}, "line 1: " + Expected},
        {"a word", "1 2 3\nfly\n", {}, "line 2: " + Expected},
        {"a comment behind", "1 2 3 # no\n", {}, "line 1: " + Expected},
        {"beyond the int range", "0 2147483648 0\n", {}, "line 1: " + Expected},
        {"below the int range", "0 0 -2147483649\n", {}, "line 1: " + Expected},
        {"a sign alone", "- 1 2\n", {}, "line 1: " + Expected},
        {"line after a long comment", "#" + Repeat('x', 5000) + "\n\n1 2\n", {}, "line 3: " + Expected},
        {"NUL behind a line", std::string("0 0 2\0junk\n", 11), {}, "line 1: NUL byte"},
        {"NUL in a comment", std::string("1 1 1\n# \0\n", 10), {}, "line 2: NUL byte"},
        {"NULs only", std::string(100000, '\0'), {}, "line 1: NUL byte"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        ReadResult r = ReadText(c.Text);
        EXPECT_EQ(c.Error, r.Error);
        if (!c.Error.empty()) continue;
        // Stops the test on a mismatch, so the loop below cannot index past the expected frames.
        ASSERT_EQ(c.Frames.size(), r.Lines.size());
        for (size_t i = 0; i < r.Lines.size(); i++)
            EXPECT_EQ(c.Frames[i], (std::vector<int>{r.Lines[i].Mx, r.Lines[i].My, r.Lines[i].Buttons}));
    }
}

// The explorer's lines: the mouse, then its keyboard fields in any order.
TEST(FlightScript, KeyboardFields) {
    ReadResult r = ReadText("1 2 3 t 14286 h 119 328 k 27\n4 5 6\n0 0 0 k 9 t 0\n");
    ASSERT_EQ("", r.Error);
    ASSERT_EQ(3u, r.Lines.size());
    const ScriptLine_t &a = r.Lines[0], &b = r.Lines[1], &c = r.Lines[2];
    EXPECT_EQ(14286, a.StepMicros);
    EXPECT_EQ((std::vector<int>{119, 328}), std::vector<int>(a.Held, a.Held + a.HeldCount));
    EXPECT_EQ((std::vector<int>{27}), std::vector<int>(a.Pressed, a.Pressed + a.PressedCount));
    EXPECT_EQ(-1, b.StepMicros) << "a line of the mouse alone has no step";
    EXPECT_EQ(0, b.HeldCount + b.PressedCount);
    // A step of 0 given by \"t 0\" differs from -1, no step given. Here k comes before t, the
    // other way round from the first line.
    EXPECT_EQ(0, c.StepMicros);
    EXPECT_EQ(1, c.PressedCount);
    std::string seventeen = "0 0 0 h";
    // Seventeen held keys in one line are refused, not cut to those that fit.
    for (int i = 0; i < 17; i++) seventeen += " 1";
    for (const char *bad : {"0 0 0 t\n", "0 0 0 t 1 2\n", "0 0 0 t -5\n", "0 0 0 x 1\n",
                            "0 0 0 h1\n", "0 0 0 k 1 z\n"})
        EXPECT_EQ("line 1: " + Expected, ReadText(bad).Error) << bad;
    EXPECT_EQ("line 1: " + Expected, ReadText(seventeen + "\n").Error);
}

TEST(FlightScript, FilesThatAreNoScripts) {
    std::vector<ScriptLine_t> lines;
    std::string error;
    std::string folder = testing::TempDir();
    // Faults of the system carry its own text behind the path, with no line number; only faults in
    // the content name a line.
    EXPECT_FALSE(HEADLESS_ReadScript(folder.c_str(), lines, error));
    EXPECT_EQ(folder + ": Is a directory", error);
    EXPECT_FALSE(HEADLESS_ReadScript("/nonexistent/flight.txt", lines, error));
    EXPECT_EQ("/nonexistent/flight.txt: No such file or directory", error);
    // The call returns only if the reader gives up at the first NUL instead of looking for the end
    // of the line.
    EXPECT_FALSE(HEADLESS_ReadScript("/dev/zero", lines, error)); // endless, all NUL
    EXPECT_EQ("/dev/zero: line 1: NUL byte", error);
    EXPECT_FALSE(HEADLESS_ReadScript("/proc/self/mem", lines, error)); // reading offset 0 fails
    EXPECT_EQ("/proc/self/mem: Input/output error", error);
    EXPECT_TRUE(lines.empty());
}

} // namespace
