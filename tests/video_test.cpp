// Tests of the video device on the emulated adapter, and of the headless
// backend's frame capture.
#include "video/video.h"

#include "platform/host.h"

#include <gtest/gtest.h>
#if !ENGINE_NO_IMAGE_LIBS
#include <png.h>
#endif

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the video device against an emulated adapter and checks what reaches its display memory,
// registers and printed output. A test describes an adapter, starts a mode through the fixture's
// Start, then compares the display, the log of writes and the captured text with what that mode
// should give. The device keeps its state in globals such as CANUSELFB and SCREENBUFFER, so the
// fixture resets them around each test, and CANUSELFB must be set before Start. The last tests set
// environment variables and poll the backend, which then writes presented frames to a folder.
const char OemLine[] = "(flyarnd emulated VBE adapter)\n";
const char PromptLine[] = "Press any key to launch the application...\n";

class VideoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        BACKEND_Poll(); // the headless backend queues its start-up key on the first poll
        // Must follow the poll, so that the backend's own key is dropped here and the two keys
        // queued by Start are the only ones.
        HOST_TestClearKeys();
        HOST_TestResetAdapter(HOST_TestAdapter());
        CANUSELFB = 1;
    }
    void TearDown() override {
        // Also runs after a refused start or a test that has already terminated, so VID_Terminate
        // must bear being called with no frame buffer.
        VID_Terminate();
        CANUSELFB = 1;
        HOST_TestClearKeys();
    }

    // VID_Init(mode) with two keys queued; checks that exactly one of them
    // was consumed and keeps what was printed.
    uint16_t Start(int mode, const HOST_TestAdapter &adapter = HOST_TestAdapter()) {
        HOST_TestResetAdapter(adapter);
        HOST_PushKey('a');
        HOST_PushKey('b');
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        uint16_t result = VID_Init(mode);
        Printed = testing::internal::GetCapturedStdout();
        Errors = testing::internal::GetCapturedStderr();
        // Reading 'a' here would mean that no key was consumed, anything other than 'b' that too
        // many were. The read also leaves the queue empty for the next Start.
        EXPECT_EQ(HOST_ReadKey(), 'b') << "the start-up wait consumes exactly one key";
        return result;
    }

    // Mode and size are those at the time of the call, but Memory points at the live display: a
    // test may take this once and compare Memory after later presentations.
    HOST_Display Display() {
        HOST_Display d;
        HOST_GetDisplay(&d);
        return d;
    }

    std::string Printed, Errors;
};

// Bytes that differ from bank to bank and row to row.
void FillPattern(uint8_t *buffer, uint32_t size) {
    // Xorshift needs a seed other than zero, as zero would give zeros for ever. The fixed seed
    // makes the same picture on every run.
    uint32_t x = 12345;
    for (uint32_t i = 0; i < size; i++) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        buffer[i] = (uint8_t)x;
    }
}

// One mode on one adapter, with the way it is expected to be presented.
struct PresentCase {
    const char *Name;
    int Mode;
    uint16_t Version, Granularity, CanUseLfb;
    int Width, Height;
    bool Linear;                   // presented by one copy (no window moves)
    // Counted in granularity units: bank k of 64 KB sits at k * 64 / Granularity, so with 4 KB
    // units bank 3 is at 48.
    std::vector<uint16_t> Windows; // banked: window position of each bank
    // Words are four bytes. 640x480 is 307200 bytes; four full banks take 262144, leaving 45056
    // bytes or 11264 words. A size that fills its last bank exactly, as 1024x768 does, gives
    // 16384.
    uint32_t LastWords;            // banked: words in the last bank
};

