// Runs arbitrary bytes as a reply's command lines: the first byte chooses whether references are
// required and the script kind, the rest goes through the command runner against a small bundle
// and database. Requests go to a closed loopback port, scripts cannot start host processes or
// sleep, and any outcome but a crash, a sanitizer report or a leak is fine.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/allocator.h"
#include "base/app_context.h"
#include "data/app_database.h"
#include "data/http_client.h"
#include "data/sync_commands.h"
#include "script/interpreter.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    std::string bundle = "sync_commands_fuzz_" + std::to_string(getpid()) + ".zad";
    std::remove(bundle.c_str());
    std::remove((bundle + ".db").c_str());
    std::string error;
    if (!CreateEmptyBundle(bundle, 64, 54, error, 256)) return 0;
    AppContext* ctx = new AppContext();
    InitScript(ctx);
    ctx->script.stepLimit = 5000;
    ctx->script.hooks.runCommand = [](AppContext*, const char*, int, int32_t* status) {
        *status = 0;
        return 1;
    };
    ctx->script.hooks.sleepMs = [](AppContext*, int32_t) {};
    if (OpenBundleForTool(ctx, bundle, error)) {
        AddContents(ctx, {{"a.txt", "alpha"}, {"b.dat", "beta"}}, error);
        BootstrapDatabase(ctx, bundle.c_str());
        HttpSetTimeout(ctx, 50);
        HttpSetRequestTimeout(ctx, 100);
        HttpConfigure(ctx, "127.0.0.1", "", "", 0, 1);
        ctx->data.sync.scriptKind = 1 + (data[0] >> 1 & 1);
        std::string text((const char*)data + 1, size - 1);
        SyncRunCommands(ctx, text, data[0] & 1);
        SyncRunDeferred(ctx);
        CloseAppDatabase(ctx);
        CloseBundle(ctx);
    }
    std::free(ctx->data.databaseName);
    ShutdownScript(ctx);
    lFreeAll(ctx);
    delete ctx;
    std::remove(bundle.c_str());
    std::remove((bundle + ".db").c_str());
    return 0;
}
