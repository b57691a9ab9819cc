// flightgen.cpp: writes one of the benchmark's flight scripts to standard
// output, deterministically, from a list of segments; the camera's track
// (through the flythrough's own steering) goes to standard error, one line
// per segment, for checking where the flight goes.
//
//   bench/flightgen castle|large_low|large_away|demo|harbour [HEIGHTS]
//
// The flights over the large world and the example worlds start with two
// comment lines that flybench reads: "# world large" (or "demo", "harbour") and
// "# start X Y Z AX AY AZ" (the camera's position and angles); the castle
// flight starts where the flythrough does and has neither.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/move.h"
#include "bench/largemap.h"

// One piece of the flight: for Frames frames the mouse moves by (Mx, My)
// mickeys each frame, and every Every-th frame holds the Buttons (2 forward,
// 1 back; Every 0 never).
struct Segment {
    const char *What;
    int Frames, Mx, My, Buttons, Every;
};

// Start: (0, -600, 0) looking along +z at the castle, level. Moving along
// the line of sight while looking down descends, backing up climbs.
static const Segment Castle[] = {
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

// Start: low in the large world's valley at its west end (grid x 8),
// looking east along it (+x), level, 130 units over the valley floor,
// with hills rising above the camera on both sides and villages of cubes
// ahead. The flight weaves along the valley, looks at the hillsides and
// down at the villages and up at the hill tops, turns round and flies back.
static const Segment LargeLow[] = {
    {"along the valley, level", 80, 0, 0, 2, 1},
    {"swing left while flying", 24, -1, 0, 2, 1},
    {"swing back right", 48, 1, 0, 2, 1},
    {"swing back left", 24, -1, 0, 2, 1},
    {"along the valley", 60, 0, 0, 2, 1},
    {"tilt down to a village", 16, 0, -1, 0, 0},
    {"creep over the village", 40, 0, 0, 2, 4},
    {"level out", 16, 0, 1, 0, 0},
    {"look at the north hills", 40, -1, 0, 0, 0},
    {"look at the south hills", 80, 1, 0, 0, 0},
    {"look ahead again", 40, -1, 0, 0, 0},
    {"along the valley", 100, 0, 0, 2, 1},
    {"weave right", 20, 1, 0, 2, 1},
    {"weave back", 40, -1, 0, 2, 1},
    {"weave back", 20, 1, 0, 2, 1},
    {"along the valley", 60, 0, 0, 2, 1},
    {"tilt up at the hill tops", 16, 0, 1, 0, 0},
    {"slow pan round to the west", 128, 1, 0, 0, 0},
    {"tilt back level", 16, 0, -1, 0, 0},
    {"back along the valley", 160, 0, 0, 2, 1},
    {"tilt down to the valley floor", 20, 0, -1, 0, 0},
    {"look down, turning", 64, 1, 0, 0, 0},
    {"turn back", 64, -1, 0, 0, 0},
    {"level out", 20, 0, 1, 0, 0},
    {"along the valley", 140, 0, 0, 2, 1},
};
static const View_t LargeLowStart = {{-6000, -180, 25}, {0, 64, 0}};

// Start: beyond the world's south edge (world z -6425) and above every
// hill, looking south away from the world, level. Every point of the world
// then lies more than 99 degrees from the line of sight and below the eye,
// so it stays wholly behind the near plane while the view pans a little,
// looks straight up into the sky and spins there, and flies on outward.
static const Segment LargeAway[] = {
    {"looking out", 40, 0, 0, 0, 0},
    {"pan left", 6, -1, 0, 0, 0},
    {"pan right", 12, 1, 0, 0, 0},
    {"pan back", 6, -1, 0, 0, 0},
    {"fly outward", 100, 0, 0, 2, 1},
    {"tilt up into the sky", 64, 0, 1, 0, 0},
    {"spin once round, looking straight up", 256, 1, 0, 0, 0},
    {"tilt back level", 64, 0, -1, 0, 0},
    {"fly on outward", 100, 0, 0, 2, 1},
};
static const View_t LargeAwayStart = {{0, -1500, -7500}, {0, 128, 0}};

// Start: where the flythrough starts over the demo world (build/demo.w3d)
// without --view: the whole world in view, far off and above, looking
// along +z and down. The flight comes in over the village and up the road,
// climbs over the gatehouse, circles over the courtyard looking down at the
// roofs, backs off west over the moat looking at the castle, and flies down
// over the hill to the village.
static const Segment Demo[] = {
    {"the whole world from afar", 20, 0, 0, 0, 0},
    {"approach over the village", 110, 0, 0, 2, 1},
    {"level out, flying on", 16, 0, 1, 2, 1},
    {"up the road toward the gate", 20, 0, 0, 2, 1},
    {"tilt up, flying on", 12, 0, 1, 2, 1},
    {"climb over the gatehouse", 16, 0, 0, 2, 1},
    {"tilt down to the courtyard", 48, 0, -1, 0, 0},
    {"circle over the courtyard", 128, 2, 0, 0, 0},
    {"ease the tilt", 20, 0, 1, 0, 0},
    {"turn to face east", 32, 2, 0, 0, 0},
    {"back off west over the moat", 30, 0, 0, 1, 1},
    {"turn toward the village", 16, 2, 0, 0, 0},
    {"down over the hill", 45, 0, 0, 2, 1},
    {"look round over the village", 64, -2, 0, 0, 0},
};
static const View_t DemoStart = {{-25, -1445.81836f, -2666.40967f}, {240, 0, 0}};

// Start: where the flythrough starts over the harbour world (build/
// harbour.w3d) without --view. The flight comes in from the sea, low past
// the lighthouse toward the quay, turns along the houses, climbs over the
// terraces to the church, looks round over the town, and backs out over
// the bay toward the boats.
static const Segment Harbour[] = {
    {"the whole harbour from afar", 20, 0, 0, 0, 0},
    {"tilt down toward the bay", 16, 0, -1, 0, 0},
    {"dive toward the sea", 112, 0, 0, 2, 1},
    {"level out", 32, 0, 1, 0, 0},
    {"low over the sea", 60, 0, 0, 2, 1},
    {"past the lighthouse", 20, 0, 0, 2, 1},
    {"turn along the quay", 48, -1, 0, 2, 2},
    {"turn back toward the town", 96, 1, 0, 2, 3},
    {"tilt up", 10, 0, 1, 0, 0},
    {"climb over the terraces", 24, 0, 0, 2, 1},
    {"tilt down to the church", 40, 0, -1, 0, 0},
    {"look round over the town", 128, 2, 0, 0, 0},
    {"ease the tilt", 24, 0, 1, 0, 0},
    {"turn to the bay", 64, 2, 0, 0, 0},
    {"back out over the boats", 40, 0, 0, 1, 1},
    {"pan along the shore", 64, -1, 0, 0, 0},
};
static const View_t HarbourStart = {{-25, -1781.71411f, -3914.30640f}, {240, 0, 0}};

struct Flight {
    const char *Name;
    const Segment *Segments;
    size_t Count;
    View_t Start;
    const char *World; // the world the "# world" line names; nullptr: the castle's terrain
};

static const Flight Flights[] = {
    {"castle", Castle, sizeof Castle / sizeof *Castle, {{0, -600, 0}, {0, 0, 0}}, nullptr},
    {"large_low", LargeLow, sizeof LargeLow / sizeof *LargeLow, LargeLowStart, "large"},
    {"large_away", LargeAway, sizeof LargeAway / sizeof *LargeAway, LargeAwayStart, "large"},
    {"demo", Demo, sizeof Demo / sizeof *Demo, DemoStart, "demo"},
    {"harbour", Harbour, sizeof Harbour / sizeof *Harbour, HarbourStart, "harbour"},
};

// The ground's height map named by the second argument, for the clearance
// in the track: the castle's 33 x 33 or the large world's 257 x 257
// heights, 50 units apart, turned over as the flythrough places them.
static std::vector<int> Heights;

static void LoadHeights(const char *path) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return;
    int h;
    while (std::fscanf(f, "%d", &h) == 1) Heights.push_back(h);
    std::fclose(f);
}

