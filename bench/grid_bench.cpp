// The grids: an editable grid of 10,000 rows filled from a query (beside the bare reading of the
// same query), a key plus the grid's repaint, 50,000 cell attribute writes, and the data grid
// view's first screen over a 100,000-row query.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/app_context.h"
#include "data/app_database.h"
#include "data/database.h"
#include "forms/control.h"
#include "forms/controls/edit_grid.h"
#include "forms/data_grid_view.h"
#include "forms/form_builder.h"
#include "forms/paint.h"
#include "graphics/font.h"

namespace {

// Prepares a 640 x 480 screen and a database with one items table, then times the grids on top of
// them. Each benchmark builds its own Bench with the row count it needs, so nothing carries over
// from one to another. Those for the editable grid then call Grid once for a page holding a single
// control, while the data grid view and the bare query use the context directly. The setup stays
// outside the timed loops.
struct Bench {
    AppContext* ctx = nullptr;
    std::string dbPath;
    // The builder gets this markup as writable memory; as a member it stays alive after Grid
    // returns.
    std::vector<char> page;

    explicit Bench(int rows)
    {
        ctx = CreateAppContext();
        // The size has to be set before CreateFramebuffer, which is given only the context.
        ctx->runtime.screenWidth = 640;
        ctx->runtime.screenHeight = 480;
        CreateFramebuffer(ctx);
        InstallBuiltinFonts(ctx);
        SelectFont(ctx, 3);
        // An array and not a pointer to a literal, because mkdtemp writes the unique name over the
        // X characters.
        char folder[] = "/tmp/lumo_grid_bench_XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        dbPath = std::string(folder) + "/app.db";
        if (OpenAppDatabase(ctx, dbPath.c_str()) != 0) std::abort();
        char error[200];
        DbConnection* db = ctx->data.databaseWorkspace;
        DbExecute(db, 0, 0, "create table items (id integer, name text, qty integer, price text)", error, sizeof error);
        // One transaction around the inserts spares a commit for each row, which counts at 100,000
        // rows.
        DbExecute(db, 0, 0, "begin", error, sizeof error);
        for (int i = 0; i < rows; i++) {
            char sql[160];
            // Row 12345 becomes (12345, 'item number 12345', 26, '345.50').
            std::snprintf(sql, sizeof sql, "insert into items values (%d, 'item number %d', %d, '%d.50')", i, i,
                          i % 97, i % 1000);
            DbExecute(db, 0, 0, sql, error, sizeof error);
        }
        DbExecute(db, 0, 0, "commit", error, sizeof error);
    }
    ~Bench()
    {
        lFreeAll(ctx);
        CloseAppDatabase(ctx);
        std::remove(dbPath.c_str());
    }
    // Replaces the page with one grid and returns its control. The attributes go into the tag as
    // they stand, so the caller supplies the quotes. A pointer from an earlier call must not be
    // used again, since the page is reset first.
    Control* Grid(const char* attributes)
    {
        ResetPageControls(ctx);
        std::string text = std::string("<EGRID NAME='g' X='10' Y='10' W='600' H='400' ") + attributes + ">";
        page.assign(text.begin(), text.end());
        page.push_back(0);
        GuardedBuildPage(ctx, page.data(), nullptr, 0);
        return FindControl(ctx, "g");
    }
};

void BM_EditGridFillFromSql10000(benchmark::State& state)
{
    Bench b(10000);
    Control* g = b.Grid("COLNAMES='a,b' MAXROWS='10000'");
    for (auto _ : state) {
        int ok = GridFillFromSql(b.ctx, g, "select * from items");
        benchmark::DoNotOptimize(ok);
    }
    // Read after the last fill, so the report shows how many rows the grid really took.
    state.counters["rows"] = GridOf(g)->RowCount;
}
BENCHMARK(BM_EditGridFillFromSql10000)->Unit(benchmark::kMillisecond);

// Yardstick: the same query read value by value through the database layer, nothing kept.
void BM_QueryRead10000(benchmark::State& state)
{
    Bench b(10000);
    DbConnection* db = b.ctx->data.databaseWorkspace;
    char error[200];
    for (auto _ : state) {
        size_t bytes = 0;
        RecSetOpen(db, 0, 9, "select * from items", error, sizeof error);
        while (RecSetFetch(db, 9))
            for (int i = 0; i < RecSetFieldCount(db, 9); i++)
                if (const char* v = RecSetFieldValue(db, 9, i)) bytes += std::strlen(v);
        RecSetClose(db, 9);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_QueryRead10000)->Unit(benchmark::kMillisecond);

// One iteration is one key and one repaint. The nine keys are taken in turn, so the figure is an
// average over the mix. The query fills the grid while the page is built, before the timing.
void BM_EditGridKeyAndRepaint(benchmark::State& state)
{
    Bench b(10000);
    Control* g = b.Grid("SQL='select * from items' MAXROWS='10000' ED='1'");
    b.ctx->page.focusControl = g;
    int keys[] = {24, 24, 21, 'x', 14, 20, 23, 17, 16};
    size_t i = 0;
    for (auto _ : state) {
        GridKey(b.ctx, g, keys[i++ % (sizeof keys / sizeof keys[0])]);
        PaintControl(b.ctx, g);
    }
}
BENCHMARK(BM_EditGridKeyAndRepaint)->Unit(benchmark::kMicrosecond);

// Each step reads a cell's seven attributes, changes one and writes them all back, so the time
// covers a read as well as a write.
void BM_EditGridAttributeWrites50000(benchmark::State& state)
{
    Bench b(0);
    Control* g = b.Grid("COLNAMES='a,b,c,d,e' MAXROWS='10000'");
    for (int r = 0; r < 10000; r++) GridAddRow(b.ctx, g, "1,2,3,4,5");
    for (auto _ : state) {
        int32_t attrs[7];
        for (int n = 0; n < 50000; n++) {
            // 7919 shares no factor with 10000, so 10,000 steps visit each row once in scattered
            // order: 0, 7919, 5838. The column repeats in step with the row, so the 50,000 writes
            // reach 10,000 different cells five times each.
            int r = (n * 7919) % 10000, c = n % 5;
            GetGridAttributes(b.ctx, g, r, c, attrs);
            attrs[2] = n & 0xFFFF;
            SetGridAttributes(b.ctx, g, r, c, attrs);
        }
    }
}
BENCHMARK(BM_EditGridAttributeWrites50000)->Unit(benchmark::kMillisecond);

// Times the whole cycle of open, query, paint and close, so each iteration starts with a newly
// opened view.
void BM_DataGridFirstScreen100000(benchmark::State& state)
{
    Bench b(100000);
    for (auto _ : state) {
        OpenDataGrid(b.ctx);
        LoadDataGrid(b.ctx, "select * from items", "Items", 9);
        PaintDataGrid(b.ctx);
        CloseDataGrid(b.ctx);
    }
}
BENCHMARK(BM_DataGridFirstScreen100000)->Unit(benchmark::kMillisecond);

}  // namespace