// Mode 13h takes one copy whatever CanUseLfb says. The larger modes need both CanUseLfb and
// version 2.0 for that: the version 1.2 row allows the linear buffer and is still banked.
// Granularity 0 is accepted in a linear mode, where no window is moved.
const PresentCase PresentCases[] = {
    {"mode13h", 0x13, 0x0200, 64, 1, 320, 200, true, {}, 0},
    {"mode13hWithoutLfb", 0x13, 0x0200, 64, 0, 320, 200, true, {}, 0},
    {"linear640x480", 0x101, 0x0200, 64, 1, 640, 480, true, {}, 0},
    {"linear800x600", 0x103, 0x0200, 64, 1, 800, 600, true, {}, 0},
    {"linearIgnoresGranularity", 0x101, 0x0200, 0, 1, 640, 480, true, {}, 0},
    {"banked640x480", 0x101, 0x0200, 64, 0, 640, 480, false, {0, 1, 2, 3, 4}, 11264},
    {"banked640x480Gran4", 0x101, 0x0200, 4, 0, 640, 480, false, {0, 16, 32, 48, 64}, 11264},
    {"vbe12Banked640x480", 0x101, 0x0102, 64, 1, 640, 480, false, {0, 1, 2, 3, 4}, 11264},
    {"banked640x400", 0x100, 0x0200, 64, 0, 640, 400, false, {0, 1, 2, 3}, 14848},
    {"banked1024x768",
     0x105,
     0x0200,
     64,
     0,
     1024,
     768,
     false,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
     16384},
    {"linear1280x1024", 0x107, 0x0200, 64, 1, 1280, 1024, true, {}, 0},
    {"banked1280x1024Gran4",
     0x107,
     0x0200,
     4,
     0,
     1280,
     1024,
     false,
     {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 256, 272, 288, 304},
     16384},
};

// Found by GoogleTest through the argument type, so that a failure prints the case's name and not
// its raw bytes.
void PrintTo(const PresentCase &c, std::ostream *os) {
    *os << c.Name;
}

class VideoPresentTest : public VideoTest, public testing::WithParamInterface<PresentCase> {};

TEST_P(VideoPresentTest, DisplayShowsTheFrameBufferByteForByte) {
    const PresentCase &c = GetParam();
    HOST_TestAdapter adapter;
    adapter.Version = c.Version;
    adapter.Granularity = c.Granularity;
    CANUSELFB = c.CanUseLfb;
    // A value other than 0, so that a start which reset the left bound would be noticed.
    VIEW_LX = 3;
    ASSERT_EQ(Start(c.Mode, adapter), 1) << Errors;
    EXPECT_EQ(Errors, "");
    uint32_t size = (uint32_t)c.Width * c.Height;
    ASSERT_EQ(MEMORYSIZE, size);
    EXPECT_EQ(MODEINFO.XResolution, c.Width);
    EXPECT_EQ(MODEINFO.YResolution, c.Height);
    EXPECT_EQ(VIEW_RX, c.Width - 1);
    EXPECT_EQ(VIEW_RY, c.Height - 1);
    EXPECT_EQ(VIEW_LX, 3) << "the left bound is left alone";
    // The bound is a global that the fixture does not restore.
    VIEW_LX = 0;

    HOST_Display d = Display();
    EXPECT_EQ(d.Mode, c.Mode);
    // Mode 13h counts as linear in the table because it is one copy, yet it is no VESA mode, so
    // the display must not report the linear bit for it.
    EXPECT_EQ(d.Linear, c.Linear && c.Mode > 255) << "4000h bit exactly when linear";
    ASSERT_EQ(d.Width, c.Width);
    ASSERT_EQ(d.Height, c.Height);

    FillPattern(SCREENBUFFER, size);
    // Marks the whole display, so that both a pixel left unwritten and a byte written beyond the
    // frame show up.
    HOST_TestFillDisplay(0xEE);
    VID_Display();
    EXPECT_EQ(std::memcmp(d.Memory, SCREENBUFFER, size), 0);
    for (uint32_t i = size; i < size + 4096; i++)
        ASSERT_EQ(d.Memory[i], 0xEE) << "written past the frame at " << i;

    HOST_TestWrite log[64];
    // Room for 64 entries is ample: the longest case, 1280x1024 banked, makes 20 writes.
    int writes = HOST_TestWriteLog(log, 64);
    // Presenting by rows is offered only where no window has to be moved.
    EXPECT_EQ(VID_PresentsInParts(), c.Linear);
    if (c.Linear) {
        ASSERT_EQ(writes, 1);
        EXPECT_EQ(log[0].Words, size / 4);
        if (c.Mode == 0x13) {
            EXPECT_EQ(log[0].Linear, 0xA0000u);
        }
        // In uneven parts, out of order, rows past the last one asked for
        // too: the same display memory, and nothing past the frame.
        HOST_TestFillDisplay(0xEE);
        uint32_t h = (uint32_t)c.Height;
        // Both row numbers are inclusive. For 200 rows the calls ask for 66 to 204, then 0, then 1
        // to 65: each real row once, and five past the end that must be clipped.
        VID_PutRows(SCREENBUFFER, h / 3, h - 1 + 5);
        VID_PutRows(SCREENBUFFER, 0, 0);
        VID_PutRows(SCREENBUFFER, 1, h / 3 - 1);
        EXPECT_EQ(std::memcmp(d.Memory, SCREENBUFFER, size), 0);
        for (uint32_t i = size; i < size + 4096; i++)
            ASSERT_EQ(d.Memory[i], 0xEE) << "written past the frame in parts at " << i;
        return;
    }
    // Fatal on a mismatch, since the loop indexes Windows by the number of writes.
    ASSERT_EQ(writes, (int)c.Windows.size());
    for (int i = 0; i < writes; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].Linear, 0xA0000u);
        EXPECT_EQ(log[i].Window, c.Windows[i]);
        // Every bank but the last is a full 64 KB, 16384 words.
        EXPECT_EQ(log[i].Words, i + 1 < writes ? 16384u : c.LastWords);
    }
}

