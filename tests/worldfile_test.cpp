// Saving worlds to their binary file and loading them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "address_space.h"
#include "math/maths3d.h"
#include "world/altitude.h"
#include "world/world3d.h"

namespace {

// Checks the binary world format from both sides: worlds are built in memory, saved, and then
// compared as raw bytes or loaded back and compared field by field. A fixture gives each test its
// own temporary folder plus two worlds, `saved` as the source and `loaded` as the target, and
// releases them afterwards. The byte helpers patch single fields of a good file, so a refused load
// can be tied to one fault and its exact error text. Child processes feed pipes, supply the id of
// a finished process and carry the memory limit, which would otherwise stay on the test program.
typedef std::vector<unsigned char> Bytes;

// A file that cannot be opened reads as empty, so a missing file shows up as a size or content
// mismatch in the caller.
Bytes ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed when the statement ends; the bytes are in
// the file before the caller goes on. An existing file is overwritten in place, which its other
// hard links would see too.
void WriteBytes(const std::string &path, const Bytes &data) {
    std::ofstream(path, std::ios::binary).write((const char *)data.data(), data.size());
}

// The left side is taken by value, so the caller's bytes stay unchanged while the copy grows.
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Overwrites four bytes in place, lowest first, whatever the host's byte order: 257 becomes 1, 1,
// 0, 0. The shift is done unsigned so that negative values give their two's complement bytes. The
// caller must keep at + 3 inside the data.
void PutInt(Bytes &data, size_t at, int32_t v) {
    for (int i = 0; i < 4; i++) data[at + i] = (unsigned char)((uint32_t)v >> (8 * i));
}

// Builds the bit pattern from little-endian bytes and copies it into a float: 0, 0, 0x80, 0x3F
// gives 0x3F800000, which is 1.0f.
float FloatAt(const Bytes &data, size_t at) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; i++) bits |= (uint32_t)data[at + i] << (8 * i);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Stricter than comparing floats: 0 and -0 differ here, while a NaN matches the same NaN. A round
// trip has to keep the bits, not just the value.
bool SameBits(const _3D &a, const _3D &b) {
    return std::memcmp(&a, &b, sizeof(_3D)) == 0;
}

