// pcx.cpp: the reader of 256-colour run-length-encoded PCX images.
#include "image/pcx.h"

#include <cstdio>
#include <cstring>

// The largest picture a file may describe: 64 MiB.
static const uint32_t PCX_MAXSIZE = 64u << 20;

// The file read through a 1024-byte buffer, one block at a time. Got is the
// number of bytes the last read gave; a short read means the file ended.
struct PCX_Stream {
    FILE *File;
    uint8_t Buf[1024];
    uint32_t Bptr;
    uint32_t Got;
};

// Takes the next byte of the encoded data into byte; false at the end of the
// file.
static bool PCX_NextByte(PCX_Stream *s, uint8_t *byte) {
    if (s->Bptr > 1023) {
        s->Got = (uint32_t)std::fread(s->Buf, 1, sizeof s->Buf, s->File);
        s->Bptr = 0;
    }
    if (s->Bptr >= s->Got) return false;
    *byte = s->Buf[s->Bptr++];
    return true;
}

// Decodes the run-length stream into Size pixels of picture: one stream over
// the whole picture, so runs go on across line ends and buffer loads; a byte
// above C0h starts a run of (byte - C0h) copies of the next byte, any other
// byte is one pixel; what is left of the last run is dropped. False when the
// file ends first.
static bool PCX_Decode(PCX_Stream *s, uint8_t *picture, uint32_t size) {
    uint8_t count = 0, byte = 0;
    uint32_t iptr = 0;
    while (iptr < size) {
        if (count > 0) {
            count--;
            picture[iptr++] = byte;
        } else {
            if (!PCX_NextByte(s, &byte)) return false;
            if (byte > 0xC0) {
                count = byte - 0xC0;
                if (!PCX_NextByte(s, &byte)) return false;
            } else {
                picture[iptr++] = byte;
            }
        }
    }
    return true;
}

static uint16_t PCX_Word(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

// Reads the header and the picture of the open file into bitmap.
static uint16_t PCX_Read(FILE *f, bitmap_t *bitmap) {
    uint8_t header[128];
    if (std::fread(header, 1, sizeof header, f) != sizeof header) return 0;
    uint16_t ymin = PCX_Word(header + 6), ymax = PCX_Word(header + 10);
    uint16_t width = PCX_Word(header + 66);
    uint16_t height = (uint16_t)(ymax - ymin + 1);
    if (ymax < ymin || width == 0 || height == 0) return 0;
    if ((uint32_t)width * height > PCX_MAXSIZE) return 0;

    bitmap_t picture;
    BMP_Init(&picture, width, height);
    PCX_Stream stream;
    stream.File = f;
    stream.Bptr = 1025;
    stream.Got = 0;
    if (!PCX_Decode(&stream, picture.Picture, picture.Size)) {
        BMP_Free(&picture);
        return 0;
    }
    *bitmap = picture;
    return 1;
}

uint16_t PCX_LoadBMP(const char *filename, bitmap_t *bitmap) {
    FILE *f = std::fopen(filename, "rb");
    if (!f) return 0;
    uint16_t result = PCX_Read(f, bitmap);
    std::fclose(f);
    return result;
}

uint16_t PCX_LoadPAL(const char *filename, uint8_t *palette) {
    FILE *f = std::fopen(filename, "rb");
    if (!f) return 0;
    uint8_t raw[768];
    bool ok = std::fseek(f, -768, SEEK_END) == 0 && std::fread(raw, 1, 768, f) == 768;
    std::fclose(f);
    if (!ok) return 0;
    for (int i = 0; i < 768; i++) palette[i] = raw[i] >> 2;
    return 1;
}
