// Program entry: usage text, command line, window, initialisation, start page and event pump.
#include <cstdio>
#include <cstring>

#include "forms/ui_builtins.h"
#include "forms/message_box.h"
#include "base/app_context.h"
#include "runtime/command_line.h"
#include "graphics/screen_refresh.h"
#include "runtime/idle_clock.h"
#include "runtime/presentation.h"
#include "runtime/runtime_init.h"
#include "base/text_utils.h"
#include "runtime/x11_host.h"

// Ends the program on a path that does not run the orderly shutdown: the window (if any) and the
// context are released before the process returns.
static int Leave(AppContext* ctx)
{
    CloseDisplay(ctx);
    ReleaseContext(ctx);
    return 0;
}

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
    if (!OpenDisplay(ctx, cl.verbosity)) return Leave(ctx);
    int created = CreateAppWindow(ctx);
    if (created <= 0) return Leave(ctx);
    SetModalPump(ctx, PumpStep);  // message boxes wait in nested runs of the event pump
    InstallNetworkWaitHook(ctx);  // F12 and the menu key are seen while a request waits
    InstallScriptQuitCheck(ctx);  // F12 ends a script that runs away
    // What scripts reach of the window: getevent's wait, the title, the timer the pump paces.
    ctx->script.hooks.waitForInput = WaitForInput;
    ctx->script.hooks.setWindowTitle = [](AppContext* c, const char* text) { SetWindowTitle(c, text); };
    SetScriptTimerService(ctx, [](AppContext* c) { ServiceScriptTimer(c); });
    for (int k = 0; k < argc; k++) {
        char* line = ctx->script.osSettings.commandLine;
        size_t used = std::strlen(line);
        std::snprintf(line + used, sizeof ctx->script.osSettings.commandLine - used, "%s%s", k ? " " : "", argv[k]);
    }
    std::printf("Initializing Lumo ... ");
    int ready = InitRuntime(ctx, cl.bundleName);
    if (ready == 0) {
        std::printf(" failed ...");
        std::puts("Unable to find zad file ");
        return Leave(ctx);
    }
    std::printf("Initial Allocs completed ... ");
    if (ready < 0) {
        std::puts("Zad Version Mismatch...");
        return Leave(ctx);
    }
    ShowStartPage(ctx);
    std::puts("Lumo Init complete.");
    RefreshScreen(ctx);
    PresentMarksWithCaret(ctx);  // the first frame with its caret, sent once, before the hook plug-in is looked for
    std::fflush(stdout);
    LoadHookPlugin(ctx);
    while (PumpStep(ctx)) {
    }
    UnloadHookPlugin(ctx);
    UnmapAppWindow(ctx);
    return Leave(ctx);
}
