// The popup menu and the message box as the user meets them at 800 x 600: opening the default
// menu (layout, saving the pixels under it, painting), one key that moves the highlight, and a
// message box drawn and closed again.
#include <benchmark/benchmark.h>

#include "forms/message_box.h"
#include "forms/popup_menu.h"
#include "graphics/font.h"
#include "base/app_context.h"
#include "bench_screen.h"

namespace {

AppContext* BenchContext()
{
    static AppContext* ctx = [] {
        AppContext* c = NewBenchScreen();
        InstallDefaultMenu(c);
        return c;
    }();
    return ctx;
}

void BM_OpenAndCloseDefaultMenu(benchmark::State& state)
{
    AppContext* ctx = BenchContext();
    for (auto _ : state) {
        OpenPopupMenu(ctx);
        CloseMenu(ctx);
    }
}
BENCHMARK(BM_OpenAndCloseDefaultMenu);

void BM_MenuKeyMovesHighlight(benchmark::State& state)
{
    AppContext* ctx = BenchContext();
    OpenPopupMenu(ctx);
    ctx->page.menus.menu.notify = [](AppContext*) {};
    for (auto _ : state) benchmark::DoNotOptimize(MenuKey(ctx, 24));
    CloseMenu(ctx);
}
BENCHMARK(BM_MenuKeyMovesHighlight);

void BM_MessageBoxShownAndClosed(benchmark::State& state)
{
    AppContext* ctx = BenchContext();
    for (auto _ : state)
        benchmark::DoNotOptimize(ShowMessageBox(ctx, "The order was saved.\nIt is sent with the next synchronisation.",
                                                "Message", 1));
}
BENCHMARK(BM_MessageBoxShownAndClosed);

}  // namespace
