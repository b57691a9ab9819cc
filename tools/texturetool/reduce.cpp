// reduce.cpp: the sheet's colours reduced to a palette of 255 entries
// behind the transparent entry 0, and the light table made from it.
#include "tools/texturetool/texture.h"

#include <cmath>
#include <cstring>
#include <libimagequant.h>
#include <unordered_map>

namespace {

const int TT_PIXELS = GEN_IMAGE_WIDTH * GEN_IMAGE_HEIGHT;

bool TT_Opaque(const uint8_t *Pixel) {
    return Pixel[3] >= 128;
}

uint32_t TT_Key(const uint8_t *Pixel) {
    return (uint32_t)Pixel[0] << 16 | (uint32_t)Pixel[1] << 8 | Pixel[2];
}

GenLab_t TT_Lab(const uint8_t *Rgb) {
    return GEN_SrgbToLab(Rgb[0] / 255.0, Rgb[1] / 255.0, Rgb[2] / 255.0);
}

// The opaque colours in order of their first texel, each with its index
// from 1 on.
std::unordered_map<uint32_t, int> TT_CountColours(const TtSheet_t *Sheet) {
    std::unordered_map<uint32_t, int> colours;
    for (int i = 0; i < TT_PIXELS; i++) {
        const uint8_t *p = Sheet->Rgba + 4 * i;
        if (TT_Opaque(p) && !colours.count(TT_Key(p))) colours[TT_Key(p)] = (int)colours.size() + 1;
    }
    return colours;
}

// At most 255 colours: each its own entry, every texel exactly as it was.
void TT_KeepColours(const TtSheet_t *Sheet, const std::unordered_map<uint32_t, int> &Colours,
                    TtTextures_t *Out) {
    for (const auto &c : Colours) {
        Out->Rgb[3 * c.second] = (uint8_t)(c.first >> 16);
        Out->Rgb[3 * c.second + 1] = (uint8_t)(c.first >> 8);
        Out->Rgb[3 * c.second + 2] = (uint8_t)c.first;
    }
    for (int i = 0; i < TT_PIXELS; i++) {
        const uint8_t *p = Sheet->Rgba + 4 * i;
        Out->Image.Pixels[i] = TT_Opaque(p) ? (uint8_t)Colours.at(TT_Key(p)) : 0;
    }
    Out->Entries = (int)Colours.size();
}

// libimagequant over the whole sheet, dithered. Transparent texels become
// one fixed transparent colour, so that they take one palette entry of the
// 256 and the opaque ones share the other 255; that entry becomes 0.
int TT_Quantize(const TtSheet_t *Sheet, TtTextures_t *Out, std::string &Error) {
    static uint8_t rgba[TT_PIXELS * 4];
    bool transparent = false;
    for (int i = 0; i < TT_PIXELS; i++) {
        const uint8_t *p = Sheet->Rgba + 4 * i;
        bool opaque = TT_Opaque(p);
        transparent = transparent || !opaque;
        for (int c = 0; c < 3; c++) rgba[4 * i + c] = opaque ? p[c] : 0;
        rgba[4 * i + 3] = opaque ? 255 : 0;
    }
    liq_attr *attr = liq_attr_create();
    liq_set_max_colors(attr, transparent ? 256 : 255);
    liq_set_speed(attr, 3);
    liq_image *image = liq_image_create_rgba(attr, rgba, GEN_IMAGE_WIDTH, GEN_IMAGE_HEIGHT, 0);
    if (transparent) liq_image_add_fixed_color(image, liq_color{0, 0, 0, 0});
    liq_result *result = nullptr;
    if (!image || liq_image_quantize(image, attr, &result) != LIQ_OK) {
        if (image) liq_image_destroy(image);
        liq_attr_destroy(attr);
        Error = "the colour quantizer failed";
        return 0;
    }
    liq_set_dithering_level(result, 1.0f);
    static uint8_t remapped[TT_PIXELS];
    liq_write_remapped_image(result, image, remapped, sizeof remapped);
    // Entry i of the quantizer's palette is entry Index[i] of ours.
    const liq_palette *palette = liq_get_palette(result);
    int index[256] = {}, entries = 0;
    for (unsigned i = 0; i < palette->count; i++) {
        const liq_color &c = palette->entries[i];
        if (c.a < 128) continue;
        index[i] = ++entries;
        Out->Rgb[3 * entries] = c.r, Out->Rgb[3 * entries + 1] = c.g,
                     Out->Rgb[3 * entries + 2] = c.b;
    }
    for (int i = 0; i < TT_PIXELS; i++)
        Out->Image.Pixels[i] = TT_Opaque(Sheet->Rgba + 4 * i) ? (uint8_t)index[remapped[i]] : 0;
    Out->Entries = entries;
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
    return 1;
}

// Mean OKLab distance of the opaque texels from their input colours.
double TT_MeanError(const TtSheet_t *Sheet, const TtTextures_t *Out) {
    double sum = 0;
    int count = 0;
    for (int i = 0; i < TT_PIXELS; i++) {
        const uint8_t *p = Sheet->Rgba + 4 * i;
        if (!TT_Opaque(p)) continue;
        double d2 = GEN_LabDistance2(TT_Lab(p), TT_Lab(Out->Rgb + 3 * Out->Image.Pixels[i]));
        sum += std::sqrt(d2);
        count++;
    }
    return count ? sum / count : 0.0;
}

} // namespace

int TT_Reduce(const TtSheet_t *Sheet, TtTextures_t *Out, std::string &Error) {
    std::memset(Out->Rgb, 0, sizeof Out->Rgb);
    std::unordered_map<uint32_t, int> colours = TT_CountColours(Sheet);
    Out->Colours = (int)colours.size();
    Out->Exact = colours.size() <= 255;
    if (Out->Exact)
        TT_KeepColours(Sheet, colours, Out);
    else if (!TT_Quantize(Sheet, Out, Error))
        return 0;
    Out->MeanError = TT_MeanError(Sheet, Out);
    return 1;
}

void TT_MakeLightTable(const TtTextures_t *Textures, GenLightTable_t *Light) {
    GenPalette_t palette;
    for (int i = 0; i < 768; i++) palette.Rgb[i] = (uint8_t)(Textures->Rgb[i] >> 2);
    GEN_MakeLightTable(&palette, Light);
}
