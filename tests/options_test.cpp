// The flythrough's command line: what each option stores, what is refused.
#include "app/options.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <list>
#include <string>
#include <vector>

namespace {
// Passes argument lists through OPT_Parse and checks the result code, the stored options and the
// message. It then goes the other way: the options are turned back into arguments and into a shell
// command that replays a recorded flight, with bash itself run to check the quoting. Parse fills a
// new Options_t at each call, so no test sees another's settings, while the argument strings stay
// alive until the program ends because the options point into them.
struct Parsed {
    OPT_Result Result;
    Options_t Options;
    // The reason when the result is OPT_Refused, the usage or the version when it is OPT_Help.
    std::string Message;
};

// The options keep pointers into argv, so the arguments outlive the call;
// argv ends with a null pointer, as a program's does.
Parsed Parse(std::vector<std::string> args) {
    // A list leaves its elements in place as it grows, so pointers from earlier calls stay valid
    // while later ones add to it.
    static std::list<std::vector<std::string>> kept;
    args.insert(args.begin(), "flyarnd");
    kept.push_back(args);
    std::vector<char *> argv;
    // The pointers are taken from the kept copy, not from args, which is gone on return. The argv
    // array goes too; only the strings stay.
    for (std::string &a : kept.back()) argv.push_back(a.data());
    argv.push_back(nullptr);
    Parsed p;
    // The count leaves out the closing null pointer: with no arguments argv holds the program's
    // name and the null, and argc is 1.
    p.Result = OPT_Parse((int)argv.size() - 1, argv.data(), &p.Options, &p.Message);
    return p;
}

TEST(Options, NoneKeepThePrograms) {
    Parsed p = Parse({});
    ASSERT_EQ(p.Result, OPT_Run);
    EXPECT_EQ(p.Options.DataDir, nullptr);
    EXPECT_EQ(p.Options.Mode, 0x13);
    // -1 means that no rate was given; 0 cannot say so, because --fps takes it as a value.
    EXPECT_EQ(p.Options.Fps, -1);
    EXPECT_EQ(p.Options.Threads, 1);
    EXPECT_EQ(p.Options.View.Position.y, -600);
    EXPECT_EQ(p.Options.View.Angle.x, 0);
    EXPECT_EQ(p.Options.Record, nullptr);
    EXPECT_EQ(p.Options.Gif, nullptr);
    EXPECT_EQ(p.Options.World, nullptr);
    EXPECT_FALSE(p.Options.ViewGiven);
    // Without a folder the name comes back as it is, with no \"./\" in front.
    EXPECT_EQ(OPT_DataFile(&p.Options, "castle.txt"), "castle.txt");
}

TEST(Options, EveryOptionStoresItsValue) {
    Parsed p = Parse({"--data", ".",        "--mode", "105H",  "--view", "1.5",       "-600",
                      "2e2",    "0",        "255.5",  "7",     "--fps",  "0",         "--fps",
                      "35",     "--record", "f.txt",  "--gif", "f.gif",  "--threads", "4"});
    ASSERT_EQ(p.Result, OPT_Run) << p.Message;
    EXPECT_STREQ(p.Options.DataDir, ".");
    EXPECT_EQ(OPT_DataFile(&p.Options, "porsh.pcx"), "./porsh.pcx");
    EXPECT_EQ(p.Options.Mode, 0x105);
    EXPECT_EQ(p.Options.View.Position.x, 1.5f);
    EXPECT_EQ(p.Options.View.Position.y, -600);
    EXPECT_EQ(p.Options.View.Position.z, 200);
    EXPECT_EQ(p.Options.View.Angle.y, 255.5f);
    EXPECT_EQ(p.Options.View.Angle.z, 7);
    EXPECT_EQ(p.Options.Fps, 35); // the last one given counts
    EXPECT_EQ(p.Options.Threads, 4);
    EXPECT_STREQ(p.Options.Record, "f.txt");
    EXPECT_STREQ(p.Options.Gif, "f.gif");
    // The replay repeats what decides the picture, not --fps, --threads, --record or --gif. Values
    // come back in one normal form: 105H as 105h and 2e2 as 200.
    EXPECT_EQ(OPT_ReplayArguments(&p.Options),
              "--mode 105h --view 1.5 -600 200 0 255.5 7 --data .");
    EXPECT_TRUE(p.Options.ViewGiven);

    // A world file is not looked at by the parser; its replay flies it again.
    p = Parse({"--world", "demo.w3d"});
    ASSERT_EQ(p.Result, OPT_Run) << p.Message;
    EXPECT_STREQ(p.Options.World, "demo.w3d");
    EXPECT_FALSE(p.Options.ViewGiven);
    // Mode and view are written out even when they are the defaults.
    EXPECT_EQ(OPT_ReplayArguments(&p.Options), "--mode 13h --view 0 -600 0 0 0 0 --world demo.w3d");
}

// What bash makes of `word`: the bytes of the one word it reads from a
// script (as from a line pasted into it).
std::string ReadByBash(const std::string &word) {
    std::string name = testing::TempDir() + "options_test_XXXXXX";
    // mkstemp writes the final name over the X's, so it needs the string's own writable buffer.
    char *script = name.data();
    int fd = mkstemp(script);
    if (fd < 0) return "(no scratch file)";
    // The word goes into a file because popen hands its command to a shell, which would interpret
    // the word before bash saw it. printf %s adds no line feed and leaves backslashes in the word
    // alone.
    std::string line = "printf %s " + word + "\n";
    bool written = write(fd, line.data(), line.size()) == (ssize_t)line.size();
    close(fd);
    std::string text;
    FILE *shell = written ? popen((std::string("bash ") + script).c_str(), "r") : nullptr;
    char buffer[256];
    // The null test covers both a failed write and a failed popen; text then stays empty.
    for (size_t got; shell && (got = fread(buffer, 1, sizeof buffer, shell)) > 0;)
        text.append(buffer, got);
    if (shell) pclose(shell);
    unlink(script);
    return text;
}

TEST(Options, ShellWordsReadBackAsGiven) {
    const char *const words[] = {"demo.w3d",
                                 "../build/flyarnd-headless",
                                 "my flight.txt",
                                 "it's",
                                 "'",
                                 "\\",
                                 "~/x",
                                 "#x",
                                 "a=b",
                                 "$HOME",
                                 "`id`",
                                 "*",
                                 "new\nline",
                                 "tab\tand\x7f",
                                 "caf\xc3\xa9",
                                 "-x",
                                 ""};
    for (const char *w : words) EXPECT_EQ(ReadByBash(OPT_ShellWord(w)), w) << OPT_ShellWord(w);
    // A word with nothing special in it stays bare, one with a blank gets single quotes, and a
    // line feed is spelled out so that the command remains a single line.
    EXPECT_EQ(OPT_ShellWord("../build/flyarnd-headless"), "../build/flyarnd-headless");
    EXPECT_EQ(OPT_ShellWord("my flight.txt"), "'my flight.txt'");
    EXPECT_EQ(OPT_ShellWord("new\nline").find('\n'), std::string::npos);
}

TEST(Options, ReplayRunsFromTheFolderOfTheRecord) {
    EXPECT_EQ(OPT_HeadlessProgram("./flyarnd"), "./flyarnd-headless");
    EXPECT_EQ(OPT_HeadlessProgram("build/flyarnd-headless"), "build/flyarnd-headless");
    EXPECT_EQ(OPT_HeadlessProgram("/opt/my games/flyarnd"), "/opt/my games/flyarnd-headless");
    // Found on the PATH: the folder of the running program, absolute.
    std::string found = OPT_HeadlessProgram("flyarnd");
    EXPECT_EQ(found.front(), '/') << found;
    // 17 is the length of \"/flyarnd-headless\". The running program here is the test, so its
    // folder depends on the build and only the end of the path is fixed.
    EXPECT_EQ(found.substr(found.size() - 17), "/flyarnd-headless") << found;

    Options_t o;
    o.DataDir = "my data";
    o.Record = "a b.txt";
    o.World = "it's.w3d";
    // The recorded file becomes the script to fly. Single quotes cannot hold a single quote, so in
    // it's the quoted part is closed, an escaped quote added and a new part opened:
    // 'it'\\''s.w3d'. Mode and view come from the defaults of Options_t, as no parser ran.
    EXPECT_EQ(OPT_ReplayCommand(&o, "../my build/flyarnd"),
              "FLY_SCRIPT='a b.txt' '../my build/flyarnd-headless' --mode 13h --view 0 -600 0 0 "
              "0 0 --data 'my data' --world 'it'\\''s.w3d'");
}

TEST(Options, HelpGivesTheUsage) {
    Parsed p = Parse({"--mode", "101h", "--help"});
    ASSERT_EQ(p.Result, OPT_Help);
    EXPECT_EQ(p.Message.rfind("usage: flyarnd [OPTION...]\n", 0), 0u);
    for (const char *name : {"--data DIR", "--mode", "--view X Y Z AX AY AZ", "--fps N",
                             "--record FILE", "--gif FILE", "F12", "Alt+Enter", "Ctrl+F10"})
        EXPECT_NE(p.Message.find(name), std::string::npos) << name;
    EXPECT_NE(p.Message.find("An option given more than once takes its last value."),
              std::string::npos);
    // The usage ends its own last line; a refusal, in contrast, holds no line feed at all.
    EXPECT_EQ(p.Message.back(), '\n');
}

TEST(Options, ValuesAtTheEdgesAreTaken) {
    // A coordinate too small for a double is as near 0 as one too small for
    // a float; a file whose name starts with "-" is named through its folder.
    Parsed p =
        Parse({"--view", "1e-310", "-1e-50", "+.5", "5.", "1E-310", "0", "--gif", "./--help"});
    ASSERT_EQ(p.Result, OPT_Run) << p.Message;
    // 1e-310 is below the normal range of a double, and -1e-50 fits a double but not a float. Both
    // are stored as zero, the second perhaps as -0, which compares equal to 0.
    EXPECT_EQ(p.Options.View.Position.x, 0);
    EXPECT_EQ(p.Options.View.Position.y, 0);
    EXPECT_EQ(p.Options.View.Position.z, 0.5f);
    EXPECT_EQ(p.Options.View.Angle.x, 5);
    EXPECT_EQ(p.Options.View.Angle.y, 0);
    EXPECT_STREQ(p.Options.Gif, "./--help");
}

// Limits are checked after rounding to float: 255.99999999 becomes 256, since floats just below
// 256 lie about 0.000015 apart, and is refused as an angle. In the same way 1e-50 becomes 0 and is
// no speed.
TEST(Options, RefusedWithOneLineNamingIt) {
    const struct {
        std::vector<std::string> Args;
        const char *Message;
    } cases[] = {
        {{"--fly"}, "\"--fly\": no such option"},
        {{"castle.txt"}, "\"castle.txt\": no such option"},
        {{"--mode"}, "--mode: needs 13h|101h|103h|105h|107h"},
        {{"--mode", "12h"}, "--mode: \"12h\" is not a display mode"},
        {{"--fps", "-1"}, "--fps: \"-1\" is not a whole number from 0 to 1000"},
        {{"--threads", "0"}, "--threads: \"0\" is not a whole number from 1 to 64"},
        {{"--threads", "65"}, "--threads: \"65\" is not a whole number from 1 to 64"},
        {{"--fps", "2.5"}, "--fps: \"2.5\" is not a whole number"},
        {{"--fps", "1001"}, "--fps: \"1001\" is not a whole number"},
        {{"--fps", "60x"}, "--fps: \"60x\" is not a whole number"},
        {{"--view", "0", "0", "0", "0", "0"}, "--view: needs X Y Z AX AY AZ"},
        {{"--view", "0", "nan", "0", "0", "0", "0"}, "--view: \"nan\" is not a coordinate"},
        {{"--view", "0", "2e6", "0", "0", "0", "0"}, "--view: \"2e6\" is not a coordinate"},
        {{"--view", "0", "0", "0", "0", "256", "0"}, "--view: \"256\" is not an angle"},
        {{"--view", "0", "0", "0", "-1", "0", "0"}, "--view: \"-1\" is not an angle"},
        {{"--data", "no/such/folder"}, "--data: \"no/such/folder\": No such file"},
        {{"--world"}, "--world: needs FILE"},
        {{"--world", ""}, "--world: needs a file name"},
        // Only plain decimals: no blanks around them, no hexadecimal.
        {{"--fps", " 60"}, "--fps: \" 60\" is not a whole number"},
        {{"--fps", "60 "}, "--fps: \"60 \" is not a whole number"},
        {{"--fps", "0x3E8"}, "--fps: \"0x3E8\" is not a whole number"},
        {{"--view", "0x1p3", "0", "0", "0", "0", "0"}, "--view: \"0x1p3\" is not a coordinate"},
        {{"--view", "0", "0", "0", "\t1", "0", "0"}, "--view: \"\t1\" is not an angle"},
        {{"--view", "0", "0", "0", "infinity", "0", "0"}, "--view: \"infinity\" is not an angle"},
        // A value that starts as an option does is a forgotten value.
        {{"--gif", "--help"},
         "--gif: \"--help\" looks like an option, not a file name (write "
         "./--help for a file of that name)"},
        {{"--record", "-"}, "--record: \"-\" looks like an option"},
        {{"--world", "-demo.w3d"}, "--world: \"-demo.w3d\" looks like an option"},
        {{"--data", "--mode"}, "--data: \"--mode\" looks like an option"},
        // The ranges hold for the floats stored, which a replay line gives back.
        {{"--view", "0", "0", "0", "255.99999999", "0", "0"},
         "--view: \"255.99999999\" is not an angle"},
        {{"--speed", "1e-50"}, "--speed: \"1e-50\" is not a number above 0"},
    };
    for (const auto &c : cases) {
        Parsed p = Parse(c.Args);
        EXPECT_EQ(p.Result, OPT_Refused) << c.Message;
        // Only the start is compared, so a case may give a shortened message, as several --fps
        // ones do.
        EXPECT_EQ(p.Message.rfind(c.Message, 0), 0u) << p.Message;
        EXPECT_EQ(p.Message.find('\n'), std::string::npos) << p.Message;
        // 12 is the length of \"; see --help\". The size is tested first because it is unsigned:
        // for a shorter message the subtraction would wrap round and compare would throw.
        EXPECT_TRUE(p.Message.size() > 12 &&
                    p.Message.compare(p.Message.size() - 12, 12, "; see --help") == 0)
            << p.Message;
        EXPECT_EQ(p.Options.Mode, 0x13) << "a refused line leaves the options as they were";
    }
}
} // namespace

