// flyarnd.cpp: the flythrough. Starts the engine, builds a world of one
// terrain object from the height map, and draws frame after frame while the
// mouse turns the camera and its buttons move it, until a key is waiting.
// Then it stops the engine and prints the frame count, seconds and rate.
// Options (app/options.h) choose the data folder, the display mode, the
// start view, the pace and what the host records; without them the program
// runs with its fixed values.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/datadir.h"
#include "app/explore.h"
#include "app/flyworld.h"
#include "app/mouse.h"
#include "app/move.h"
#include "app/options.h"
#include "image/pcx.h"
#include "math/arith.h"
#include "platform/host.h"
#include "render/clipping.h"
#include "render/eng3d.h"
#include "render/mapping.h"
#include "render/roads.h"
#include "video/video.h"
#include "world/altitude.h"
#include "world/replace.h"
#include "world/world3d.h"

static const char *const TextureFile = "porsh.pcx";
static const char *const LightFile = "porsh.tab";
static const char *const MapFile = "castle.txt";

// One line on standard error, headed by the program's own name (flyarnd or
// flyarnd-headless).
static void Say(const char *what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
}

// Stops with the display back in text mode and one line on standard error.
[[noreturn]] static void Fail(const char *what) {
    ENG3D_End();
    Say(what);
    HOST_Exit(1);
}

// Refuses the command line before anything else happens, with the display
// still in text mode; --help prints the usage and ends.
static Options_t ParseOptions(int argc, char **argv) {
    Options_t options;
    std::string message;
    OPT_Result result = OPT_Parse(argc, argv, &options, &message);
    if (result == OPT_Help) {
        std::fputs(message.c_str(), stdout);
        HOST_Exit(0);
    }
    if (result == OPT_Refused) {
        Say(message.c_str());
        HOST_Exit(2);
    }
    return options;
}

// What keeps data file `path` from being read ("" when nothing does):
// looked for before the start-up prompt, so a missing file is not known
// only after the key. A FIFO is not opened here, which would take its
// writer's data.
static std::string DataFileFault(const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (access(path.c_str(), R_OK) != 0) return std::strerror(errno);
    return "";
}

// Ends the program when a data file that the flight needs cannot be read,
// with a hint where the data files come from.
static void CheckDataFiles(const Options_t &options) {
    for (const char *name : {TextureFile, LightFile, MapFile}) {
        if (name == MapFile && options.World) continue; // a world file needs no height map
        std::string path = OPT_DataFile(&options, name);
        std::string fault = DataFileFault(path);
        if (fault.empty()) continue;
        std::string where = options.DataDir ? options.DataDir : "the current folder";
        std::string hint = "; the data files are read from " + where +
                           ": name theirs with --data DIR, or fly with scripts/run.sh";
        Say((path + ": " + fault + hint).c_str());
        HOST_Exit(1);
    }
}

// The engine in the mode the options ask for. A VBE mode shows the whole
// screen (the view rectangle's default) with the focal distance grown with
// the width, 200 at 320 pixels.
static void StartEngine(const Options_t &options) {
    std::string texture = OPT_DataFile(&options, TextureFile);
    std::string light = OPT_DataFile(&options, LightFile);
    // A picture of other planes or depths still loads, as stripes: say so.
    if (const char *warning = PCX_HeaderWarning(texture.c_str()); *warning)
        Say((texture + ": warning: " + warning).c_str());
    MOUSE_Init();
    if (options.Mode == 0x13) {
        ENG3D_Start(texture.c_str(), light.c_str());
        return;
    }
    ENG3D_StartMode(options.Mode, texture.c_str(), light.c_str());
    if (ENG3D_Ready()) Focal_Distance = (uint16_t)(200 * MODEINFO.XResolution / 320);
}

// The world of one terrain object from the height map, turned half a turn
// about x so that its heights rise upward on the screen.
static void BuildTerrain(const Options_t &options, World_t *world) {
    W3D_Init(world, 1);
    std::string map = OPT_DataFile(&options, MapFile);
    if (!ALT_LoadASCII(map.c_str(), world->Object, 33, 33, 50)) {
        int error = errno;
        world->Count = 0; // the object slot was never filled
        W3D_Free(world);
        std::string what =
            map + ": " + (error ? std::strerror(error) : "cannot read the height map");
        Fail(what.c_str());
    }
    Object_t *terrain = &world->Object[0];
    terrain->Scaling = {1, 1, 1};
    terrain->Angle = {128, 0, 0};
    terrain->Position = {0, 0, 0};
}

// How long the explorer's window shows the text screen at the end, unless a
// key or its closing ends that sooner (milliseconds).
static const int ExplorerEndHold = 5000;

// The explorer with the settings of the command line, starting at `start`.
static Explorer_t ExplorerOf(const Options_t &options, const View_t &start) {
    Explorer_t explorer;
    explorer.Speed = options.Speed;
    explorer.Sensitivity = options.Sensitivity;
    explorer.InvertY = options.InvertY;
    explorer.Floor = !options.NoFloor;
    explorer.Start = start;
    return explorer;
}

