// Output files: devices and FIFOs written in place, inputs and shared
// outputs refused, two outputs committed together or not at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "world/replace.h"
#include "world/world3d.h"

namespace {

std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

mode_t Kind(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

class ReplaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/replace_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(name));
        dir = std::string(name) + "/";
    }
    void TearDown() override {
        REPLACE_ForgetInputs();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Writes `text` to `name` through REPLACE_Open; the error text or "".
    std::string Save(const std::string &name, const std::string &text) {
        Replace_t r;
        if (!REPLACE_Open((dir + name).c_str(), &r)) return r.Error;
        if (!REPLACE_Write(&r, text.data(), text.size()) || !REPLACE_Commit(&r)) return r.Error;
        return "";
    }
    std::string dir;
};

// An input, reached by its name, a symbolic link or a hard link, is never
// opened; an output of another open Replace_t neither, even by a name that
// does not exist yet. Two outputs onto one character device lose nothing.
TEST_F(ReplaceTest, RefusesInputsAndSharedOutputs) {
    Write(dir + "in.txt", "input");
    ASSERT_EQ(0, symlink("in.txt", (dir + "link.txt").c_str()));
    ASSERT_EQ(0, link((dir + "in.txt").c_str(), (dir + "hard.txt").c_str()));
    REPLACE_NoteInput((dir + "in.txt").c_str());
    EXPECT_EQ("is one of this run's inputs", Save("in.txt", "x"));
    EXPECT_EQ("is one of this run's inputs (" + dir + "in.txt)", Save("link.txt", "x"));
    EXPECT_EQ("is one of this run's inputs (" + dir + "in.txt)", Save("hard.txt", "x"));
    EXPECT_EQ("input", Read(dir + "in.txt"));
    std::string error;
    EXPECT_FALSE(REPLACE_CheckOutput((dir + "link.txt").c_str(), error));
    EXPECT_TRUE(REPLACE_CheckOutput((dir + "other.txt").c_str(), error));

    Replace_t first, second, third;
    ASSERT_TRUE(REPLACE_Open((dir + "out.gif").c_str(), &first));
    EXPECT_FALSE(REPLACE_Open((dir + "./out.gif").c_str(), &second));
    EXPECT_EQ("is one of this run's outputs already (" + dir + "out.gif)", second.Error);
    REPLACE_Abandon(&first);
    EXPECT_TRUE(REPLACE_Open((dir + "./out.gif").c_str(), &second)); // free again
    REPLACE_Abandon(&second);
    EXPECT_EQ(0u, Kind(dir + "out.gif"));

    ASSERT_TRUE(REPLACE_Open("/dev/null", &first));
    EXPECT_TRUE(REPLACE_Open("/dev/null", &third));
    EXPECT_TRUE(REPLACE_Commit(&first) && REPLACE_Commit(&third));
}

// What is no regular file is written where it is, and stays what it was:
// a FIFO with its reader, a character device. A folder and a socket are
// refused before anything is opened.
TEST_F(ReplaceTest, WritesDevicesAndFifosInPlace) {
    std::string fifo = dir + "fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    pid_t reader = fork();
    if (reader == 0) {
        std::string got = Read(fifo);
        _exit(got == "through the fifo" ? 0 : 1);
    }
    EXPECT_EQ("", Save("fifo", "through the fifo"));
    int status = -1;
    ASSERT_EQ(reader, waitpid(reader, &status, 0));
    EXPECT_EQ(0, status);
    EXPECT_EQ((mode_t)S_IFIFO, Kind(fifo));

    // A failed write into a device leaves the device.
    if (geteuid() == 0 && mknod((dir + "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        EXPECT_EQ("No space left on device", Save("full", "x"));
        EXPECT_EQ((mode_t)S_IFCHR, Kind(dir + "full"));
    }

    ASSERT_EQ(0, mkdir((dir + "folder").c_str(), 0755));
    EXPECT_EQ("Is a directory", Save("folder", "x"));
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%ssock", dir.c_str());
    ASSERT_EQ(0, bind(sock, (struct sockaddr *)&address, sizeof address));
    EXPECT_EQ("is a socket, not a file to write", Save("sock", "x"));
    close(sock);
    EXPECT_EQ((mode_t)S_IFSOCK, Kind(dir + "sock"));
}

// Two outputs take their places together: when the second cannot be
// renamed (a sticky folder where another user owns it), the first keeps
// its old content, or its absence.
TEST_F(ReplaceTest, CommitsTwoTogetherOrNeither) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(0, chmod(dir.c_str(), 01777));
    Write(dir + "old.pcx", "old image");
    Write(dir + "table.tab", "root's table");
    const uid_t nobody = 65534;
    ASSERT_EQ(0, chown((dir + "old.pcx").c_str(), nobody, nobody));
    pid_t child = fork();
    if (child == 0) {
        if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(10);
        for (const char *first : {"old.pcx", "new.pcx"}) {
            Replace_t a, b;
            if (!REPLACE_Open((dir + first).c_str(), &a) ||
                !REPLACE_Open((dir + "table.tab").c_str(), &b))
                _exit(11);
            if (!REPLACE_Write(&a, "new image", 9) || !REPLACE_Write(&b, "new table", 9)) _exit(12);
            if (REPLACE_CommitBoth(&a, &b)) _exit(13);
            if (a.Error != "Operation not permitted") _exit(14);
        }
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("old image", Read(dir + "old.pcx"));
    EXPECT_EQ(0u, Kind(dir + "new.pcx"));
    EXPECT_EQ("root's table", Read(dir + "table.tab"));
    std::string listing = "cd '" + dir + "' && test \"$(ls -A | tr '\\n' ' ')\" = 'old.pcx table.tab '";
    EXPECT_EQ(0, std::system(listing.c_str()));
}

// A failed save names the file and the cause, however long the name.
TEST_F(ReplaceTest, SaveErrorsKeepTheirCause) {
    World_t world = {0, nullptr};
    std::string deep = dir;
    for (int i = 0; i < 5; i++) deep += std::string(60, 'd') + "/";
    deep += "world.w3d";
    EXPECT_EQ(0, W3D_Save(deep.c_str(), &world));
    std::string error = W3D_Error();
    EXPECT_EQ(": cannot write the world file: No such file or directory",
              error.substr(error.size() - 56));
    EXPECT_EQ(dir.substr(0, 20), error.substr(0, 20));
    EXPECT_NE(std::string::npos, error.find("..."));

    Write(dir + "scene.txt", "cube 1\n");
    REPLACE_NoteInput((dir + "scene.txt").c_str());
    EXPECT_EQ(0, W3D_Save((dir + "scene.txt").c_str(), &world));
    EXPECT_EQ(dir + "scene.txt: cannot write the world file: is one of this run's inputs",
              std::string(W3D_Error()));
    EXPECT_EQ("cube 1\n", Read(dir + "scene.txt"));
}

} // namespace