INSTANTIATE_TEST_SUITE_P(Video, VideoPresentTest, testing::ValuesIn(PresentCases),
                         [](const testing::TestParamInfo<PresentCase> &i) { return i.param.Name; });

TEST_F(VideoTest, VersionLineAndPromptComeFirst) {
    struct {
        uint16_t Version;
        const char *Text;
    } cases[] = {{0x0200, "2.0"}, {0x0102, "1.2"}, {0x0300, "3.0"}};
    // The version's high byte is the major number and its low byte the minor one, so 0x0102 prints
    // as 1.2.
    for (const auto &c : cases) {
        HOST_TestAdapter adapter;
        adapter.Version = c.Version;
        ASSERT_EQ(Start(0x13, adapter), 1);
        EXPECT_EQ(Printed, std::string("VESA driver version ") + c.Text + " installed " + OemLine +
                               PromptLine);
        VID_Terminate();
    }
}

TEST_F(VideoTest, LowModeOtherThan13hIsRefusedAfterBothLines) {
    EXPECT_EQ(Start(0x12), 0);
    EXPECT_EQ(Printed, std::string("VESA driver version 2.0 installed ") + OemLine + PromptLine);
    EXPECT_EQ(Errors, "") << "the refusal itself prints nothing";
    EXPECT_EQ(Display().Mode, 3);
    EXPECT_EQ(SCREENBUFFER, nullptr);
}

TEST_F(VideoTest, TerminateAfterRefusedStartSetsTextModeAndReleasesNothing) {
    ASSERT_EQ(Start(0x12), 0);
    // The refused start already left text mode. Switching to mode 13h behind the device's back
    // makes the last check mean something: without it, a VID_Terminate that did nothing would
    // pass.
    HOST_Regs regs = {};
    regs.eax = 0x13;
    HOST_RealModeInt(0x10, &regs);
    ASSERT_EQ(Display().Mode, 0x13);
    VID_Terminate();
    EXPECT_EQ(Display().Mode, 3);
    EXPECT_EQ(SCREENBUFFER, nullptr);
}

TEST_F(VideoTest, TerminateReturnsToTextMode) {
    ASSERT_EQ(Start(0x105), 1);
    VID_Terminate();
    EXPECT_EQ(Display().Mode, 3);
    EXPECT_EQ(SCREENBUFFER, nullptr);
}

