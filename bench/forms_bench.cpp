// Building a page of 1,000 controls of mixed kinds among 1,000 text runs: time per page and per
// control, and the page's memory. Scripts on a page's controls: 10,000 items added to a LIST and
// all removed again, and one property read or write through a "#name.Property" reference.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "forms/control.h"
#include "forms/form_builder.h"
#include "forms/form_objects.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/script_block.h"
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

// A page with a script, a LIST and a TEXT, and the #name hooks installed.
struct ScriptPage {
    AppContext* ctx = CreateAppContext();
    std::vector<char> markup;
    ScriptPage()
    {
        InstallBuiltinFonts(ctx);
        SelectFont(ctx, 3);
        InitScript(ctx);
        RegisterBuiltinFamilies(ctx);
        InstallFormObjectHooks(ctx);
        std::string page = "<LBASIC VALUE='end\n'><LIST NAME='lst'><TEXT NAME='qty' VALUE='1'>";
        markup.assign(page.begin(), page.end());
        markup.push_back(0);
        ResetPageControls(ctx);
        GuardedBuildPage(ctx, markup.data(), "!bench.frm", 0);
    }
    ~ScriptPage() { ReleaseContext(ctx); }
    int Run(const char* code) { return RunScript(ctx, code, RunCode); }
    Control* List() { return FindControl(ctx, "lst"); }
};

constexpr int kItems = 10000;
static const char kAddItems[] = "for i = 1 to 10000\n#lst.additem(\"An item label\", \"value\")\nnext\n";

// 10,000 "#lst.additem(label$, value$)" statements of a script loop, from an empty list.
static void BM_ListAddItemScript(benchmark::State& state)
{
    ScriptPage p;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveAllListItems(p.ctx, p.List());
        state.ResumeTiming();
        p.Run(kAddItems);
    }
    state.counters["items"] = ((ListExt*)p.List()->ext)->ItemCount;
    state.counters["error"] = p.ctx->script.scriptError;
    state.counters["page_bytes"] = (double)p.ctx->page.pageBytes;
}
BENCHMARK(BM_ListAddItemScript)->Unit(benchmark::kMillisecond);

// The list's own part: 10,000 items appended.
static void BM_ListAddItem(benchmark::State& state)
{
    ScriptPage p;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveAllListItems(p.ctx, p.List());
        state.ResumeTiming();
        for (int i = 0; i < kItems; i++) AddListItem(p.ctx, p.List(), "value", "An item label");
    }
    state.counters["items"] = ((ListExt*)p.List()->ext)->ItemCount;
}
BENCHMARK(BM_ListAddItem)->Unit(benchmark::kMillisecond);

// "#lst.removeall()" on a list of 10,000 items.
static void BM_ListRemoveAllScript(benchmark::State& state)
{
    ScriptPage p;
    for (auto _ : state) {
        state.PauseTiming();
        p.Run(kAddItems);
        state.ResumeTiming();
        p.Run("#lst.removeall()\n");
    }
    state.counters["items"] = ((ListExt*)p.List()->ext)->ItemCount;
    state.counters["page_bytes"] = (double)p.ctx->page.pageBytes;
}
// Filling the list is paused time: a fixed count keeps the run short.
BENCHMARK(BM_ListRemoveAllScript)->Iterations(200)->Unit(benchmark::kMicrosecond);

// One "#qty.W" read and one "#qty.W = n" write as the interpreter makes them (the hook calls).
static void BM_PropertyRead(benchmark::State& state)
{
    ScriptPage p;
    ScriptValue out;
    for (auto _ : state) {
        ReadFormObject(p.ctx, "#qty.W", &out, 0);
        benchmark::DoNotOptimize(out.integer);
    }
}
BENCHMARK(BM_PropertyRead)->Unit(benchmark::kNanosecond);

static void BM_PropertyWrite(benchmark::State& state)
{
    ScriptPage p;
    ScriptValue value;
    value.type = ValueFloat;
    value.real = 120;
    for (auto _ : state) benchmark::DoNotOptimize(WriteFormObject(p.ctx, "#qty.W", &value));
}
BENCHMARK(BM_PropertyWrite)->Unit(benchmark::kNanosecond);

// The same as whole statements of a script: 10,000 "x = #qty.W" and 10,000 "#qty.W = x"; the
// figure is per statement, the loop included.
static void BM_PropertyStatements(benchmark::State& state)
{
    ScriptPage p;
    const char* code = state.range(0) ? "for i = 1 to 10000\n#qty.W = i\nnext\n" : "for i = 1 to 10000\nx = #qty.W\nnext\n";
    for (auto _ : state) p.Run(code);
    state.counters["per_statement"] =
        benchmark::Counter((double)kItems, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PropertyStatements)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