namespace {
// The explorer's options, and --version.
TEST(ExplorerOptions, StoredRefusedAndReplayed) {
    Parsed p = Parse(
        {"--explore", "--speed", "250.5", "--sensitivity", "0.5", "--invert-y", "--no-floor"});
    ASSERT_EQ(p.Result, OPT_Run) << p.Message;
    EXPECT_TRUE(p.Options.Explore);
    EXPECT_EQ(p.Options.Speed, 250.5f);
    EXPECT_EQ(p.Options.Sensitivity, 0.5f);
    EXPECT_TRUE(p.Options.InvertY);
    EXPECT_TRUE(p.Options.NoFloor);
    std::string replay = OPT_ReplayArguments(&p.Options);
    // Searched for as a part, since the mode and the view stand before it in the replay line.
    EXPECT_NE(replay.find(" --explore --speed 250.5 --sensitivity 0.5 --invert-y --no-floor"),
              std::string::npos)
        << replay;
    Parsed none = Parse({});
    EXPECT_EQ(OPT_ReplayArguments(&none.Options).find("--explore"), std::string::npos);
    // Zero is outside the range and 1000000 is its upper end, so 1e7 is too much. Here the whole
    // message is compared, not just its start.
    for (const char *bad : {"0", "-3", "fast", "1e7"}) {
        Parsed r = Parse({"--speed", bad});
        EXPECT_EQ(r.Result, OPT_Refused) << bad;
        EXPECT_EQ(r.Message, std::string("--speed: \"") + bad +
                                 "\" is not a number above 0 and up to 1000000; see --help");
    }
    Parsed v = Parse({"--version"});
    // The version shares its result code with the usage; only the message tells the two apart.
    EXPECT_EQ(v.Result, OPT_Help);
    EXPECT_EQ(v.Message, std::string("flyarnd ") + OPT_Version + "\n");
    // --help counts even behind --version, so the first of the two does not end the parsing.
    EXPECT_EQ(Parse({"--version", "--help"}).Message.rfind("usage: ", 0), 0u) << "--help wins";
}
} // namespace