// Polygons whose tile the texture set lacks are never drawn: one line says
// how many and which tiles, and the flight goes on as it would.
static void WarnMissingTiles(const Options_t &options, const World_t *world) {
    bool empty[TEX_SLOTS];
    TEX_FindEmptyTiles(empty);
    std::string texture = OPT_DataFile(&options, TextureFile);
    std::string missing = TEX_MissingTiles(world, empty, texture.c_str());
    if (missing.empty()) return;
    std::string subject = options.World ? options.World : OPT_DataFile(&options, MapFile);
    Say((subject + ": warning: " + missing).c_str());
}

// The files the flight reads, which no output may take (world/replace.h).
static void NoteInputs(const Options_t &options) {
    for (const char *name : {TextureFile, LightFile, MapFile})
        REPLACE_NoteInput(OPT_DataFile(&options, name).c_str());
    REPLACE_NoteInput(options.World);
}

// Creates the files of --record and --gif, which the host fills as the
// frames are presented; false when one cannot be created.
static bool StartRecords(const Options_t &options) {
    if (options.Record && !HOST_RecordFlight(options.Record)) return false;
    return !options.Gif || HOST_RecordGif(options.Gif);
}

// Heads the recorded flight with how to replay it: the options that give
// the same start, now that the start view is known.
static void NoteReplay(const Options_t &options, const char *argv0) {
    HOST_RecordComment(options.Explore
                           ? "a flight of flyarnd's explorer, one line \"mx my buttons\" "
                             "a frame, then the keys and the time step; replay it with"
                           : "a flight of flyarnd, one line \"mx my buttons\" a frame; "
                             "replay it with");
    HOST_RecordComment(OPT_ReplayCommand(&options, argv0).c_str());
}

int main(int argc, char **argv) {
    HOST_StartProcess(); // standard streams, signals: before anything opens a file
    short buttons = 0, mx = 0, my = 0;
    int32_t frames = 0;
    World_t THE_MAP;
    View_t THE_VIEW;
    Options_t options = ParseOptions(argc, argv);
    // Installed, the data files come from the installed folder, unless
    // --data names one or the current folder holds them.
    std::string installedData;
    if (!options.DataDir && access(TextureFile, F_OK) != 0) {
        installedData = DATADIR_Installed(TextureFile);
        if (!installedData.empty()) options.DataDir = installedData.c_str();
    }
    if (options.Fps != HOST_DisplayRate) HOST_SetFrameRate(options.Fps);
    FAST_Roads.Threads = (uint16_t)options.Threads;

    CheckDataFiles(options);
    // A world file is read and checked before the display mode changes.
    std::string refusal;
    if (options.World && !FLYWORLD_Load(options.World, &THE_MAP, refusal)) {
        Say(refusal.c_str());
        HOST_Exit(1);
    }
    NoteInputs(options);
    if (!StartRecords(options)) {
        if (options.World) W3D_Free(&THE_MAP);
        Say(HOST_RecordError());
        HOST_Exit(1);
    }
    StartEngine(options);
    // No frame is drawn without a display mode, a depth buffer and textures.
    if (!ENG3D_Ready()) {
        if (options.World) W3D_Free(&THE_MAP);
        Fail(ENG3D_Error());
    }
    if (options.World) {
        if (!options.ViewGiven) FLYWORLD_StartView(&THE_MAP, &options.View);
    } else {
        BuildTerrain(options, &THE_MAP);
    }
    WarnMissingTiles(options, &THE_MAP);
    THE_VIEW.Position = options.View.Position; // (0, -600, 0) unless --view or --world
    THE_VIEW.Angle = options.View.Angle;       // (0, 0, 0) unless --view or --world

    if (options.Record) NoteReplay(options, argc > 0 ? argv[0] : "flyarnd");

    HOST_Ticks(); // fixes the clock's zero: only the frame loop is timed
    // A person who started the explorer from a desktop reads the report
    // line in the window before it closes.
    if (options.Explore) HOST_HoldTextAtEnd(ExplorerEndHold);
    if (options.Explore) {
        Explorer_t explorer = ExplorerOf(options, THE_VIEW);
        frames = EXPLORE_Fly(&explorer, &THE_MAP, &THE_VIEW);
    }
    HOST_KeysEndFrame(!options.Explore); // any key ends the flight: a long frame too
    while (!options.Explore && !HOST_KeyWaiting()) {
        MOUSE_Get(&mx, &my, &buttons);
        MOUSE_Relative(&mx, &my);
        MOVE_Steer(&THE_VIEW, mx, my, buttons);
        W3D_Update(&THE_MAP);
        ENG3D_DisplayFrame(&THE_MAP, &THE_VIEW); // clear, draw and present
        frames = ARITH_Add(frames, 1);
    }
    float sec = (float)(HOST_Ticks() / 91.0);

    W3D_Free(&THE_MAP);
    ENG3D_End();
    // A run shorter than one clock step has no measurable rate: print 0.
    double rate = sec > 0 ? frames / (double)sec : 0.0;
    HOST_Print("%li frames in %10.3f seconds; FPS=%f\n", (long)frames, (double)sec, rate);
    return 0;
}
