// pcx.cpp: the reader of 256-colour run-length-encoded PCX images.
#include "image/pcx.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The largest picture a file may describe: 64 MiB.
static const uint32_t PCX_MAXSIZE = 64u << 20;

// Why the last load failed, for the caller's error line.
static char PcxErrorText[128];

__attribute__((format(printf, 1, 2))) static uint16_t PCX_Fail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(PcxErrorText, sizeof PcxErrorText, format, args);
    va_end(args);
    return 0;
}

// The fault of a read that stopped early: the system's reason for a read
// error, or the given text for the end of the file.
static uint16_t PCX_ReadFail(FILE *f, const char *atEnd) {
    return PCX_Fail("%s", std::ferror(f) ? std::strerror(errno) : atEnd);
}

// The file read through a 1024-byte buffer, one block at a time. Got is the
// number of bytes the last read gave; a short read means the file ended.
// Used counts the bytes taken from the file.
struct PCX_Stream {
    FILE *File;
    uint8_t Buf[1024];
    uint32_t Bptr;
    uint32_t Got;
    uint32_t Used;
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
    s->Used++;
    return true;
}

// Decodes the run-length stream into Size pixels of picture (or only walks
// it when picture is null): one stream over the whole picture, so runs go
// on across line ends and buffer loads; a byte above C0h starts a run of
// (byte - C0h) copies of the next byte, any other byte is one pixel; what is
// left of the last run is dropped. Returns the number of pixels decoded,
// less than size when the file ends first.
static uint32_t PCX_Decode(PCX_Stream *s, uint8_t *picture, uint32_t size) {
    uint8_t count = 0, byte = 0;
    uint32_t iptr = 0;
    while (iptr < size) {
        if (count > 0) {
            count--;
            if (picture) picture[iptr] = byte;
            iptr++;
        } else {
            if (!PCX_NextByte(s, &byte)) break;
            if (byte > 0xC0) {
                count = byte - 0xC0;
                if (!PCX_NextByte(s, &byte)) break;
            } else {
                if (picture) picture[iptr] = byte;
                iptr++;
            }
        }
    }
    return iptr;
}

static uint16_t PCX_Word(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

// Reads the header of the open file: the width (bytes per scan line) and
// the height (ymax - ymin + 1), refusing sizes that give no picture or one
// over 64 MiB.
static uint16_t PCX_ReadHeader(FILE *f, uint16_t *width, uint16_t *height) {
    uint8_t header[128];
    if (std::fread(header, 1, sizeof header, f) != sizeof header)
        return PCX_ReadFail(f, "ends within its 128-byte header");
    uint16_t ymin = PCX_Word(header + 6), ymax = PCX_Word(header + 10);
    *width = PCX_Word(header + 66);
    *height = (uint16_t)(ymax - ymin + 1);
    if (ymax < ymin) return PCX_Fail("header gives ymax %u below ymin %u", ymax, ymin);
    if (*width == 0) return PCX_Fail("header gives 0 bytes per scan line");
    if (*height == 0) return PCX_Fail("header gives 65536 rows (ymin 0, ymax 65535)");
    if ((uint32_t)*width * *height > PCX_MAXSIZE)
        return PCX_Fail("picture of %ux%u pixels is larger than 64 MiB", *width, *height);
    return 1;
}

static void PCX_StartStream(PCX_Stream *s, FILE *f) {
    s->File = f;
    s->Bptr = 1025;
    s->Got = 0;
    s->Used = 0;
}

// Reads the header and the picture of the open file into bitmap.
static uint16_t PCX_Read(FILE *f, bitmap_t *bitmap) {
    uint16_t width = 0, height = 0;
    if (!PCX_ReadHeader(f, &width, &height)) return 0;
    bitmap_t picture;
    BMP_Init(&picture, width, height);
    PCX_Stream stream;
    PCX_StartStream(&stream, f);
    uint32_t decoded = PCX_Decode(&stream, picture.Picture, picture.Size);
    if (decoded < picture.Size) {
        int error = errno;
        BMP_Free(&picture);
        if (std::ferror(f)) return PCX_Fail("%s", std::strerror(error));
        return PCX_Fail("picture data ends after %u of %ux%u pixels", decoded, width, height);
    }
    *bitmap = picture;
    return 1;
}

uint16_t PCX_LoadBMP(const char *filename, bitmap_t *bitmap) {
    PcxErrorText[0] = '\0';
    FILE *f = std::fopen(filename, "rb");
    if (!f) return PCX_Fail("%s", std::strerror(errno));
    uint16_t result = PCX_Read(f, bitmap);
    std::fclose(f);
    return result;
}

uint16_t PCX_LoadPAL(const char *filename, uint8_t *palette) {
    PcxErrorText[0] = '\0';
    FILE *f = std::fopen(filename, "rb");
    if (!f) return PCX_Fail("%s", std::strerror(errno));
    uint8_t raw[768];
    bool ok = std::fseek(f, -768, SEEK_END) == 0 && std::fread(raw, 1, 768, f) == 768;
    if (!ok) PCX_ReadFail(f, "is shorter than a 768-byte palette");
    std::fclose(f);
    if (!ok) return 0;
    for (int i = 0; i < 768; i++) palette[i] = raw[i] >> 2;
    return 1;
}

uint16_t PCX_CheckPalette(const char *filename) {
    PcxErrorText[0] = '\0';
    FILE *f = std::fopen(filename, "rb");
    if (!f) return PCX_Fail("%s", std::strerror(errno));
    uint16_t width = 0, height = 0;
    uint16_t ok = PCX_ReadHeader(f, &width, &height);
    if (ok) {
        PCX_Stream stream;
        PCX_StartStream(&stream, f);
        PCX_Decode(&stream, nullptr, (uint32_t)width * height);
        long end = 128 + (long)stream.Used;
        ok = std::fseek(f, 0, SEEK_END) == 0;
        long size = ok ? std::ftell(f) : -1;
        if (!ok || size < 0)
            ok = PCX_Fail("%s", std::strerror(errno));
        else if (size - end < 768)
            ok = PCX_Fail("palette cut short: %ld bytes behind the picture data, 768 needed",
                          size - end);
    }
    std::fclose(f);
    return ok;
}

const char *PCX_Error() {
    return PcxErrorText;
}

const char *PCX_HeaderWarning(const char *filename) {
    static char text[96];
    text[0] = '\0';
    uint8_t header[66] = {};
    FILE *f = std::fopen(filename, "rbe");
    if (!f) return text;
    bool whole = std::fread(header, 1, sizeof header, f) == sizeof header;
    std::fclose(f);
    int bits = header[3], planes = header[65]; // the reader takes both to be 8 and 1
    if (whole && header[0] == 0x0A && (bits != 8 || planes != 1)) // 0Ah: a PCX file
        std::snprintf(text, sizeof text,
                      "header gives %d plane%s of %d bit%s per pixel, read as one plane of 8",
                      planes, planes == 1 ? "" : "s", bits, bits == 1 ? "" : "s");
    return text;
}
