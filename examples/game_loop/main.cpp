// A tiny game loop: the arrow keys move a cube over a floor, Page Up and
// Page Down lift and lower it, Esc ends. It moves by time, not per frame,
// so it keeps its speed at any frame rate.
#include <cstdio>
#include <string>

#include <flyarnd/platform/host.h>
#include <flyarnd/render/eng3d.h>
#include <flyarnd/video/video.h>

// The cube's motion from the keys held now: units a second on x, y and z.
static _3D Velocity() {
    const float speed = 60;
    _3D v = {0, 0, 0};
    if (HOST_KeyHeld(HOST_KEY_LEFT)) v.x -= speed;
    if (HOST_KeyHeld(HOST_KEY_RIGHT)) v.x += speed;
    if (HOST_KeyHeld(HOST_KEY_UP)) v.z += speed;
    if (HOST_KeyHeld(HOST_KEY_DOWN)) v.z -= speed;
    if (HOST_KeyHeld(HOST_KEY_PAGEUP)) v.y -= speed; // the world's up is -y
    if (HOST_KeyHeld(HOST_KEY_PAGEDOWN)) v.y += speed;
    return v;
}

int main() {
    HOST_StartProcess();
    std::string data = DATA_FOLDER;
    ENG3D_Start((data + "/porsh.pcx").c_str(), (data + "/porsh.tab").c_str());
    if (!ENG3D_Ready()) {
        ENG3D_End();
        std::fprintf(stderr, "game_loop: %s\n", ENG3D_Error());
        return 1;
    }
    World_t world;
    W3D_Init(&world, 2);
    W3D_AddCube(&world, 0, 1); // the floor: a flat cube of grass
    world.Object[0].Scaling = {10, 0.1f, 10};
    world.Object[0].Position = {0, 11, 60};
    W3D_AddCube(&world, 1, 5); // the player
    Object_t *player = &world.Object[1];
    player->Position = {0, 0, 60};
    View_t view = {{0, -80, -60}, {256 - 24, 0, 0}};

    HOST_StepSeconds(); // the clock of the steps starts here
    for (bool playing = true; playing;) {
        HOST_KeyWaiting(); // lets the backend take its input
        for (int key; HOST_NextKey(&key);)
            if (key == 27) playing = false;
        double step = HOST_StepSeconds();
        _3D v = Velocity();
        if (v.x != 0 || v.y != 0 || v.z != 0) {
            player->Position.x += (float)(v.x * step);
            player->Position.y += (float)(v.y * step);
            player->Position.z += (float)(v.z * step);
            player->NeedUpdate = 1; // W3D_Update places only the objects marked
        }
        W3D_Update(&world);
        VID_ClearScreen();
        ENG3D_DisplayView(&world, &view);
        VID_Display();
    }
    W3D_Free(&world);
    ENG3D_End();
    return 0;
}
