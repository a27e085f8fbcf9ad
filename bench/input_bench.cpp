// One key press into a text field on a page of 200 controls at 800 x 600: the dispatch and the
// repaint of what changed (the field and its rectangle). Also a focus move with its full refresh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/control.h"
#include "forms/form_builder.h"
#include "forms/paint.h"
#include "graphics/font.h"
#include "interaction/dispatch.h"
#include "base/allocator.h"
#include "base/app_context.h"

namespace {

// 200 controls in 20 rows of 10, every fourth a text field.
std::string PageOf200()
{
    static const char* const kinds[] = {
        "<TEXT NAME='t%d' VALUE='value %d' W='70'>",
        "<CHECK NAME='c%d' LABEL='Check %d' W='70'>",
        "<LIST NAME='l%d' ITEMS='1,One,2,Two,3,Three' W='70'>",
        "<BUTTON NAME='b%d' VALUE='Press %d' W='70'>",
        "<MULTILINE NAME='m%d' VALUE='line one %d' W='70' H='14'>",
        "<RADIO NAME='r%d' VALUE='a' LABEL='Radio %d' W='70'>",
        "<DATE NAME='d%d' VALUE='20260101'>",
        "<PASSWORD NAME='p%d' VALUE='secret' W='70'>",
        "<SLIDER NAME='s%d' W='70' H='14'>",
        "<SPIN NAME='u%d' W='40' H='14'>",
    };
    const int kindCount = (int)(sizeof kinds / sizeof kinds[0]);
    std::string page;
    char tag[200];
    for (int i = 0; i < 200; i++) {
        std::snprintf(tag, sizeof tag, kinds[(i + i / 10) % kindCount], i, i);
        page += tag;
        page += (i % 10 == 9) ? "\n" : " ";
    }
    return page;
}

struct InputFixture {
    AppContext* ctx = nullptr;
    std::vector<char> buffer;

    InputFixture()
    {
        ctx = CreateAppContext();
        ctx->runtime.screenWidth = 800;
        ctx->runtime.screenHeight = 600;
        CreateFramebuffer(ctx);
        InstallBuiltinFonts(ctx);
        SelectFont(ctx, 3);
        InstallInteraction(ctx);
        std::string page = PageOf200();
        buffer.assign(page.begin(), page.end());
        buffer.push_back(0);
        ResetPageControls(ctx);
        GuardedBuildPage(ctx, buffer.data(), nullptr, 0);
        ctx->page.focusControl = FindControl(ctx, "t100");
        PaintPage(ctx);
    }
    ~InputFixture()
    {
        lFreeAll(ctx);
        std::free(ctx->graphics.framebuffer);
        ctx->graphics.framebuffer = nullptr;
        delete ctx;
    }
};

// A character typed into the middle of the field's text, then taken out again with Backspace, so
// that every iteration edits the same text. Reported per key.
void BM_KeyIntoTextField200(benchmark::State& state)
{
    InputFixture f;
    DispatchKey(f.ctx, 18, 0, 0);  // Home
    DispatchKey(f.ctx, 21, 0, 0);  // Right
    for (auto _ : state) {
        DispatchKey(f.ctx, 'x', 0, 0);
        DispatchKey(f.ctx, 14, 0, 0);
        benchmark::DoNotOptimize(f.ctx->graphics.framebuffer[0]);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["controls"] = f.ctx->page.controlCount;
    state.counters["us_per_key"] =
        benchmark::Counter((double)state.iterations() * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeyIntoTextField200)->Unit(benchmark::kMicrosecond);

// Tab to the next field and back: each move repaints the whole form.
void BM_FocusMoveWithRefresh200(benchmark::State& state)
{
    InputFixture f;
    for (auto _ : state) {
        DispatchKey(f.ctx, 24, 0, 0);
        DispatchKey(f.ctx, 23, 0, 0);
        benchmark::DoNotOptimize(f.ctx->graphics.framebuffer[0]);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FocusMoveWithRefresh200)->Unit(benchmark::kMicrosecond);

}  // namespace
