// pngread.h: what the tools that read PNG pictures (texturetool's sheets
// and tiles, worldtool's height pictures) share of libpng's error handling.
#pragma once

#include <cstdio>
#include <png.h>

// libpng's errors end a read through its jump buffer; the message is kept
// here for the refusal.
struct PNGREAD_Errors_t {
    char Message[200];
};

// libpng's error callback: keeps the message, then ends the read.
inline void PNGREAD_Error(png_structp Png, png_const_charp Message) {
    PNGREAD_Errors_t *errors = (PNGREAD_Errors_t *)png_get_error_ptr(Png);
    std::snprintf(errors->Message, sizeof errors->Message, "%s", Message);
    png_longjmp(Png, 1);
}

// libpng's warning callback: a warning does not stop a read, and the tools
// say nothing of it.
inline void PNGREAD_Warning(png_structp, png_const_charp) {}

// A read struct whose errors land in *Errors; null when memory runs out.
inline png_structp PNGREAD_Create(PNGREAD_Errors_t *Errors) {
    return png_create_read_struct(PNG_LIBPNG_VER_STRING, Errors, PNGREAD_Error, PNGREAD_Warning);
}
