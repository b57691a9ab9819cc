// eng3d.h: the engine core: start, the per-frame pipeline, stop.
#pragma once

#include <cstdint>

#include "render/plane.h"
#include "render/roads.h"
#include "render/view.h"
#include "world/world3d.h"

// Brings the engine up: angle tables, mode 13h, view rectangle, texture
// set, palette, light direction (a program that reads the mouse resets it
// first with MOUSE_Init). Always returns 1; ENG3D_Ready tells
// whether the start succeeded.
uint16_t ENG3D_Start(const char *TextureFile, const char *LightFile);

// ENG3D_Start in another display mode (a VBE mode of 100h and above, as
// VID_Init takes it); the benchmark renders larger frames with it.
uint16_t ENG3D_StartMode(int Mode, const char *TextureFile, const char *LightFile);

// 1 once ENG3D_Start has set the mode and loaded the depth buffer and the
// textures, 0 before it and after a failed start.
uint16_t ENG3D_Ready();

// After a failed start: one line naming the file and the fault, without a
// newline, for the program to print once the display is back in text mode.
// An empty string otherwise.
const char *ENG3D_Error();

// Renders World as seen from View into SCREENBUFFER; does nothing when the
// engine is not ready. Between objects and blocks of polygons it asks
// HOST_FrameGoesOn (platform/host.h) and returns at once when the frame is
// to stop (a signal, a key or a closed window during a long frame), so
// that a frame of an enormous world does not hold the program; a frame
// that is not stopped is the same.
void ENG3D_DisplayView(World_t *World, View_t *View);

// A whole frame of the flythrough: VID_ClearScreen, ENG3D_DisplayView and
// VID_Display, the same bytes in the frame buffer and on the display. Where
// the fast pipeline draws the frame in bands (FAST_Roads.Threads above 1),
// each band clears its rows before drawing them and, where the display
// takes a frame in parts (VID_PresentsInParts), presents them: no thread
// clears or copies the whole frame. Otherwise it makes those three calls.
void ENG3D_DisplayFrame(World_t *World, View_t *View);

// Releases the textures and the depth buffer and returns to text mode.
// Always returns 1.
uint16_t ENG3D_End();

// Which pipeline ENG3D_DisplayView runs is FAST_Roads.Fast (render/roads.h):
// 1 (the default) the fast one (render/fast/), 0 the straightforward one,
// which stays as the reference. Both draw the same frame to the byte. The straightforward one
// leaves every vertex's and texture point's Aligned in camera space; the fast one culls placed
// objects by their bounds first, and the Aligned of the vertices and texture points of the objects
// and blocks it finds out of view, of vertices no polygon uses and of the texture points of
// polygons it passes over by their corners' codes or their facing keep what they held before.

// Carries every object of World into camera space with the camera matrix
// of View: the straightforward path's alignment.
void ENG3D_AlignWorld(World_t *World, View_t *View);
