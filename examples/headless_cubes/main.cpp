// A world of cubes, drawn once with no window and written as a PNG:
//   headless_cubes DATA_FOLDER OUT.png
#include <cstdio>
#include <string>

#include <flyarnd/platform/headless/headless.h>
#include <flyarnd/platform/host.h>
#include <flyarnd/render/eng3d.h>
#include <flyarnd/video/video.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: headless_cubes DATA_FOLDER OUT.png\n");
        return 2;
    }
    HOST_StartProcess();
    std::string data = argv[1];
    ENG3D_Start((data + "/porsh.pcx").c_str(), (data + "/porsh.tab").c_str());
    if (!ENG3D_Ready()) {
        ENG3D_End();
        std::fprintf(stderr, "headless_cubes: %s\n", ENG3D_Error());
        return 1;
    }
    World_t world;
    W3D_Init(&world, 9);
    for (int i = 0; i < 9; i++) { // a 3 x 3 square of cubes, one texture each
        W3D_AddCube(&world, i, i);
        world.Object[i].Position = {(i % 3 - 1) * 30.0f, 0, (i / 3) * 30.0f};
    }
    View_t view = {{0, -50, -90}, {256 - 16, 0, 0}}; // above and behind, looking down
    W3D_Update(&world);
    VID_ClearScreen();
    ENG3D_DisplayView(&world, &view);
    VID_Display();
    HEADLESS_WritePng(argv[2]);
    W3D_Free(&world);
    ENG3D_End();
    return 0;
}
