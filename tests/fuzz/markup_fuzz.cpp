// Builds a page from arbitrary bytes (its scripts run with a step limit): first as two chunks of a
// page still arriving, then as one complete page; reads every control's value and sets it again. Nothing may crash or read past
// the page text, and the page's memory stays within its budget.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "forms/control.h"
#include "forms/form_builder.h"
#include "base/allocator.h"
#include "graphics/font.h"
#include "base/app_context.h"
#include "script/script_errors.h"

static AppContext* FuzzContext()
{
    static AppContext* ctx = [] {
        AppContext* c = CreateAppContext();
        InstallBuiltinFonts(c);
        SelectFont(c, 3);
        c->script.stepLimit = 20000;  // page scripts made of random bytes must not run for ever
        return c;
    }();
    return ctx;
}

static void BuildOnce(AppContext* ctx, const uint8_t* data, size_t size, size_t cut)
{
    ResetPageControls(ctx);
    ClearScriptError(ctx);
    ctx->runtime.quitRequested = 0;
    ctx->page.buildFailed = 0;
    ctx->page.titleSet = 0;
    // Exactly sized buffers, so that a read past the text is caught by the address checker.
    std::vector<char> first(data, data + cut);
    first.push_back(0);
    std::vector<char> rest(data + cut, data + size);
    rest.push_back(0);
    if (cut > 0) GuardedBuildPage(ctx, first.data(), "!fuzz.frm", 1);
    GuardedBuildPage(ctx, rest.data(), "!fuzz.frm", 0);
    // Page memory grows at most linearly with the text (the largest step is a grid's row tables,
    // about 1.3 MB for a 22-byte MAXROWS attribute) and never beyond the page budget.
    if (ctx->page.pageBytes > kPageMemoryBudget + (4u << 20)) std::abort();
    if (ctx->page.pageBytes > 65536 + 100000 * (uint64_t)size) std::abort();
    for (Control* c = ctx->page.firstControl; c; c = c->next) {
        const char* value = ControlValueText(ctx, c);
        char copy[300];
        std::snprintf(copy, sizeof copy, "%s", value);
        SetControlValueText(ctx, c, copy);
        FocusTest(ctx, c);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AppContext* ctx = FuzzContext();
    // The first byte chooses where the page is cut into two chunks.
    size_t cut = size > 1 ? (size_t)data[0] * (size - 1) / 255 : 0;
    const uint8_t* text = size > 1 ? data + 1 : data;
    size_t length = size > 1 ? size - 1 : size;
    if (cut > length) cut = length;
    BuildOnce(ctx, text, length, cut);
    BuildOnce(ctx, text, length, 0);
    lFreeAll(ctx);
    return 0;
}
