// What the window costs: a full frame and a one-field update presented to a real X window, each
// timed to the server's completion (the server has read the pixels), with the bytes of pixels sent
// per update as a counter. Needs an X server in $DISPLAY; bench/window_figures.py starts Xvfb at
// depths 16 and 24 and sets these figures beside x11perf's ShmPutImage.
// LUMO_NO_SHM=1 in the environment measures the XPutImage fall-back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/screen_refresh.h"
#include "base/app_context.h"
#include "runtime/pixel_convert.h"
#include "runtime/presentation.h"
#include "runtime/x11_host.h"

namespace {

struct Window {
    AppContext* ctx = nullptr;
    bool ready = false;

    Window()
    {
        if (!std::getenv("DISPLAY")) return;
        ctx = CreateAppContext();
        ctx->runtime.screenWidth = 640;
        ctx->runtime.screenHeight = 480;
        if (!OpenDisplay(ctx, 0) || CreateAppWindow(ctx) != 1) return;
        // Something to show: vertical colour bands.
        for (int x = 0; x < 640; x += 16) FillRect(ctx, x, 0, 16, 480, (x * 97) & 0xFFFF);
        RefreshScreen(ctx);
        PresentMarks(ctx);
        SyncWindow(ctx);
        ready = true;
    }
};

Window& TheWindow()
{
    static Window window;
    return window;
}

// Presents the rectangle once per iteration. latency: each presentation waits for the server to
// finish it (what a user's event costs); otherwise presentations follow each other and the server
// is caught up every 32 frames, as x11perf measures its copies.
void Present(benchmark::State& state, int x, int y, int w, int h, bool latency)
{
    Window& win = TheWindow();
    if (!win.ready) {
        state.SkipWithError("no X display");
        return;
    }
    AppContext* ctx = win.ctx;
    long bytesBefore = ctx->runtime.presentation.bytesSent;
    long sendsBefore = ctx->runtime.presentation.blitCount;
    long n = 0;
    for (auto _ : state) {
        RefreshRect(ctx, x, y, w, h);
        PresentMarks(ctx);
        if (latency || (++n & 31) == 0) SyncWindow(ctx);
    }
    SyncWindow(ctx);
    double count = (double)state.iterations();
    state.counters["bytes_per_update"] = (double)(ctx->runtime.presentation.bytesSent - bytesBefore) / count;
    state.counters["sends_per_update"] = (double)(ctx->runtime.presentation.blitCount - sendsBefore) / count;
    state.counters["shm"] = WindowUsesSharedMemory(ctx);
}

void BM_FullFrame(benchmark::State& state) { Present(state, 0, 0, 640, 480, false); }
BENCHMARK(BM_FullFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_FullFrameLatency(benchmark::State& state) { Present(state, 0, 0, 640, 480, true); }
BENCHMARK(BM_FullFrameLatency)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A one-line text field of 200 x 24 pixels, each update waited for.
void BM_FieldUpdate(benchmark::State& state) { Present(state, 100, 100, 200, 24, true); }
BENCHMARK(BM_FieldUpdate)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The conversion of a whole 640 x 480 frame into 32-bit pixels alone, without a display.
void BM_ConvertFrame24(benchmark::State& state)
{
    std::vector<uint16_t> pixels(640 * 480);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint16_t)(i * 2654435761u >> 16);
    std::vector<uint32_t> out(640 * 480);
    GreyTables grey = {};
    for (auto _ : state) {
        ConvertRect(FORMAT_XRGB8888, grey, pixels.data(), 640, 0, 0, 640, 480, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ConvertFrame24)->Unit(benchmark::kMicrosecond);

}  // namespace
