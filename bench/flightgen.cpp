// flightgen.cpp: writes the benchmark's flight script to standard output,
// deterministically, from a list of segments; the camera's track (through
// the flythrough's own steering) goes to standard error, one line per
// segment, for checking where the flight goes.
#include <cstdio>
#include <vector>

#include "app/move.h"

// One piece of the flight: for Frames frames the mouse moves by (Mx, My)
// mickeys each frame, and every Every-th frame holds the Buttons (2 forward,
// 1 back; Every 0 never).
struct Segment {
    const char *What;
    int Frames, Mx, My, Buttons, Every;
};

// Start: (0, -600, 0) looking along +z at the castle, level. Moving along
// the line of sight while looking down descends, backing up climbs.
static const Segment Flight[] = {
    {"horizon at the start, pan right", 30, 1, 0, 0, 0},
    {"pan back", 30, -1, 0, 0, 0},
    {"tilt down", 24, 0, -1, 0, 0},
    {"approach the castle", 200, 0, 0, 2, 10},
    {"level out before the walls", 24, 0, 1, 0, 0},
    {"turn round among the walls", 256, 1, 0, 0, 0},
    {"tilt up", 16, 0, 1, 0, 0},
    {"climb over the courtyard", 80, 0, 0, 2, 8},
    {"tilt down steeply", 56, 0, -1, 0, 0},
    {"hover over a tower", 60, 0, 0, 0, 0},
    {"look round, looking down", 128, 1, 0, 0, 0},
    {"back up and climb", 100, 0, 0, 1, 10},
    {"ease the tilt", 30, 0, 1, 0, 0},
    {"swoop down, turning", 120, 1, 0, 2, 12},
    {"climb back, turning", 120, 1, 0, 1, 12},
    {"swoop down", 120, -1, 0, 2, 12},
    {"climb back", 120, -1, 0, 1, 12},
    {"level out to the horizon", 10, 0, 1, 0, 0},
    {"horizon, slow pan round", 320, 1, 0, 0, 0},
    {"tilt down", 10, 0, -1, 0, 0},
    {"toward the hill", 300, 0, 0, 2, 10},
    {"turn along the slope", 64, -1, 0, 2, 16},
    {"close to the slope", 100, 0, 0, 2, 20},
    {"back off, turning", 200, 1, 0, 1, 10},
    {"back over the castle", 300, 0, 0, 2, 15},
    {"tilt up to the horizon", 10, 0, 1, 0, 0},
    {"final pan", 172, -1, 0, 0, 0},
};

// Height of the ground under (x, z) from the height map named by the
// argument (33 x 33 heights, 50 units apart, turned over as the flythrough
// places it), or 0 when there is none: for the clearance in the track.
static std::vector<int> Heights;

static void LoadHeights(const char *path) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return;
    int h;
    while (std::fscanf(f, "%d", &h) == 1) Heights.push_back(h);
    std::fclose(f);
}

static double Clearance(const _3D &p) {
    int x = (int)((p.x + 800) / 50 + 0.5), y = (int)((-p.z + 800) / 50 + 0.5);
    if (Heights.size() < 33 * 33 || x < 0 || x > 32 || y < 0 || y > 32) return 0;
    return -p.y - Heights[x * 33 + y];
}

int main(int argc, char **argv) {
    if (argc > 1) LoadHeights(argv[1]);
    View_t view = {{0, -600, 0}, {0, 0, 0}};
    int frames = 0;
    for (const Segment &s : Flight) {
        for (int f = 0; f < s.Frames; f++) {
            int buttons = (s.Every > 0 && f % s.Every == 0) ? s.Buttons : 0;
            std::printf("%d %d %d\n", s.Mx, s.My, buttons);
            MOVE_Turn(&view, (short)s.Mx, (short)s.My);
            if (buttons & 2) MOVE_Forward(&view, 20);
            if (buttons & 1) MOVE_Forward(&view, -20);
        }
        frames += s.Frames;
        std::fprintf(stderr,
                     "%5d %-32s pos (%7.1f %7.1f %7.1f) angle (%5.1f %5.1f) above ground %6.1f\n",
                     frames, s.What, view.Position.x, view.Position.y, view.Position.z,
                     view.Angle.x, view.Angle.y, Clearance(view.Position));
    }
    return 0;
}
