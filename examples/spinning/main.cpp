// A cube spinning in front of the camera until a key is pressed.
#include <cstdio>
#include <string>

#include <flyarnd/platform/host.h>
#include <flyarnd/render/eng3d.h>
#include <flyarnd/video/video.h>

int main() {
    HOST_StartProcess();
    std::string data = DATA_FOLDER; // the installed data files
    ENG3D_Start((data + "/porsh.pcx").c_str(), (data + "/porsh.tab").c_str());
    if (!ENG3D_Ready()) {
        ENG3D_End();
        std::fprintf(stderr, "spinning: %s\n", ENG3D_Error());
        return 1;
    }
    World_t world;
    W3D_Init(&world, 1);
    W3D_AddCube(&world, 0, 4);
    Object_t *cube = &world.Object[0];
    cube->Scaling = {2, 2, 2};
    View_t view = {{0, 0, -100}, {0, 0, 0}};

    long frames = 0;
    while (!HOST_KeyWaiting()) {
        // Angles are in steps of 1/256 turn; the engine wraps them.
        cube->Angle.x += 1;
        cube->Angle.y += 2;
        cube->NeedUpdate = 1;
        W3D_Update(&world);
        VID_ClearScreen();
        ENG3D_DisplayView(&world, &view);
        VID_Display();
        frames++;
    }
    HOST_ReadKey();
    W3D_Free(&world);
    ENG3D_End();
    std::printf("%ld frames\n", frames);
    return 0;
}
