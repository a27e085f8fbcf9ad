// Image decoding and drawing: a 320 x 240 picture decoded from memory as raw, palette and
// compressed files into a screen-sized buffer, and the kept 24-bit copy drawn scaled with and
// without colour adjustments (what every repaint of a cached IMAGE control costs).
#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/image.h"
#include "base/app_context.h"

namespace {

constexpr int kW = 320, kH = 240;

std::vector<uint16_t> Picture()
{
    std::vector<uint16_t> px((size_t)kW * kH);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) px[(size_t)y * kW + x] = (uint16_t)(((x / 10) << 11) | ((y / 4) << 5) | ((x + y) / 20));
    return px;
}

void DecodeKind(benchmark::State& state)
{
    std::vector<uint16_t> px = Picture();
    if (state.range(0) == kImagePalette)
        for (uint16_t& p : px) p &= 0xC718;
    std::vector<uint8_t> file;
    EncodeImageFile((int)state.range(0), kW, kH, px.data(), 0, 0, &file);
    std::vector<uint16_t> screen(640 * 480);
    for (auto _ : state) {
        ImageSource src;
        SetMemoryImageSource(&src, file.data(), file.size());
        ImageHeader h;
        ReadImageHeader(&src, &h);
        int transparent = 0, key = 0;
        benchmark::DoNotOptimize(DecodeImageRows(&src, &h, screen.data(), 640, 480, 100, 100, &transparent, &key));
    }
    state.counters["file_bytes"] = (double)file.size();
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(DecodeKind)->Arg(kImageRaw)->Arg(kImagePalette)->Arg(kImageCompressed)->Unit(benchmark::kMicrosecond);

void DrawKept(benchmark::State& state)
{
    static AppContext* ctx = [] {
        AppContext* c = CreateAppContext();
        c->runtime.screenWidth = 640;
        c->runtime.screenHeight = 480;
        CreateFramebuffer(c);
        return c;
    }();
    std::vector<uint16_t> px = Picture();
    std::vector<uint8_t> rgb(px.size() * 3);
    Rgb565ToRgb24(px.data(), px.size(), rgb.data());
    ColourAdjust adjust;
    if (state.range(0)) adjust.hue = 90, adjust.sat = 5, adjust.roff = 10;
    for (auto _ : state) DrawImage24(ctx, 0, 0, 480, 360, kW, kH, rgb.data(), 1, 0xF81F, adjust);
    state.SetItemsProcessed(state.iterations() * 480 * 360);
}
BENCHMARK(DrawKept)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
