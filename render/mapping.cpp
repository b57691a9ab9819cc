// mapping.cpp: the perspective texture span renderer and the depth buffer.
#include "render/mapping.h"

#include "math/arith.h"
#include "render/clipping.h"
#include "render/plane.h"
#include "render/view.h"
#include "video/video.h"

void TEX_ClearZBuffer() {
    for (uint32_t i = 0; i < MEMORYSIZE; i++) zbuffer[i] = TEX_ZEMPTY;
}

// The straightforward span: every pixel divides afresh, no subdivision and
// no interpolation of u and v. Kept as the reference for faster versions.
void TEX_HLine(int x1, int x2, int y, int texture) {
    int32_t X1 = ARITH_ULow16(x1), X2 = ARITH_ULow16(x2), Y = ARITH_ULow16(y);
    const uint8_t *mapping = Textures[ARITH_ULow16(texture)].Picture;
    const uint8_t *shade = LightTable[light];
    int32_t offset = Y * (int32_t)MODEINFO.XResolution + X1;

    int32_t i = X1 - Origin.x, j = Y - Origin.y, len = X2 - X1;
    if (len == 0) return;

    // Texture numerators a, b and denominator c at the first pixel, from the
    // texture vectors: u = a / c, v = b / c.
    int32_t a =
        ARITH_Mul(ARITH_Neg(ARITH_Add(ARITH_Add(O.x, ARITH_Mul(H.x, i)), ARITH_Mul(V.x, j))), 64);
    int32_t b = ARITH_Mul(ARITH_Add(ARITH_Add(O.y, ARITH_Mul(H.y, i)), ARITH_Mul(V.y, j)), 64);
    int32_t c = ARITH_Add(ARITH_Add(O.z, ARITH_Mul(H.z, i)), ARITH_Mul(V.z, j));

    // Depth at the first pixel and its step: 1/depth is linear along the
    // row, as a point (i t/F, j t/F, t) lies on the plane when
    // 1/t = (A i/F + B j/F + C) / -D.
    double F = Focal_Distance;
    double dz_ = ((double)A / F) / -(double)D;
    double z_ = dz_ * i + (((double)B * j) / F + C) / -(double)D;
    int32_t z = ARITH_Trunc(z_ * 1048576);
    int32_t dz = ARITH_Trunc(dz_ * 1048576);

    // Steps per pixel to the right.
    int32_t Hx = ARITH_Mul(-64, H.x), Hy = ARITH_Mul(64, H.y), Hz = H.z;

    for (int32_t k = 0; k < len; k++) {
        // Depth test (something as near or nearer is already there), and no
        // texel where the ray runs parallel to the texture plane.
        if (zbuffer[offset] < z && c != 0) {
            // Texel: the tile repeats every 64 texels in both directions.
            int32_t u = ARITH_Div(a, c), v = ARITH_Div(b, c);
            uint8_t color = mapping[(v & 63) * 64 + (u & 63)];
            // Texel 0 is transparent; any other is lit and written.
            if (color != 0) {
                zbuffer[offset] = z;
                SCREENBUFFER[offset] = shade[color];
            }
        }
        // Step to the next pixel, drawn or not.
        a = ARITH_Add(a, Hx);
        b = ARITH_Add(b, Hy);
        c = ARITH_Add(c, Hz);
        z = ARITH_Add(z, dz);
        offset++;
    }
}