// Height over the ground under the camera, or 0 where there is no map.
static double Clearance(const _3D &p) {
    int size = Heights.size() == 33 * 33                   ? 33
               : Heights.size() == LARGE_SIZE * LARGE_SIZE ? LARGE_SIZE
                                                           : 0;
    if (!size) return 0;
    double half = size * 50 / 2.0;
    double x = (p.x + half) / 50, y = (half - p.z) / 50;
    if (size == LARGE_SIZE) return -p.y - LARGE_Ground(Heights, x, y);
    int i = (int)(x + 0.5), j = (int)(y + 0.5);
    if (i < 0 || i > 32 || j < 0 || j > 32) return 0;
    return -p.y - Heights[i * 33 + j];
}

int main(int argc, char **argv) {
    const Flight *flight = nullptr;
    for (const Flight &f : Flights)
        if (argc > 1 && std::strcmp(argv[1], f.Name) == 0) flight = &f;
    if (!flight) {
        std::fprintf(stderr, "flightgen: usage: flightgen castle|large_low|large_away|demo|harbour [HEIGHTS]\n");
        return 2;
    }
    if (argc > 2) LoadHeights(argv[2]);
    View_t view = flight->Start;
    if (flight->World)
        std::printf("# world %s\n# start %.9g %.9g %.9g %g %g %g\n", flight->World, view.Position.x,
                    view.Position.y, view.Position.z, view.Angle.x, view.Angle.y, view.Angle.z);
    int frames = 0;
    double lowest = 1e30;
    for (size_t k = 0; k < flight->Count; k++) {
        const Segment &s = flight->Segments[k];
        for (int f = 0; f < s.Frames; f++) {
            int buttons = (s.Every > 0 && f % s.Every == 0) ? s.Buttons : 0;
            std::printf("%d %d %d\n", s.Mx, s.My, buttons);
            MOVE_Steer(&view, (short)s.Mx, (short)s.My, buttons);
            double c = Clearance(view.Position);
            if (c < lowest) lowest = c;
        }
        frames += s.Frames;
        std::fprintf(stderr,
                     "%5d %-32s pos (%7.1f %7.1f %7.1f) angle (%5.1f %5.1f) above ground %6.1f\n",
                     frames, s.What, view.Position.x, view.Position.y, view.Position.z,
                     view.Angle.x, view.Angle.y, Clearance(view.Position));
    }
    if (!Heights.empty()) std::fprintf(stderr, "lowest over the ground: %.1f\n", lowest);
    return 0;
}
