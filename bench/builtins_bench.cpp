// Core builtins on large inputs: repl$ and replace on 1 MB with 100,000 matches, split of 1 MB into
// 100,000 pieces, a dither fill of a 100,000-pixel-square rectangle, and a 100,000-iteration loop
// over mid$, len and find (bench/peers/strings.* hold the same loop for Lua and yabasic;
// bench/peer_strings.py runs them side by side).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/allocator.h"
#include "base/app_context.h"
#include "forms/ui_builtins.h"
#include "graphics/framebuffer.h"
#include "script/builtins.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace {

// 1,000,000 bytes: 100,000 times "ab", seven more letters and ';'.
std::string MegabyteText()
{
    std::string text;
    // Reserving the final size, 100,000 x 10 bytes, keeps the appends from reallocating.
    text.reserve(1000000);
    for (int k = 0; k < 100000; k++) text += "abcdefghi;";
    return text;
}

// One script environment per benchmark. The context is created by the member initializer, so it
// exists before the constructor body hands it to InitScript.
struct Bench {
    AppContext* ctx = new AppContext();
    Bench()
    {
        InitScript(ctx);
        RegisterBuiltinFamily(ctx, &UiBuiltins);
    }
    ~Bench()
    {
        // The order matters: the script shutdown and lFreeAll both work on the context, so it is
        // deleted last.
        ShutdownScript(ctx);
        lFreeAll(ctx);
        delete ctx;
    }
    void SetText(const char* name, const std::string& text)
    {
        // The text goes straight into the script variable with an explicit length, so the megabyte
        // never has to appear as a literal in the script source.
        ScriptVariable* v = FindOrCreateVariable(ctx, name, ValueString);
        AssignString(ctx, VariableValue(v), text.data(), (int32_t)text.size());
    }
    double Number(const char* name)
    {
        ScriptValue* v = FindValue(ctx, name);
        // A missing variable gives -1, so a label of -1 means that the script never created it.
        return !v ? -1 : v->type == ValueInt ? v->integer : v->real;
    }
    bool Run(benchmark::State& state, const char* script)
    {
        // A false result obliges the caller to leave its timed loop: in a range-for loop,
        // SkipWithError alone does not stop the remaining iterations.
        if (RunScript(ctx, script, RunMain) == RunCompleted) return true;
        state.SkipWithError(ctx->script.shownError);
        return false;
    }
};

void ReplOneMegabyte(benchmark::State& state)
{
    Bench b;
    b.SetText("s$", MegabyteText());
    for (auto _ : state)
        if (!b.Run(state, "r$ = repl$(s$, \"ab\", \"xyz\")\n")) break;
    // Runs after the loop and so is not timed. With every "ab" replaced the length is 1,100,000:
    // one byte more for each of 100,000 matches.
    b.Run(state, "n = len(r$)\n");
    state.SetLabel("length=" + std::to_string((long)b.Number("n")));
}

void ReplaceOneMegabyte(benchmark::State& state)
{
    Bench b;
    std::string text = MegabyteText();
    for (auto _ : state) {
        // Every round must search the same text, so s$ is put back before each call, outside the
        // measured time.
        state.PauseTiming();
        b.SetText("s$", text);
        state.ResumeTiming();
        if (!b.Run(state, "n = replace(s$, \"ab\", \"xyz\")\n")) break;
    }
    state.SetLabel("matches=" + std::to_string((long)b.Number("n")));
}

void SplitOneMegabyte(benchmark::State& state)
{
    Bench b;
    b.SetText("s$", MegabyteText());
    for (auto _ : state)
        if (!b.Run(state, "n = split(p$, s$, \";\")\n")) break;
    state.SetLabel("pieces=" + std::to_string((long)b.Number("n")));
}

void FillRectDitherHuge(benchmark::State& state)
{
    Bench b;
    // CreateFramebuffer comes after the screen size is set, as in NewBenchScreen.
    b.ctx->runtime.screenWidth = 640;
    b.ctx->runtime.screenHeight = 480;
    CreateFramebuffer(b.ctx);
    for (auto _ : state)
        if (!b.Run(state, "r = fillrect(-50000, -50000, 100000, 100000, 3)\n")) break;
    // The destructor of Bench has no step of its own for the pixel buffer, so it is freed here,
    // and the pointer is cleared because the context lives on until the function returns.
    std::free(b.ctx->graphics.framebuffer);
    b.ctx->graphics.framebuffer = nullptr;
}

// i % 40 runs through 0 to 39, so each start position comes up 2,500 times. Adding both results to
// n makes every pass count in the checksum.
const char kStringLoop[] =
    "s$ = \"the quick brown fox jumps over the lazy dog\"\n"
    "n = 0\n"
    "for i = 1 to 100000\n"
    "  t$ = mid$(s$, i % 40, 5)\n"
    "  n = n + len(t$) + find(s$, t$)\n"
    "next\n";

void StringLoop100k(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        ResetScriptPage(b.ctx);
        if (!b.Run(state, kStringLoop)) break;
    }
    state.SetLabel("checksum=" + std::to_string((long)b.Number("n")));
}

BENCHMARK(ReplOneMegabyte)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ReplaceOneMegabyte)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(SplitOneMegabyte)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(FillRectDitherHuge)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(StringLoop100k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
