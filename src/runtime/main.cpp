// Program entry: usage text, command line, window, initialisation, start page and event pump.
#include <cstdio>

#include "forms/message_box.h"
#include "base/app_context.h"
#include "runtime/command_line.h"
#include "runtime/presentation.h"
#include "runtime/runtime_init.h"
#include "base/text_utils.h"
#include "runtime/x11_host.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::puts("Usage: lLumox bdbname [-x width] [-y height] [-mode 4|5]");
        std::puts("\tmode 4 800x600");
        std::puts("\tmode 5 1000x700");
        return 0;
    }
    AppContext* ctx = CreateAppContext();
    CommandLine cl;
    ParseCommandLine(argc, argv, &cl);
    RuntimeBlock& r = ctx->runtime;
    CopyText(r.debugName, sizeof r.debugName, cl.debugName);
    r.screenWidth = 640;
    r.screenHeight = 480;
    ApplyScreenSize(cl, &r.screenWidth, &r.screenHeight);
    if (!OpenDisplay(cl.verbosity)) {
        CloseDisplay();
        return 0;
    }
    int created = CreateAppWindow(ctx);
    if (created < 0) return 0;
    if (created == 0) {
        CloseDisplay();
        return 0;
    }
    SetModalPump(ctx, PumpStep);  // message boxes wait in nested runs of the event pump
    std::printf("Initializing Lumo ... ");
    int ready = InitRuntime(ctx, cl.bundleName);
    if (ready == 0) {
        std::printf(" failed ...");
        std::puts("Unable to find zad file ");
        CloseDisplay();
        return 0;
    }
    std::printf("Initial Allocs completed ... ");
    if (ready < 0) {
        std::puts("Zad Version Mismatch...");
        return 0;
    }
    ShowStartPage(ctx);
    std::puts("Lumo Init complete.");
    RefreshScreen(ctx);
    std::fflush(stdout);
    LoadHookPlugin();
    while (PumpStep(ctx)) {
    }
    UnloadHookPlugin();
    return UnmapAppWindow() ? 0 : 0;
}