// Modes the adapter describes in a way that cannot be presented: refused
// after both lines, before any mode switch, with one line on stderr.
TEST_F(VideoTest, UnpresentableModesAreRefusedCleanly) {
    // A Width and Height of 0 leave a known mode its own size. A granularity must divide a 64 KB
    // bank evenly, which 0, 48 and 128 do not. 20000x20000 is 400000000 bytes, or 6103.5 banks,
    // rounded up to 6104.
    struct {
        const char *Name;
        int Mode;
        uint16_t Granularity, CanUseLfb, Width, Height;
        bool MapFails;
        const char *Error;
    } cases[] = {
        {"unknown mode", 0x1FF, 64, 1, 0, 0, false,
         "video mode 1FFh: the mode information gives a "
         "resolution of 0x0"},
        {"granularity 0", 0x101, 0, 0, 0, 0, false, "window granularity of 0 KB"},
        {"granularity 128", 0x101, 128, 0, 0, 0, false, "window granularity of 128 KB"},
        {"granularity 48", 0x101, 48, 0, 0, 0, false, "window granularity of 48 KB"},
        {"mapping fails", 0x101, 64, 1, 0, 0, true,
         "linear frame buffer at E0000000h cannot be "
         "mapped"},
        {"too many banks", 0x105, 64, 0, 20000, 20000, false, "20000x20000 needs 6104 banks"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        HOST_TestAdapter adapter;
        adapter.Granularity = c.Granularity;
        adapter.Width = c.Width;
        adapter.Height = c.Height;
        adapter.MapFails = c.MapFails;
        CANUSELFB = c.CanUseLfb;
        EXPECT_EQ(Start(c.Mode, adapter), 0);
        EXPECT_EQ(Printed,
                  std::string("VESA driver version 2.0 installed ") + OemLine + PromptLine);
        // Only the telling part of the message is compared; the newline count below makes sure
        // that it is the sole line.
        EXPECT_NE(Errors.find(c.Error), std::string::npos) << Errors;
        EXPECT_EQ(std::count(Errors.begin(), Errors.end(), '\n'), 1) << Errors;
        EXPECT_EQ(Display().Mode, 3);
        EXPECT_EQ(SCREENBUFFER, nullptr);
        VID_Terminate();
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// In a child with 256 MB of address space: a 400 MB frame buffer.
[[noreturn]] void StartWithoutMemory() {
    struct rlimit limit = {256u << 20, 256u << 20};
    // Lowering the hard limit cannot be undone by an ordinary process, which is why this needs a
    // child of its own.
    setrlimit(RLIMIT_AS, &limit);
    HOST_TestAdapter adapter;
    // CANUSELFB is 1 from SetUp, so the mode is linear and the limit on banks does not refuse this
    // size before the allocation is tried.
    adapter.Width = adapter.Height = 20000;
    HOST_TestResetAdapter(adapter);
    HOST_PushKey('a');
    uint16_t result = VID_Init(0x101);
    HOST_Display d;
    HOST_GetDisplay(&d);
    // The parent sees only the exit status and stderr, so the three conditions are folded into the
    // status.
    std::exit(result == 0 && SCREENBUFFER == nullptr && d.Mode == 3 ? 0 : 1);
}
#endif

TEST_F(VideoTest, FrameBufferThatCannotBeAllocatedIsRefusedCleanly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit does not mix with the address sanitizer";
#else
    // This style runs the test program afresh for the child, which goes through SetUp again before
    // it reaches the statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartWithoutMemory(), testing::ExitedWithCode(0),
                "video mode 101h: no memory for the 400000000-byte frame buffer");
#endif
}

TEST_F(VideoTest, ClearScreenThenDisplayShowsColourZero) {
    for (int mode : {0x13, 0x101}) {
        SCOPED_TRACE(mode);
        // Makes mode 101h banked, so the loop covers both the single copy and the moving window.
        CANUSELFB = 0;
        ASSERT_EQ(Start(mode), 1);
        std::memset(SCREENBUFFER, 0x5A, MEMORYSIZE);
        // Differs from the buffer's 0x5A: a leftover 0x77 points to a missing presentation, a
        // leftover 0x5A to a buffer that was not cleared.
        HOST_TestFillDisplay(0x77);
        VID_ClearScreen();
        VID_Display();
        HOST_Display d = Display();
        std::vector<uint8_t> zero(MEMORYSIZE, 0);
        EXPECT_EQ(std::memcmp(d.Memory, zero.data(), MEMORYSIZE), 0);
        VID_Terminate();
    }
}

TEST_F(VideoTest, SetPaletteLoadsAllDacEntries) {
    ASSERT_EQ(Start(0x13), 1);
    uint8_t palette[768];
    // DAC components have six bits, hence the mask with 63.
    for (int i = 0; i < 768; i++) palette[i] = (uint8_t)((i * 7 + i / 3) & 63);
    // A half-written entry before the call must not shift the palette.
    HOST_OutPort(0x3C8, 9);
    // Only one of entry 9's three components is written. VID_SetPalette has to set the index
    // again, or its first byte would land as the second component of that entry.
    HOST_OutPort(0x3C9, 1);
    VID_SetPalette(palette);
    EXPECT_EQ(std::memcmp(Display().Dac, palette, 768), 0);
}

// ---------------------------------------------------------------------------
// Headless capture

std::vector<uint8_t> ReadAll(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    // A missing file reads as empty, which the callers' comparisons then report.
    if (!f) return bytes;
    // An int, so that EOF stays distinct from the byte 255.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    std::fclose(f);
    return bytes;
}

// The names in `dir` that start with `prefix` and end with `suffix`, in order.
std::vector<std::string> NamesIn(const std::string &dir, const std::string &prefix,
                                 const std::string &suffix) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            // The length test below keeps prefix and suffix from overlapping and the subtraction
            // from wrapping round on short names.
            std::string n = e->d_name;
            if (n != "." && n != ".." && n.size() >= prefix.size() + suffix.size() &&
                n.rfind(prefix, 0) == 0 &&
                n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    // readdir promises no order. Frame numbers are padded with zeros, so sorting by name puts the
    // earlier frame first.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(VideoTest, HeadlessCaptureWritesOneFramePerPresentation) {
    char folder[] = "/tmp/video_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string dir = folder;
    // Set before Start and removed after the last poll, so that the tests that follow write no
    // files.
    setenv("FLY_CAPTURE", folder, 1);
#if !ENGINE_NO_IMAGE_LIBS
    setenv("FLY_PNG", folder, 1);
#endif

    ASSERT_EQ(Start(0x13), 1);
    BACKEND_Poll();
    EXPECT_TRUE(NamesIn(dir, "frame_", ".raw").empty()) << "a mode switch alone is no frame";
    uint8_t palette[768];
    for (int i = 0; i < 768; i++) palette[i] = (uint8_t)((i * 5 + 1) & 63);
    VID_SetPalette(palette);
    FillPattern(SCREENBUFFER, MEMORYSIZE);
    // One presentation and two polls give one frame; the second presentation, though the picture
    // is unchanged, gives another. Frames thus follow calls of VID_Display, not polls or changes.
    VID_Display();
    BACKEND_Poll();
    BACKEND_Poll();
    VID_Display();
    BACKEND_Poll();
    unsetenv("FLY_CAPTURE");
    unsetenv("FLY_PNG");

    // Two frames, numbered on from the frames this process presented before.
    std::vector<std::string> raws = NamesIn(dir, "frame_", ".raw");
    ASSERT_EQ(raws.size(), 2u);
    // Skips the six characters of "frame_"; atoi stops at the dot.
    int first = std::atoi(raws[0].c_str() + 6), second = std::atoi(raws[1].c_str() + 6);
    EXPECT_EQ(second, first + 1);
    std::vector<uint8_t> frame = ReadAll(dir + "/" + raws[0]);
    ASSERT_EQ(frame.size(), 64000u);
    EXPECT_EQ(std::memcmp(frame.data(), SCREENBUFFER, 64000), 0);
    EXPECT_EQ(ReadAll(dir + "/" + raws[1]), frame);
    EXPECT_EQ(ReadAll(dir + "/palette.raw"), std::vector<uint8_t>(palette, palette + 768));

#if !ENGINE_NO_IMAGE_LIBS
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // The first 11 characters are "frame_" and five digits, so the picture has the raw file's
    // number.
    ASSERT_TRUE(png_image_begin_read_from_file(
        &image, (dir + "/" + raws[0].substr(0, 11) + ".png").c_str()));
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 200u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(320 * 200 * 3);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // Each pixel's index picks three six-bit components, which must appear in the picture widened
    // to eight bits.
    for (int i = 0; i < 64000; i++)
        for (int c = 0; c < 3; c++)
            ASSERT_EQ(rgb[i * 3 + c], HOST_DacTo8(palette[SCREENBUFFER[i] * 3 + c])) << i;
#endif

    // Empty prefix and suffix match every name but the two dot entries; rmdir needs the folder
    // empty.
    for (const std::string &name : NamesIn(dir, "", "")) std::remove((dir + "/" + name).c_str());
    rmdir(folder);
}

[[noreturn]] void CaptureIntoMissingFolder() {
    setenv("FLY_CAPTURE", "/nonexistent-capture-folder", 1);
    HOST_PushKey('a');
    VID_Init(0x13);
    VID_Display();
    BACKEND_Poll();
    // Reached only if the failed capture did not end the process, and then the status 0 fails the
    // test, which expects 2.
    std::exit(0);
}

TEST_F(VideoTest, HeadlessCaptureIntoMissingFolderEndsWithOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The closing $ ties the message to the end of stderr, so no further line may follow it.
    EXPECT_EXIT(CaptureIntoMissingFolder(), testing::ExitedWithCode(2),
                "/nonexistent-capture-folder/palette.raw: No such file or directory\n$");
}

} // namespace
