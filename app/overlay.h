// overlay.h: what the explorer draws over the world, in the frame buffer
// (so screenshots, GIFs and the page show it too): the help of its keys
// (F1), the status line (Tab or F2), the word that it is paused and, for its
// first seconds, a hint to press F1.
#pragma once

#include "app/explore.h"

// How long the hint stays, in seconds of flight.
const double OVERLAY_HintSeconds = 6;

// Draws the overlays that Explorer's state asks for over the frame of View.
void OVERLAY_Draw(const Explorer_t *Explorer, const View_t *View);

// The status line's text: rate, speed, then the view as --view takes it.
void OVERLAY_StatusText(const Explorer_t *Explorer, const View_t *View, char *Text, int Size);
