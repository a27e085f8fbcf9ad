// Runs arbitrary bytes as a page script: the first byte chooses embedded or stored (optionally
// scrambled) mode, the rest is the text. Each run is bounded in statements; afterwards a handler
// and a piece of execcode-style code are run against the same state. Any outcome but a crash,
// a sanitizer report or a leak is fine. Host files are written only inside a fresh scratch folder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/allocator.h"
#include "base/app_context.h"
#include "script/interpreter.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // Scripts create, write, copy, delete and list host files: never outside the scratch folder.
    if (!EnterFreshScratchFolder()) std::abort();
    AppContext* ctx = new AppContext();
    ctx->bundle.hostPathCheck = PathStaysInScratch;
    InitScript(ctx);
    ctx->script.stepLimit = 5000;
    // No input may start host processes or sleep.
    ctx->script.hooks.runCommand = [](AppContext*, const char*, int, int32_t* status) {
        *status = 0;
        return 1;
    };
    ctx->script.hooks.sleepMs = [](AppContext*, int32_t) {};
    uint8_t mode = data[0];
    std::vector<char> text(data + 1, data + size);
    text.resize(size - 1 + 10, 0);
    if (mode & 1) PrepareStoredScript(ctx, text.data(), (int)(size - 1));
    RunScript(ctx, text.data(), RunMain);
    if (mode & 2) {
        ctx->script.scriptError = 0;
        RunScript(ctx, "Form_Load", RunHandler);
    }
    if (mode & 4) RunScript(ctx, "x = 1\n", RunCode);
    if (mode & 8) {
        ResetScriptPage(ctx);
        RunScript(ctx, text.data(), RunMain);
    }
    ShutdownScript(ctx);
    lFreeAll(ctx);
    delete ctx;
    return 0;
}
