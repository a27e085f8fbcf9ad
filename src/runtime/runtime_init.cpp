// The initialisation sequence, the start page and the orderly shutdown. Each subsystem is called
// through its own interface, in the order the runtime depends on.
#include "runtime/runtime_init.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "data/app_database.h"
#include "runtime/allocator.h"
#include "runtime/app_context.h"
#include "runtime/presentation.h"
#include "runtime/text_utils.h"
#include "storage/bundle_store.h"

int InitRuntime(AppContext* ctx, const char* bundleFileName)
{
    RuntimeBlock& r = ctx->runtime;
    std::srand((unsigned)std::time(nullptr));
    r.pageState = 0;
    if (r.deviceType[0] == 0) CopyText(r.deviceType, sizeof r.deviceType, "LIN");
    if (!r.pageBuffer) r.pageBuffer = (char*)std::calloc(32778, 1);
    r.pageBufferCapacity = 32768;
    if (!ctx->data.databaseName) ctx->data.databaseName = (char*)std::calloc(60, 1);
    char name[251];
    CopyText(name, sizeof name, bundleFileName && bundleFileName[0] ? bundleFileName : "zad");
    CopyText(r.bundleFileName, sizeof r.bundleFileName, name);
    int opened = OpenBundle(ctx, name, 200);
    if (opened != 1) return opened;
    BootstrapDatabase(ctx, name);
    return 1;
}

void ShowStartPage(AppContext* ctx)
{
    RefreshScreen(ctx);
}

void ReleaseContext(AppContext* ctx)
{
    RuntimeBlock& r = ctx->runtime;
    std::free(r.pageBuffer);
    r.pageBuffer = nullptr;
    std::free(ctx->data.databaseName);
    ctx->data.databaseName = nullptr;
    lFreeAll(ctx);
    CloseAppDatabase(ctx);
    CloseBundle(ctx);
    ReleasePresentation();
    std::free(ctx->graphics.framebuffer);
    if (GetAppContext() == ctx) SetAppContext(nullptr);
    delete ctx;
}

void ShutdownRuntime(AppContext* ctx)
{
    std::puts("closing Lumo");
    if (ctx->script.scriptError != 0) std::printf("Basic error %d\n", ctx->script.scriptError);
    ReleaseContext(ctx);
    std::fflush(stdout);
    std::exit(0);
}
