// pcx.h: the reader of 256-colour run-length-encoded PCX images.
#pragma once

#include <cstdint>

#include "image/bitmap.h"

// Decodes the picture of the PCX file filename into a new bitmap (BMP_Init;
// release it with BMP_Free). Its width is the file's bytes per scan line,
// its height ymax - ymin + 1. Returns 1, or 0 with bitmap untouched when the
// file cannot be opened, its header says ymax < ymin, a zero width or a
// picture over 64 MiB, or it ends before the picture is complete.
uint16_t PCX_LoadBMP(const char *filename, bitmap_t *bitmap);

// Reads the 256-entry palette in the last 768 bytes of the PCX file filename
// into palette, each component divided by 4 (0 to 63, as the DAC takes it).
// Returns 1, or 0 with palette untouched when the file cannot be opened or is
// shorter than 768 bytes.
uint16_t PCX_LoadPAL(const char *filename, uint8_t *palette);

// Checks that the PCX file filename holds a whole palette behind its picture
// data: at least 768 bytes after the last byte that decoding the picture
// takes. Returns 1, or 0 when it does not or the file cannot be read.
uint16_t PCX_CheckPalette(const char *filename);

// What the header of the PCX file filename says when it is not one plane
// of 8 bits per pixel, the only kind this reader decodes (a 24-bit picture
// of three planes reads as stripes): "header gives 3 planes of 8 bits per
// pixel, read as one plane of 8". Empty for one plane of 8 bits and for a
// file that is no PCX file or whose header cannot be read (the loaders say
// why). The text lasts
// until the next call.
const char *PCX_HeaderWarning(const char *filename);

// Why the last of these operations failed: the fault, without the file
// name, in one line without a newline; empty after a success.
const char *PCX_Error();
