// Image decoding and drawing: a 320 x 240 picture decoded from memory as raw, palette and
// compressed files into a screen-sized buffer, and the kept 24-bit copy drawn scaled with and
// without colour adjustments (what every repaint of a cached IMAGE control costs). Pixel images of
// scripts: a 640 x 480 screen filled with 16 x 16 tiles, a 64 x 64 sprite moved (restore, save,
// draw). The signature pad opened on a stored signature and saved into a bundle, and a press on
// the on-screen keyboard up to its highlight.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/allocator.h"
#include "forms/control.h"
#include "forms/form_builder.h"
#include "forms/signature_pad.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/image.h"
#include "graphics/pixel_images.h"
#include "interaction/dispatch.h"
#include "interaction/onscreen_keyboard.h"
#include "base/app_context.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"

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

// One 640 x 480 context with the built-in fonts for every benchmark of this program.
AppContext* Screen()
{
    static AppContext* ctx = [] {
        AppContext* c = CreateAppContext();
        c->runtime.screenWidth = 640;
        c->runtime.screenHeight = 480;
        CreateFramebuffer(c);
        InstallBuiltinFonts(c);
        SelectFont(c, 3);
        return c;
    }();
    return ctx;
}

void DrawKept(benchmark::State& state)
{
    AppContext* ctx = Screen();
    std::vector<uint16_t> px = Picture();
    std::vector<uint8_t> rgb(px.size() * 3);
    Rgb565ToRgb24(px.data(), px.size(), rgb.data());
    ColourAdjust adjust;
    if (state.range(0)) adjust.hue = 90, adjust.sat = 5, adjust.roff = 10;
    for (auto _ : state) DrawImage24(ctx, 0, 0, 480, 360, kW, kH, rgb.data(), 1, 0xF81F, adjust);
    state.SetItemsProcessed(state.iterations() * 480 * 360);
}
BENCHMARK(DrawKept)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A pixel image of `tiles` tiles of w x h in memory.
struct Tiles {
    std::vector<std::vector<char>> buffers;
    std::vector<char*> pointers;
    std::vector<int32_t> sizes;
    PixelImage view;
    Tiles(int tiles, int w, int h)
    {
        for (int k = 0; k <= tiles; k++) {
            buffers.emplace_back((size_t)PixelElementBytes(w, h), (char)(k * 17));
            sizes.push_back((int32_t)buffers.back().size());
        }
        for (auto& b : buffers) pointers.push_back(b.data());
        view = {pointers.data(), sizes.data(), (int32_t)buffers.size()};
        for (int k = 0; k <= tiles; k++) {
            const int words[6] = {w, h, 0, 0, -1, -1};
            for (int j = 0; j < 6; j++) SetPixelWord(view, k, j, words[j]);
        }
    }
};

void PutTilesScreen(benchmark::State& state)
{
    AppContext* ctx = Screen();
    Tiles tiles(8, 16, 16);
    const int rows = 30, cols = 40;
    std::vector<int32_t> map((size_t)rows * cols);
    for (size_t i = 0; i < map.size(); i++) map[i] = 1 + (int32_t)(i % 8);
    int key = state.range(0) ? 0x0000 : -1;
    for (auto _ : state) benchmark::DoNotOptimize(PutPixelTiles(ctx, tiles.view, map.data(), rows, cols, 0, 0, 0, 0, key));
    state.SetItemsProcessed(state.iterations() * rows * cols);
}
BENCHMARK(PutTilesScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void MoveSprite(benchmark::State& state)
{
    AppContext* ctx = Screen();
    Tiles sprite(1, 64, 64);
    int x = 0;
    for (auto _ : state) {
        x = (x + 7) % 560;
        benchmark::DoNotOptimize(PutPixelImage(ctx, sprite.view, x, 100, 2, 1, 1, state.range(0) ? 0 : -1, 0, 0));
    }
}
BENCHMARK(MoveSprite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A bundle in a temporary folder holding one stored signature, opened in the screen context with a
// page whose SIGNATURE control is focused.
struct SignatureBundle {
    std::string dir, path;
    std::vector<char> page;
    SignatureBundle()
    {
        char pattern[] = "/tmp/lumo_image_bench_XXXXXX";
        dir = mkdtemp(pattern);
        path = dir + "/sig.zad";
        std::string error;
        CreateEmptyBundle(path, kBundleDefaultDirectory, 54, error);
        AppContext* ctx = Screen();
        OpenBundle(ctx, path.c_str(), 200);
        std::string markup = "<SIGNATURE NAME='s' X='10' Y='10' VALUE='cust'>";
        page.assign(markup.begin(), markup.end());
        page.push_back(0);
        ResetPageControls(ctx);
        GuardedBuildPage(ctx, page.data(), nullptr, 0);
        ctx->page.focusControl = FindControl(ctx, "s");
        RegisterSignaturePad(ctx);
        // A stored signature of strokes.
        uint8_t* ink = ctx->page.signaturePad.ink;
        for (int r = 0; r < kSignatureInkHeight; r++)
            for (int b = 0; b < kSignatureRowBytes; b++) ink[r * kSignatureRowBytes + b] = (uint8_t)((r * 7 + b * 3) % 11 == 0 ? 0x3C : 0);
        SignatureSave(ctx);
    }
    ~SignatureBundle()
    {
        CloseBundle(Screen());
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
};

// Opening the pad (reading and drawing the stored signature) and saving it (both files).
void SignatureOpenAndSave(benchmark::State& state)
{
    AppContext* ctx = Screen();
    SignatureBundle bundle;
    const OverlayClass* pad = OverlayOf(ctx, kOverlaySignature);
    int64_t barriers = ctx->bundle.barriers;
    for (auto _ : state) {
        SignaturePadOpen(ctx);  // headless: the overlay stays open after painting
        if (pad && pad->paint) pad->paint(ctx);
        benchmark::DoNotOptimize(SignatureSave(ctx));
        ctx->interaction.overlayMode = 0;
        ctx->page.signaturePad.open = 0;
    }
    // The store flushes the data of both files to the disk, then switches both directory entries
    // to them under a second flush.
    state.counters["disk_flushes_per_save"] = (double)(ctx->bundle.barriers - barriers) / (double)state.iterations();
}
BENCHMARK(SignatureOpenAndSave)->Unit(benchmark::kMicrosecond);

// A press on a key of a 640 x 200 keyboard (40 keys) and its release, through the dispatch:
// the highlight, the key sent to the dispatch and the picture drawn again.
void KeyboardPressToHighlight(benchmark::State& state)
{
    AppContext* ctx = Screen();
    InstallInteraction(ctx);
    OnScreenKeyboardState& k = ctx->interaction.keyboard;
    KeyboardFree(ctx);
    k.layout.pictureW = 640, k.layout.pictureH = 200;
    k.layout.picture.assign(640 * 200, 0xC618);
    for (int i = 0; i < 40; i++) {
        KeyboardKey key;
        key.x = (i % 10) * 64, key.y = (i / 10) * 50, key.w = 60, key.h = 46;
        key.codes = {'a' + i % 26};
        k.layout.keys.push_back(key);
    }
    k.loaded = 1;
    KeyboardShow(ctx);
    int x = 39 * 64 % 640 + 30, y = KeyboardPictureY(ctx) + 3 * 50 + 20;
    for (auto _ : state) {
        DispatchPointerDown(ctx, x, y);
        benchmark::DoNotOptimize(DispatchPointerUp(ctx, x, y));
    }
    KeyboardFree(ctx);
}
BENCHMARK(KeyboardPressToHighlight)->Unit(benchmark::kMicrosecond);

}  // namespace
