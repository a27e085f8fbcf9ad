// Speed of the pixel buffer and text: DrawText of a 60-character line (time per glyph) and
// FillRect of a whole 800 x 600 screen against memset of the same buffer.
#include <benchmark/benchmark.h>

#include <cstring>

#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "bench_screen.h"

namespace {

// Times text drawing, text measuring and rectangle fills on a single context, built at the first
// call and shared by all the benchmarks here. Font 3 is selected last and so stays current for
// them. The text figures are given per glyph and the fills in bytes at two bytes per pixel, which
// lets FillRect be set directly against memset.
AppContext* Screen800x600()
{
    static AppContext* ctx = [] {
        AppContext* c = NewBenchScreen();
        SelectFont(c, 4);  // both fonts the benchmarks draw with are read in
        SelectFont(c, 3);
        SetDrawColour(c, 0);
        return c;
    }();
    return ctx;
}

// The figures per glyph use a literal 60, so a change of this text must keep its length or change
// them too.
const char* const kLine = "The quick brown fox jumps over the lazy dog, 0123456789 ABCD";  // 60 characters

// Shared body of the three registered variants, which differ only in flags.
void DrawTextLine(benchmark::State& state, int flags)
{
    AppContext* ctx = Screen800x600();
    for (auto _ : state) {
        int end = DrawText(ctx, 10, 100, kLine, flags, -1, 0);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    // Rate and invert together give seconds per glyph: 1,000,000 iterations in 1.2 s are
    // 60,000,000 glyphs, so 20 ns each.
    state.counters["ns_per_glyph"] =
        benchmark::Counter((double)state.iterations() * 60, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DrawText60(benchmark::State& state) { DrawTextLine(state, 0); }
void BM_DrawText60Bold(benchmark::State& state) { DrawTextLine(state, kTextBold); }
void BM_DrawText60Inverse(benchmark::State& state) { DrawTextLine(state, kTextInverse); }

void BM_TextWidth60(benchmark::State& state)
{
    AppContext* ctx = Screen800x600();
    for (auto _ : state) benchmark::DoNotOptimize(TextWidth(ctx, kLine, 0));
    state.counters["ns_per_glyph"] =
        benchmark::Counter((double)state.iterations() * 60, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FillRectScreen(benchmark::State& state)
{
    AppContext* ctx = Screen800x600();
    int colour = (int)state.range(0);
    for (auto _ : state) {
        FillRect(ctx, 0, 0, 800, 600, colour);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 800 * 600 * 2);
}

void BM_MemsetScreen(benchmark::State& state)
{
    AppContext* ctx = Screen800x600();
    for (auto _ : state) {
        std::memset(ctx->graphics.framebuffer, 0x5A, 800 * 600 * 2);
        // Makes the compiler treat the buffer as read, so it cannot drop a fill that the next one
        // overwrites.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 800 * 600 * 2);
}

// Leaves a border of one pixel, so the filled rows do not join up in memory: 954,408 bytes instead
// of 960,000.
void BM_FillRectInset(benchmark::State& state)
{
    AppContext* ctx = Screen800x600();
    for (auto _ : state) {
        FillRect(ctx, 1, 1, 798, 598, 0x1234);  // row by row
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 798 * 598 * 2);
}

}  // namespace

BENCHMARK(BM_DrawText60);
BENCHMARK(BM_DrawText60Bold);
BENCHMARK(BM_DrawText60Inverse);
BENCHMARK(BM_TextWidth60);
// The two bytes of 0x0000 are equal, so filling byte by byte could produce it; those of 0x1234
// differ, which needs a fill by whole pixels.
BENCHMARK(BM_FillRectScreen)->Arg(0x0000)->Arg(0x1234);
BENCHMARK(BM_FillRectInset);
BENCHMARK(BM_MemsetScreen);
