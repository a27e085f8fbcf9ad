// Fuzz target for image files: the input is decoded as an image file into a small buffer at a few
// positions, into a buffer of the image's own size when small, and the result is drawn scaled and
// colour-adjusted. Nothing may crash, read past the input or write outside a buffer.
#include <cstdint>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/image.h"
#include "base/app_context.h"

static AppContext* Context()
{
    static AppContext* ctx = [] {
        AppContext* c = CreateAppContext();
        c->runtime.screenWidth = 48;
        c->runtime.screenHeight = 32;
        CreateFramebuffer(c);
        return c;
    }();
    return ctx;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AppContext* ctx = Context();
    static const int kPlaces[][2] = {{0, 0}, {-3, -2}, {20, 10}};
    std::vector<uint16_t> small(24 * 16);
    for (const auto& place : kPlaces) {
        ImageSource src;
        SetMemoryImageSource(&src, data, size);
        ImageHeader h;
        if (ReadImageHeader(&src, &h) != IMAGE_OK) return 0;
        int transparent = place[0] < 0, key = 0xF81F;
        DecodeImageRows(&src, &h, small.data(), 24, 16, place[0], place[1], &transparent, &key);
    }
    ImageSource src;
    SetMemoryImageSource(&src, data, size);
    ImageHeader h;
    if (ReadImageHeader(&src, &h) != IMAGE_OK || h.width == 0 || h.height == 0) return 0;
    if ((int64_t)h.width * h.height > 4096) return 0;
    std::vector<uint16_t> pixels((size_t)h.width * h.height, 0);
    int transparent = 0, key = 0;
    DecodeImageRows(&src, &h, pixels.data(), h.width, h.height, 0, 0, &transparent, &key);
    std::vector<uint8_t> rgb(pixels.size() * 3);
    Rgb565ToRgb24(pixels.data(), pixels.size(), rgb.data());
    ColourAdjust adjust;
    adjust.roff = (int8_t)data[size - 1];
    adjust.rscale = data[size / 2] % 40;
    adjust.hue = data[size / 3] * 3;
    adjust.sat = data[size / 4] % 30;
    DrawImage24(ctx, -5, -3, h.width * 2, h.height / 2 + 1, h.width, h.height, rgb.data(), transparent, key, adjust);
    DrawImage24(ctx, 30, 20, 1000000, 1000000, h.width, h.height, rgb.data(), 1, pixels[0], ColourAdjust());
    return 0;
}
