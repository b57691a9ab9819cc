// none.cpp: the backend of a program that shows nothing and reads no
// keyboard, such as a tool that reads a picture with the engine's readers:
// nothing is presented, and a wait for a key is answered at once with Esc.
#include "platform/host.h"

void BACKEND_Poll() {}

void BACKEND_KeyQueueEmpty() {
    HOST_PushKey(27);
}

void BACKEND_ModeChanged(int) {}

void BACKEND_Shutdown() {}

void BACKEND_NoteInputs() {}