class WorldFileTest : public ::testing::Test {
  protected:
    // Has to stay void, as gtest's ASSERT macros return without a value.
    void SetUp() override {
        M3D_Init();
        std::string tmpl = testing::TempDir() + "worldfile_test_XXXXXX";
        // mkdtemp replaces the six X in the string itself, so it needs the writable buffer, and
        // `dir` can be taken from it only afterwards.
        ASSERT_NE(nullptr, mkdtemp(&tmpl[0]));
        dir = tmpl + "/";
        path = dir + "scene.w3d";
        // A null Object tells TearDown that the test built no world here.
        std::memset(&saved, 0, sizeof saved);
        // A recognisable fill instead of zeros: a refused load that writes to the world changes
        // the pattern and is caught by memcmp.
        std::memset(&loaded, 0x5A, sizeof loaded);
    }
    // `loaded` holds fill bytes rather than pointers until a load succeeds, so it may be freed
    // only when the test has set loadedOk.
    void TearDown() override {
        if (saved.Object) W3D_Free(&saved);
        if (loadedOk) W3D_Free(&loaded);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(0, std::system(cmd.c_str()));
    }
    // A world with one cube, or with a 3 x 2 terrain and a moved cube whose
    // World and Aligned coordinates are all distinct.
    void MakeCube(int texture) {
        W3D_Init(&saved, 1);
        W3D_AddCube(&saved, 0, texture);
    }
    void MakeScene() {
        W3D_Init(&saved, 2);
        std::string map = dir + "map.txt";
        // Six heights, one for each point of the 3 x 2 terrain loaded next.
        WriteBytes(map, Bytes{'5', ' ', '-', '3', ' ', '2', '\n', '7', ' ', '1', ' ', '4'});
        ASSERT_EQ(1, ALT_LoadASCII(map.c_str(), &saved.Object[0], 3, 2, 50));
        // Above 127, so a texture byte read back as signed would come out as -56 rather than 200.
        saved.Object[0].Polygon[1].Texture = 200;
        W3D_AddCube(&saved, 1, 4);
        saved.Object[1].Scaling = {1.5f, 2, 0.25f};
        // A fractional and a negative angle show that the file keeps the float itself, not the
        // whole step the rotation uses.
        saved.Object[1].Angle = {10.7f, -3, 250};
        saved.Object[1].Position = {100, -20.5f, 3e7f};
        // Fills the World coordinates from the transforms just set, so it must come after them.
        W3D_Update(&saved);
        for (int i = 0; i < 2; i++)
            for (int v = 0; v < saved.Object[i].VertexCount; v++)
                saved.Object[i].Vertex[v].Aligned = {(float)v, -0.5f * i, 1e-3f * v};
        // RoundTrip expects 1 after loading, so that value has to come from the loader and not
        // from the saved world.
        saved.Object[1].NeedUpdate = 0;
    }
    // Names hidden files as well, which is how leftover temporaries are noticed. readdir gives no
    // particular order, hence the sort before lists are compared.
    std::vector<std::string> Listing() {
        std::vector<std::string> names;
        DIR *d = opendir(dir.c_str());
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir, path;
    World_t saved, loaded;
    bool loadedOk = false;
};

TEST_F(WorldFileTest, RoundTrip) {
    MakeScene();
    ASSERT_EQ(1, W3D_Save(path.c_str(), &saved));
    ASSERT_EQ(1, W3D_Load(path.c_str(), &loaded));
    // Set straight after the load, before any later ASSERT can leave the test, so that TearDown
    // still frees the world.
    loadedOk = true;
    ASSERT_EQ(2, loaded.Count);
    for (int i = 0; i < 2; i++) {
        const Object_t &a = saved.Object[i], &b = loaded.Object[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(SameBits(a.Scaling, b.Scaling));
        EXPECT_TRUE(SameBits(a.Angle, b.Angle));
        EXPECT_TRUE(SameBits(a.Position, b.Position));
        EXPECT_EQ(1, b.NeedUpdate);
        ASSERT_EQ(a.VertexCount, b.VertexCount);
        ASSERT_EQ(a.PolygonCount, b.PolygonCount);
        // Covers Local, World and Aligned of each vertex in one comparison.
        EXPECT_EQ(0, std::memcmp(a.Vertex, b.Vertex, a.VertexCount * sizeof(Vertex_t)));
        for (int p = 0; p < a.PolygonCount; p++) {
            const Polygon_t &pa = a.Polygon[p], &pb = b.Polygon[p];
            EXPECT_EQ(pa.Texture, pb.Texture);
            ASSERT_EQ(pa.Count, pb.Count);
            EXPECT_EQ(0, std::memcmp(pa.Vertex, pb.Vertex, pa.Count * sizeof(int)));
            // P, M and N are not in the file; the loader must derive them from corners 1, 0 and 2.
            EXPECT_TRUE(SameBits(pb.P.Local, b.Vertex[pb.Vertex[1]].Local));
            EXPECT_TRUE(SameBits(pb.M.Local, b.Vertex[pb.Vertex[0]].Local));
            EXPECT_TRUE(SameBits(pb.N.Local, b.Vertex[pb.Vertex[2]].Local));
        }
    }
    EXPECT_EQ(200, loaded.Object[0].Polygon[1].Texture);
    // Saving what was loaded gives the same bytes.
    std::string again = dir + "again.w3d";
    ASSERT_EQ(1, W3D_Save(again.c_str(), &loaded));
    EXPECT_EQ(ReadBytes(path), ReadBytes(again));
}

// 4 + 44 + 36 v + 21 p bytes for one object of four-cornered polygons.
TEST_F(WorldFileTest, FileSizes) {
    MakeCube(3);
    ASSERT_EQ(1, W3D_Save(path.c_str(), &saved));
    // A cube has 8 vertices and 6 polygons: 48 + 36 * 8 + 21 * 6 = 462.
    EXPECT_EQ(462u, ReadBytes(path).size());
    // W3D_Init is also called on uninitialised worlds in these tests, so it cannot release old
    // arrays; they have to be freed before `saved` is used again.
    W3D_Free(&saved);

    W3D_Init(&saved, 1);
    std::string map = dir + "flat.txt";
    // An empty map is still expected to load; only the counts matter for the size.
    WriteBytes(map, Bytes());
    ASSERT_EQ(1, ALT_LoadASCII(map.c_str(), &saved.Object[0], 33, 33, 50));
    ASSERT_EQ(1, W3D_Save(path.c_str(), &saved));
    // 33 x 33 points are 1089 vertices and 32 x 32 = 1024 polygons: 48 + 39204 + 21504 = 60756.
    EXPECT_EQ(60756u, ReadBytes(path).size());
    W3D_Free(&saved);

    W3D_Init(&saved, 0);
    ASSERT_EQ(1, W3D_Save(path.c_str(), &saved));
    EXPECT_EQ((Bytes{0, 0, 0, 0}), ReadBytes(path));
    ASSERT_EQ(1, W3D_Load(path.c_str(), &loaded));
    loadedOk = true;
    EXPECT_EQ(0, loaded.Count);
}

// Little-endian fields, the angle before the position, the texture's low
// 8 bits as the block's last byte.
TEST_F(WorldFileTest, ByteLayout) {
    // 257 is 0x101, so its low 8 bits store texture 1.
    MakeCube(257);
    saved.Object[0].Angle = {1, 2, 3};
    saved.Object[0].Position = {4, 5, 6};
    saved.Object[0].Vertex[0].World = {7, 8, 9};
    saved.Object[0].Vertex[0].Aligned = {10, 11, 12};
    ASSERT_EQ(1, W3D_Save(path.c_str(), &saved));
    Bytes data = ReadBytes(path);
    ASSERT_EQ(462u, data.size());
    EXPECT_EQ((Bytes{1, 0, 0, 0}), Bytes(data.begin(), data.begin() + 4));
    EXPECT_EQ((Bytes{0, 0, 0x80, 0x3F}), Bytes(data.begin() + 4, data.begin() + 8)); // 1.0f
    float want[] = {1, 2, 3, 4, 5, 6};
    // Scaling takes bytes 4 to 15, the angle 16 to 27 and the position 28 to 39.
    for (int i = 0; i < 6; i++) EXPECT_EQ(want[i], FloatAt(data, 16 + 4 * i));
    EXPECT_EQ((Bytes{8, 0, 0, 0, 6, 0, 0, 0}), Bytes(data.begin() + 40, data.begin() + 48));
    // Local, World and Aligned in that order, nine floats or 36 bytes per vertex.
    float vertex0[] = {-10, -10, -10, 7, 8, 9, 10, 11, 12};
    for (int i = 0; i < 9; i++) EXPECT_EQ(vertex0[i], FloatAt(data, 48 + 4 * i));
    const size_t poly0 = 48 + 8 * 36;
    // Corner count 4, corners 0, 1, 5, 4, then the single texture byte: 4 + 16 + 1 = 21 bytes.
    EXPECT_EQ((Bytes{4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 1}),
              Bytes(data.begin() + poly0, data.begin() + poly0 + 21));

    ASSERT_EQ(1, W3D_Load(path.c_str(), &loaded));
    loadedOk = true;
    for (int p = 0; p < 6; p++) EXPECT_EQ(1, loaded.Object[0].Polygon[p].Texture);
}

// Malformed files are refused as a whole: the world passed in stays as it
// was (and the sanitizer build checks that nothing leaks).
TEST_F(WorldFileTest, RefusesMalformedFiles) {
    MakeCube(2);
    ASSERT_EQ(1, W3D_Save(path.c_str(), &saved));
    const Bytes good = ReadBytes(path);
    // Byte offsets in the one-cube file: the counts follow the 36-byte transform, the polygons
    // follow 8 vertices of 36 bytes, and `last` is the final corner index, just ahead of the
    // closing texture byte.
    const size_t vcount = 40, pcount = 44, poly0 = 48 + 8 * 36, last = good.size() - 5;
    // The bytes left are counted behind the field just read: 462 - 4 = 458 after the object count,
    // 418 after the vertex count. Nine vertices end at 48 + 324 = 372 and leave 90, too few for
    // six polygons of at least 17 bytes. Seven polygons need at least 119 of the 126 bytes there,
    // so they pass that check and fail only when polygon 6 is read.
    struct {
        const char *what;
        size_t at;
        int32_t value;
        const char *fault; // what W3D_Error says behind the file's name
    } patches[] = {
        {"negative object count", 0, -1, "object count -1 is negative"},
        {"more objects than the file holds", 0, 2, "object 1: the file ends within the transform"},
        {"huge object count", 0, 0x7FFFFFFF,
         "object count 2147483647 does not fit in the 458 bytes left"},
        {"negative vertex count", vcount, -1, "object 0: vertex count -1 is negative"},
        {"vertex count beyond the data", vcount, 9,
         "object 0: 6 polygons do not fit in the 90 bytes behind the vertices"},
        {"huge vertex count", vcount, 0x10000000,
         "object 0: vertex count 268435456 does not fit in the 418 bytes left"},
        {"negative polygon count", pcount, -1, "object 0: polygon count -1 is negative"},
        {"polygon count beyond the data", pcount, 7,
         "object 0: polygon 6: the file ends within the corner count"},
        {"huge polygon count", pcount, 0x7FFFFFFF,
         "object 0: polygon count 2147483647 does not fit in the 414 bytes left"},
        {"two corners", poly0, 2, "object 0: polygon 0: 2 corners, at least 3 needed"},
        {"no corner", poly0, 0, "object 0: polygon 0: 0 corners, at least 3 needed"},
        {"negative corner count", poly0, -5, "object 0: polygon 0: -5 corners, at least 3 needed"},
        {"corner count beyond the data", poly0, 0x40000000,
         "object 0: polygon 0: the file ends within the 1073741824 corners"},
        {"corner past the vertices", poly0 + 4, 8,
         "object 0: polygon 0: corner 0 is vertex 8, outside the object's 8 vertices"},
        {"negative corner", poly0 + 4, -1,
         "object 0: polygon 0: corner 0 is vertex -1, outside the object's 8 vertices"},
        {"last corner past the vertices", last, 8,
         "object 0: polygon 5: corner 3 is vertex 8, outside the object's 8 vertices"},
    };
    std::string bad = dir + "bad.w3d";
    World_t before;
    std::memcpy(&before, &loaded, sizeof loaded);
    for (const auto &p : patches) {
        // Each patch starts from a fresh copy, so a file carries exactly one fault.
        Bytes data = good;
        PutInt(data, p.at, p.value);
        WriteBytes(bad, data);
        EXPECT_EQ(0, W3D_Load(bad.c_str(), &loaded)) << p.what;
        EXPECT_EQ(bad + ": " + p.fault, W3D_Error()) << p.what;
        EXPECT_EQ(0, std::memcmp(&before, &loaded, sizeof loaded)) << p.what;
        EXPECT_EQ(data, ReadBytes(bad)) << p.what;
    }
    // Cuts the file at every length from 0 to 461, so each field is once the one that is
    // incomplete.
    for (size_t n = 0; n < good.size(); n++) {
        WriteBytes(bad, Bytes(good.begin(), good.begin() + n));
        EXPECT_EQ(0, W3D_Load(bad.c_str(), &loaded)) << "cut at " << n;
        std::string error = W3D_Error(); // where the cut falls decides the wording
        EXPECT_EQ(bad + ": ", error.substr(0, bad.size() + 2)) << "cut at " << n;
        // Two of the 12 characters are the colon and space, so the fault itself must run to more
        // than 10.
        EXPECT_GT(error.size(), bad.size() + 12) << "cut at " << n;
    }
    EXPECT_EQ(0, W3D_Load((dir + "missing.w3d").c_str(), &loaded));
    EXPECT_EQ(dir + "missing.w3d: No such file or directory", W3D_Error());
    EXPECT_EQ(0, W3D_Load(dir.c_str(), &loaded)); // a folder opens but cannot be read
    EXPECT_EQ(dir + ": Is a directory", W3D_Error());
    EXPECT_EQ(0, std::memcmp(&before, &loaded, sizeof loaded));

    // A file larger than its world is refused, however large, without
    // reading the rest.
    Bytes longer = good;
    longer.push_back(0xEE);
    WriteBytes(bad, longer);
    EXPECT_EQ(0, W3D_Load(bad.c_str(), &loaded));
    EXPECT_EQ(bad + ": 1 byte behind the last object", W3D_Error());
    WriteBytes(bad, Bytes{0, 0, 0, 0});
    // 3 * 2^30 = 3221225472 bytes, less the 4 of the object count, gives the number in the
    // message. The size does not fit a signed 32-bit integer.
    ASSERT_EQ(0, truncate(bad.c_str(), 3LL << 30)); // sparse: 3 GB of zeros
    EXPECT_EQ(0, W3D_Load(bad.c_str(), &loaded));
    EXPECT_EQ(bad + ": 3221225468 bytes behind the last object", W3D_Error());
    // The device reads as an empty world followed by endless zeros and has no size to report, so
    // the loader must stop at the first surplus byte and name no number.
    EXPECT_EQ(0, W3D_Load("/dev/zero", &loaded));
    EXPECT_EQ("/dev/zero: more bytes behind the last object", std::string(W3D_Error()));
    EXPECT_EQ(0, std::memcmp(&before, &loaded, sizeof loaded));
}

// A text file given as a world is named as one; so is nothing else. Which
// starts look like a world file: a saved one and the empty world do, text,
// a cut or a bent first object do not.
TEST_F(WorldFileTest, TellsTextAndWorldFilesApart) {
    MakeCube(2);
    ASSERT_EQ(1, W3D_Save(path.c_str(), &saved));
    const Bytes good = ReadBytes(path);
    std::string text = dir + "scene.txt";
    // Covers both line endings, text with no line end, and a tab and UTF-8 bytes above 0x7F, which
    // still count as text.
    for (const char *t : {"cube 1\n", "terrain castle.txt points 33 33 spacing 50\r\n", "1 2 3",
                          "caf\xC3\xA9\tau lait\n"}) {
        WriteBytes(text, Bytes(t, t + std::strlen(t)));
        EXPECT_EQ(0, W3D_Load(text.c_str(), &loaded)) << t;
        EXPECT_EQ(text + ": a text file, not a world file (worldtool build makes one from a scene)",
                  W3D_Error())
            << t;
    }
    // Pictures are named as what they are.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    // A 128-byte header and the 769 bytes of a 256-colour palette, one marker and 256 * 3.
    Bytes pcx(128 + 769, 0);
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
    for (const auto &[picture, kind] : {std::pair{png, "a PNG picture"}, {pcx, "a PCX image"}}) {
        WriteBytes(text, picture);
        EXPECT_EQ(0, W3D_Load(text.c_str(), &loaded)) << kind;
        EXPECT_EQ(text + ": " + kind + ", not a world file", W3D_Error());
    }
    Bytes nan = good, inf = good, negative = good;
    // Offset 4 is the scaling's x, 28 the position's x and 44 the polygon count; the two patterns
    // are a quiet NaN and positive infinity.
    PutInt(nan, 4, 0x7FC00000);
    PutInt(inf, 28, 0x7F800000);
    PutInt(negative, 44, -1);
    const std::string scene = "cube 1\n";
    // `head` is the start of a file and `size` its full length, so the two can disagree. The cut
    // case claims 437 bytes, one less than 48 + 288 + 6 * 17, the least six polygons of three
    // corners could take.
    struct {
        const char *what;
        Bytes head;
        uint64_t size;
        bool world;
    } cases[] = {
        {"a saved world", good, good.size(), true},
        {"its first 52 bytes", Bytes(good.begin(), good.begin() + 52), good.size(), true},
        {"the empty world", Bytes(4, 0), 4, true},
        {"the empty world and more", Bytes(4, 0), 5, false},
        {"a world cut within its polygons", good, 48 + 8 * 36 + 6 * 17 - 1, false},
        {"a scaling that is no number", nan, nan.size(), false},
        {"an infinite position", inf, inf.size(), false},
        {"a negative polygon count", negative, negative.size(), false},
        {"a scene", Bytes(scene.begin(), scene.end()), scene.size(), false},
        {"three bytes", Bytes(3, 0), 3, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.world, W3D_LooksLikeWorld(c.head.data(), c.head.size(), c.size) == 1) << c.what;
}

// Bytes through a pipe, written by a child process as the loader reads.
std::string PipeOf(const Bytes &data) {
    int fds[2];
    EXPECT_EQ(0, pipe(fds));
    // A child does the writing because a pipe holds a limited amount: a single process would block
    // on a large write before the loader could read.
    if (fork() == 0) {
        // With its own copy of the read end open, the child could wait forever on a full pipe
        // after the loader gave up.
        close(fds[0]);
        size_t done = 0;
        while (done < data.size()) {
            // A write may take only part of the data, so the loop goes on from where it stopped.
            ssize_t n = write(fds[1], data.data() + done, data.size() - done);
            if (n <= 0) break;
            done += (size_t)n;
        }
        _exit(0);
    }
    // The loader sees the end of the data only once no write end is open, this process's included.
    close(fds[1]);
    return "/dev/fd/" + std::to_string(fds[0]);
}

// Takes the descriptor number behind the 8 characters of "/dev/fd/". The read end is closed before
// the wait: a child still writing to a full pipe then fails and exits, where the other order could
// hang.
void EndPipe(const std::string &path) {
    close(std::stoi(path.substr(8)));
    wait(nullptr);
}

// A pipe has no size to check the counts against: its arrays grow with the
// data that arrives, and its faults are those of a file.
TEST_F(WorldFileTest, LoadsFromAPipe) {
    MakeScene();
    ASSERT_EQ(1, W3D_Save(path.c_str(), &saved));
    const Bytes good = ReadBytes(path);
    std::string pipe = PipeOf(good);
    ASSERT_EQ(1, W3D_Load(pipe.c_str(), &loaded));
    EndPipe(pipe);
    loadedOk = true;
    std::string again = dir + "again.w3d";
    ASSERT_EQ(1, W3D_Save(again.c_str(), &loaded));
    EXPECT_EQ(good, ReadBytes(again));

    // Each of these loads must be refused, so this world is never freed.
    World_t other;
    struct {
        const char *what;
        Bytes data;
        std::string fault;
    } cases[] = {
        {"a huge object count", Bytes{0xFF, 0xFF, 0xFF, 0x7F}, "object 0: the file ends within the transform"},
        {"a huge vertex count, ten vertices",
         Bytes(good.begin(), good.begin() + 40) + Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0} +
             Bytes(360, 0),
         "object 0: the file ends within vertex 10"},
        {"bytes behind", good + Bytes{1}, "more bytes behind the last object"},
        {"cut short", Bytes(good.begin(), good.end() - 3), "object 1: polygon 5: the file ends within the 4 corners"},
    };
    for (const auto &c : cases) {
        std::memset(&other, 0x5A, sizeof other);
        pipe = PipeOf(c.data);
        EXPECT_EQ(0, W3D_Load(pipe.c_str(), &other)) << c.what;
        EndPipe(pipe);
        EXPECT_EQ(pipe + ": " + c.fault, W3D_Error()) << c.what;
    }
}

// A save goes through a temporary file: success replaces the old file and
// leaves nothing else; failure keeps the old file and leaves nothing else.
TEST_F(WorldFileTest, SaveIsAtomic) {
    MakeCube(2);
    WriteBytes(path, Bytes{'o', 'l', 'd'});
    ASSERT_EQ(1, W3D_Save(path.c_str(), &saved));
    EXPECT_EQ(462u, ReadBytes(path).size());
    EXPECT_EQ(std::vector<std::string>{"scene.w3d"}, Listing());

    // The write fails part-way: the file size limit stops it at 100 bytes.
    WriteBytes(path, Bytes{'o', 'l', 'd'});
    // By default SIGXFSZ ends the process; ignored, it lets the write return an error that
    // W3D_Save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit drops, so the old value can be restored without privileges.
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and checked after the limit is lifted, since a failing check prints and
    // that output could hit the limit too.
    uint16_t result = W3D_Save(path.c_str(), &saved);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(0, result);
    EXPECT_EQ((Bytes{'o', 'l', 'd'}), ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"scene.w3d"}, Listing());

    // The target is a folder: the rename fails.
    std::string folder = dir + "folder.w3d";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    WriteBytes(folder + "/inside", Bytes{1});
    EXPECT_EQ(0, W3D_Save(folder.c_str(), &saved));
    EXPECT_EQ((Bytes{1}), ReadBytes(folder + "/inside"));
    EXPECT_EQ((std::vector<std::string>{"folder.w3d", "scene.w3d"}), Listing());

    // The parent folder does not exist; the save must fail without creating it, as the listing
    // shows.
    EXPECT_EQ(0, W3D_Save((dir + "no/such/folder.w3d").c_str(), &saved));
    EXPECT_EQ((std::vector<std::string>{"folder.w3d", "scene.w3d"}), Listing());
}

// A save follows symbolic links and keeps the mode, owner and group of
// the file it replaces; other hard links of that file keep its old bytes;
// temporaries of saves that were killed are removed by the next save.
TEST_F(WorldFileTest, SaveKeepsWhatTheFileIs) {
    MakeCube(2);
    const Bytes old{'o', 'l', 'd'};
    // Permission bits including setuid, setgid and sticky, or -1 when the file cannot be examined.
    auto mode = [](const std::string &p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
    };
    // lstat looks at the link itself, where stat would follow it to the target.
    auto isLink = [](const std::string &p) {
        struct stat st;
        return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    };
    std::string real = dir + "real.w3d";
    WriteBytes(real, old);
    ASSERT_EQ(0, chmod(real.c_str(), 0600));
    ASSERT_EQ(0, mkdir((dir + "sub").c_str(), 0755));
    // A relative target is resolved from the link's own folder, so this one leads from sub back to
    // real.w3d, and chain.w3d reaches it through two links.
    ASSERT_EQ(0, symlink("../real.w3d", (dir + "sub/link.w3d").c_str()));
    ASSERT_EQ(0, symlink("sub/link.w3d", (dir + "chain.w3d").c_str()));
    ASSERT_EQ(1, W3D_Save((dir + "chain.w3d").c_str(), &saved));
    EXPECT_TRUE(isLink(dir + "chain.w3d") && isLink(dir + "sub/link.w3d"));
    EXPECT_EQ(462u, ReadBytes(real).size());
    EXPECT_EQ(0600, mode(real));

    // The link's target does not exist yet: the save must create new.w3d and leave the link a
    // link.
    ASSERT_EQ(0, symlink("new.w3d", (dir + "dangling.w3d").c_str()));
    ASSERT_EQ(1, W3D_Save((dir + "dangling.w3d").c_str(), &saved));
    EXPECT_TRUE(isLink(dir + "dangling.w3d"));
    EXPECT_EQ(462u, ReadBytes(dir + "new.w3d").size());

    if (geteuid() == 0) { // only root can give a file away
        ASSERT_EQ(0, chown(real.c_str(), 1234, 5678));
        ASSERT_EQ(1, W3D_Save(real.c_str(), &saved));
        struct stat st;
        ASSERT_EQ(0, stat(real.c_str(), &st));
        EXPECT_EQ(1234u, st.st_uid);
        EXPECT_EQ(5678u, st.st_gid);
        EXPECT_EQ(0600, mode(real));
    }

    std::string first = dir + "first.w3d", second = dir + "second.w3d";
    WriteBytes(first, old);
    // Both names share one file until the save puts a new file under the first name; writing in
    // place would change the second as well.
    ASSERT_EQ(0, link(first.c_str(), second.c_str()));
    ASSERT_EQ(1, W3D_Save(first.c_str(), &saved));
    EXPECT_EQ(462u, ReadBytes(first).size());
    EXPECT_EQ(old, ReadBytes(second));

    // Gives a process id that is no longer running. The wait matters, because an ended child keeps
    // its id until it is reaped.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_EQ(gone, waitpid(gone, nullptr, 0));
    std::string stale = ".w3dsave." + std::to_string((long)gone) + ".0";
    WriteBytes(dir + stale, old);
    WriteBytes(dir + ".w3dsave.1.0", old); // process 1 runs: not ours to remove
    ASSERT_EQ(1, W3D_Save(path.c_str(), &saved));
    // The temporary of the ended process is gone, while that of process 1 remains.
    EXPECT_EQ((std::vector<std::string>{".w3dsave.1.0", "chain.w3d", "dangling.w3d", "first.w3d",
                                        "new.w3d", "real.w3d", "scene.w3d", "second.w3d", "sub"}),
              Listing());
}

#if !defined(__SANITIZE_ADDRESS__) // the sanitizer's shadow memory needs no limit of ours
// Under a memory limit neither saving nor loading a large world may end
// the program: a save needs no memory that grows with the world, and a load
// whose arrays cannot be had is refused.
TEST_F(WorldFileTest, LargeWorldUnderAMemoryLimit) {
    const int vertices = 2000000; // 72 MB of vertices, a file of the same size
    // The limit is set in a child so that it does not bind later tests. The child leaves through
    // _exit, which skips the fixture's TearDown and keeps the folder for the parent.
    pid_t child = fork();
    if (child == 0) {
        World_t world;
        W3D_Init(&world, 1);
        W3D_InitObject(&world.Object[0], vertices, 0);
        std::memset(world.Object[0].Vertex, 0, vertices * sizeof(Vertex_t));
        world.Object[0].Scaling = world.Object[0].Angle = world.Object[0].Position = {0, 0, 0};
        // Set once the world exists, with 32 MB to spare: too little for a save that copies the 72
        // MB of vertices, or for a load that needs them a second time.
        rlimit limit = {TEST_AddressSpace() + (32u << 20), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        if (W3D_Save(path.c_str(), &world) != 1) _exit(1);
        World_t again;
        if (W3D_Load(path.c_str(), &again) != 0) _exit(2);
        if (std::string(W3D_Error()) != path + ": object 0: not enough memory") _exit(3);
        _exit(0);
    }
    // The exit code names the step that failed: 1 the save, 2 a load that was not refused, 3 the
    // wrong message.
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(4 + 44 + 36u * vertices, ReadBytes(path).size());
}
#endif

} // namespace
