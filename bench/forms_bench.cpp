// Building a page of 1,000 controls of mixed kinds among 1,000 text runs: time per page and per
// control, and the page's memory.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "forms/control.h"
#include "forms/form_builder.h"
#include "base/allocator.h"
#include "graphics/font.h"
#include "base/app_context.h"
#include "runtime/runtime_init.h"

static std::string MixedPage(int controls)
{
    static const char* const kinds[] = {
        "<TEXT NAME='t%d' VALUE='value %d' MAXLENGTH='40'>",
        "<CHECK NAME='c%d' VALUE='yes' LABEL='Check %d'>",
        "<LIST NAME='l%d' VALUE='2' ITEMS='1,One,2,Two,3,Three,4,Four'>",
        "<BUTTON NAME='b%d' VALUE='Press %d' HANDLER='onclick call Pressed'>",
        "<LABEL NAME='n%d' VALUE='Label %d' W='80'>",
        "<RADIO NAME='r%d' VALUE='a'>",
        "<DATE NAME='d%d' VALUE='20260101'>",
        "<CALC NAME='k%d' VALUE='12.50' FORMAT='8.2'>",
        "<MULTILINE NAME='m%d' VALUE='line one' MAXLINES='20' H='60'>",
        "<IMAGE NAME='i%d' SRC='pic.bin' W='32' H='32' TRANSCOL='63519'>",
        "<HIDDEN NAME='h%d' VALUE='%d'>",
        "<LINK NAME='k%d' URL='!page%d.frm' VALUE='Go'>",
        "<PASSWORD NAME='p%d'>",
        "<SLIDER NAME='s%d' MIN='0' MAX='50' VALUE='25'>",
        "<LUT NAME='u%d' VALUE='Shown~%d' TABLENAME='items'>",
        "<EGRID NAME='g%d' COLNAMES='Id,Name,Qty!40,120,40' MAXROWS='20'>",
    };
    const int kindCount = (int)(sizeof kinds / sizeof kinds[0]);
    std::string page;
    char tag[200], line[300];
    for (int i = 0; i < controls; i++) {
        std::snprintf(tag, sizeof tag, kinds[i % kindCount], i, i);
        std::snprintf(line, sizeof line, "Field number %d: %s\n", i, tag);
        page += line;
    }
    return page;
}

static void BM_BuildMixedPage(benchmark::State& state)
{
    AppContext* ctx = CreateAppContext();
    InstallBuiltinFonts(ctx);
    SelectFont(ctx, 3);
    const std::string page = MixedPage(1000);
    std::vector<char> buffer(page.size() + 1);
    int controls = 0, runs = 0;
    for (auto _ : state) {
        std::memcpy(buffer.data(), page.c_str(), page.size() + 1);
        ResetPageControls(ctx);
        int result = GuardedBuildPage(ctx, buffer.data(), nullptr, 0);
        benchmark::DoNotOptimize(result);
        controls = ctx->page.controlCount;
    }
    for (TextRun* r = ctx->page.firstRun; r; r = r->next) runs++;
    size_t blocks = 0, held = 0;
    for (AllocNode* n = ctx->runtime.allocListHead; n; n = n->next) {
        blocks++;
        held += malloc_usable_size(n->block) + malloc_usable_size(n);
    }
    state.counters["controls"] = controls;
    state.counters["text_runs"] = runs;
    state.counters["page_bytes"] = (double)ctx->page.pageBytes;
    state.counters["page_bytes_held"] = (double)held;
    state.counters["blocks"] = (double)blocks;
    state.counters["time_per_control"] =
        benchmark::Counter((double)controls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ReleaseContext(ctx);
}
BENCHMARK(BM_BuildMixedPage)->Unit(benchmark::kMicrosecond);

// The scan alone: the same amount of text with no tags.
static void BM_BuildTextOnlyPage(benchmark::State& state)
{
    AppContext* ctx = CreateAppContext();
    InstallBuiltinFonts(ctx);
    SelectFont(ctx, 3);
    std::string page;
    for (int i = 0; i < 1000; i++) page += "Field number " + std::to_string(i) + ": some static page text here\n";
    std::vector<char> buffer(page.size() + 1);
    for (auto _ : state) {
        std::memcpy(buffer.data(), page.c_str(), page.size() + 1);
        ResetPageControls(ctx);
        benchmark::DoNotOptimize(GuardedBuildPage(ctx, buffer.data(), nullptr, 0));
    }
    ReleaseContext(ctx);
}
BENCHMARK(BM_BuildTextOnlyPage)->Unit(benchmark::kMicrosecond);
