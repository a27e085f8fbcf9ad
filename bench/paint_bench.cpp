// Full repaint of a page of 200 controls of every painted kind at 800 x 600, and the conversion of
// the whole pixel buffer for a 24-bit window that follows every full repaint.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/control.h"
#include "forms/form_builder.h"
#include "forms/paint.h"
#include "graphics/font.h"
#include "base/allocator.h"
#include "base/app_context.h"
#include "runtime/pixel_convert.h"
#include "runtime/presentation.h"

namespace {

// 200 controls laid out in rows over the 800 x 600 screen: 20 rows of 10.
std::string PageOf200()
{
    // The first %d makes the control names unique. snprintf gets the index twice, and formats with
    // a single %d ignore the second one.
    static const char* const kinds[] = {
        "<TEXT NAME='t%d' VALUE='value %d' W='70'>",
        "<CHECK NAME='c%d' LABEL='Check %d' W='70'>",
        "<LIST NAME='l%d' ITEMS='1,One,2,Two,3,Three' W='70'>",
        "<BUTTON NAME='b%d' VALUE='Press %d' W='70'>",
        "<LABEL NAME='n%d' VALUE='Label %d' W='70'>",
        "<RADIO NAME='r%d' VALUE='a' LABEL='Radio %d' W='70'>",
        "<DATE NAME='d%d' VALUE='01/01/2026'>",
        "<CALC NAME='k%d' VALUE='12.50' W='70'>",
        "<PASSWORD NAME='p%d' VALUE='secret' W='70'>",
        "<LINK NAME='a%d' URL='!page%d.frm' VALUE='Go there' W='70'>",
        "<SLIDER NAME='s%d' W='70' H='14'>",
        "<SPIN NAME='u%d' W='40' H='14'>",
        "<LUT NAME='z%d' VALUE='Shown~%d' W='70'>",
        "<READONLY NAME='o%d' VALUE='fixed %d' W='70'>",
        "<HR NAME='h%d' W='70' THICKNESS='3'>",
        "<POLY NAME='y%d' COORDS='0,0,30,10,60,0'>",
    };
    const int kindCount = (int)(sizeof kinds / sizeof kinds[0]);
    std::string page;
    char tag[200];
    for (int i = 0; i < 200; i++) {
        // The 16 kinds repeat in order. As 200 is 12 x 16 + 8, the first eight kinds appear 13
        // times and the others 12 times.
        std::snprintf(tag, sizeof tag, kinds[i % kindCount], i, i);
        page += tag;
        // Indexes 9, 19 and so on up to 199 end a row, which gives 20 rows, each followed by a
        // line of plain text.
        page += (i % 10 == 9) ? "\nRow text\n" : " ";
    }
    return page;
}

// Owns a context with the page already built but not yet painted. The page text is a member, so it
// outlives the context built from it.
struct PaintFixture {
    AppContext* ctx = nullptr;
    std::vector<char> buffer;

    PaintFixture()
    {
        ctx = CreateAppContext();
        ctx->runtime.screenWidth = 800;
        ctx->runtime.screenHeight = 600;
        CreateFramebuffer(ctx);
        InstallBuiltinFonts(ctx);
        SelectFont(ctx, 3);
        std::string page = PageOf200();
        buffer.assign(page.begin(), page.end());
        // The builder gets a pointer without a length, and assign copied only the characters, so
        // the terminating zero is added here.
        buffer.push_back(0);
        ResetPageControls(ctx);
        GuardedBuildPage(ctx, buffer.data(), nullptr, 0);
    }
    ~PaintFixture()
    {
        // lFreeAll needs the context, so it runs before the delete. The framebuffer is released
        // separately with free, and its pointer is cleared so that none is left dangling.
        lFreeAll(ctx);
        std::free(ctx->graphics.framebuffer);
        ctx->graphics.framebuffer = nullptr;
        delete ctx;
    }
};

// The page is built once by the fixture, so the loop times painting alone.
void BM_RepaintPage200(benchmark::State& state)
{
    PaintFixture f;
    for (auto _ : state) {
        PaintPage(f.ctx);
        benchmark::DoNotOptimize(f.ctx->graphics.framebuffer[0]);
    }
    // Shows how many controls were really built, so a page that lost some is noticed when timings
    // are compared.
    state.counters["controls"] = f.ctx->page.controlCount;
}
BENCHMARK(BM_RepaintPage200)->Unit(benchmark::kMicrosecond);

void BM_ConvertWhole24(benchmark::State& state)
{
    PaintFixture f;
    // One paint before the loop gives the conversion real page pixels to read, without adding to
    // its time.
    PaintPage(f.ctx);
    GreyTables grey{};
    // Allocated once outside the loop, so that only the conversion is timed.
    std::vector<uint8_t> out((size_t)ConversionBufferSize(FORMAT_XRGB8888, 800, 600));
    for (auto _ : state) {
        ConvertWhole(FORMAT_XRGB8888, grey, f.ctx->graphics.framebuffer, 800, 600, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ConvertWhole24)->Unit(benchmark::kMicrosecond);

// Both together: what the window shows after a full repaint.
void BM_RepaintAndConvert24(benchmark::State& state)
{
    PaintFixture f;
    GreyTables grey{};
    std::vector<uint8_t> out((size_t)ConversionBufferSize(FORMAT_XRGB8888, 800, 600));
    for (auto _ : state) {
        // Painting comes first, so the conversion reads the pixels of the same iteration.
        PaintPage(f.ctx);
        ConvertWhole(FORMAT_XRGB8888, grey, f.ctx->graphics.framebuffer, 800, 600, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RepaintAndConvert24)->Unit(benchmark::kMicrosecond);

}  // namespace
