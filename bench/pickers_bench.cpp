// The pickers as the user meets them at 800 x 600: one keystroke in a lookup list over a table of
// 100,000 rows (the list reloaded through a LIKE search or an index prefix search, then painted),
// and painting the calendar and the calculator.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "base/app_context.h"
#include "bench_screen.h"
#include "data/database.h"
#include "forms/calculator.h"
#include "forms/calendar.h"
#include "forms/control.h"
#include "forms/form_builder.h"
#include "forms/lookup_list.h"
#include "forms/picker_builtins.h"
#include "graphics/font.h"

namespace {

constexpr int kRows = 100000;

AppContext* BenchContext()
{
    static AppContext* ctx = [] {
        AppContext* c = NewBenchScreen();
        InstallPickers(c);
        ResetPageControls(c);
        // 100,000 customers named by a spread of letters, with an index on the name.
        const char* file = "/tmp/lumo_pickers_bench.db";
        std::remove(file);
        DbConnection* db = DbCreateConnection();
        c->data.databaseWorkspace = db;
        char error[256];
        if (DbConnect(db, file, error, sizeof error) != 0) std::fprintf(stderr, "%s\n", error);
        c->data.databaseConnection = 0;
        DbExecute(db, 0, 0, "create table customers (id text, name text, city text)", error, sizeof error);
        std::string sql = "begin;";
        for (int k = 0; k < kRows; k++) {
            unsigned h = (unsigned)k * 2654435761u;
            char row[160];
            std::snprintf(row, sizeof row, "insert into customers values ('%d', '%c%c%c Trading %d', 'Town %d');", k,
                          'A' + h % 26, 'A' + (h >> 8) % 26, 'A' + (h >> 16) % 26, k, k % 97);
            sql += row;
        }
        sql += "commit; create index byname on customers (name);";
        if (!DbExecute(db, 0, 0, sql.c_str(), error, sizeof error)) std::fprintf(stderr, "%s\n", error);
        return c;
    }();
    return ctx;
}

// A LUT field over the table, with or without the index.
Control* LookupField(AppContext* ctx, const char* index)
{
    ResetPageControls(ctx);
    static char page[256];
    std::snprintf(page, sizeof page,
                  "<LUT NAME='cust' SHOWFIELD='name' IDFIELD='id' TABLENAME='customers' IDXNAME='%s' SAVESEARCH='0'>",
                  index);
    BuildPage(ctx, page, nullptr, 0);
    ctx->page.focusControl = ctx->page.firstControl;
    return ctx->page.firstControl;
}

// One keystroke: the typed letter after a given search text, the rows loaded again and painted.
void Keystroke(benchmark::State& state, const char* index, const char* before, int key)
{
    AppContext* ctx = BenchContext();
    Control* c = LookupField(ctx, index);
    ctx->interaction.overlayMode = kOverlayNone;
    if (!LutOpen(ctx, c)) {
        state.SkipWithError("the lookup list did not open");
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
        LutSetSearchText(ctx, before);
        LutKey(ctx, key);
        PaintLookupList(ctx);
        rows += ctx->page.lookup.texts.size();
    }
    state.counters["rows"] = (double)rows / (double)state.iterations();
    LutKey(ctx, 15);
}

// A letter that many names start with: the list fills after a short scan.
void BM_LookupKeyLikeCommonPrefix(benchmark::State& state) { Keystroke(state, "", "", 'm'); }
// A prefix few names have: the LIKE search reads the whole table.
void BM_LookupKeyLikeRarePrefix(benchmark::State& state) { Keystroke(state, "", "ZZ", 'q'); }
void BM_LookupKeyIndexCommonPrefix(benchmark::State& state) { Keystroke(state, "byname", "", 'M'); }
void BM_LookupKeyIndexRarePrefix(benchmark::State& state) { Keystroke(state, "byname", "ZZ", 'Q'); }
BENCHMARK(BM_LookupKeyLikeCommonPrefix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupKeyLikeRarePrefix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupKeyIndexCommonPrefix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupKeyIndexRarePrefix)->Unit(benchmark::kMillisecond);

void BM_PaintCalendar(benchmark::State& state)
{
    AppContext* ctx = BenchContext();
    ResetPageControls(ctx);
    ctx->interaction.overlayMode = kOverlayNone;
    OpenCalendar(ctx, "20240515", -1, -1, 3, 1);
    for (auto _ : state) PaintCalendar(ctx);
}
BENCHMARK(BM_PaintCalendar)->Unit(benchmark::kMicrosecond);

void BM_PaintCalculator(benchmark::State& state)
{
    AppContext* ctx = BenchContext();
    ResetPageControls(ctx);
    ctx->interaction.overlayMode = kOverlayNone;
    OpenCalculator(ctx, 1234.5, "10.2", -1, -1, 1);
    for (auto _ : state) PaintCalculator(ctx);
}
BENCHMARK(BM_PaintCalculator)->Unit(benchmark::kMicrosecond);

}  // namespace
