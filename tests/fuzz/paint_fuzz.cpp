// Applies the bytes before the first NUL as a style text, builds the rest as a page (its scripts
// run with a step limit) and paints it at a scroll offset the first two bytes choose, with and
// without each overlay that leaves the page visible. Nothing may crash or draw outside the buffer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "forms/control.h"
#include "forms/form_builder.h"
#include "forms/paint.h"
#include "forms/styles.h"
#include "graphics/font.h"
#include "base/app_context.h"
#include "script/script_errors.h"

static AppContext* FuzzContext()
{
    static AppContext* ctx = [] {
        AppContext* c = CreateAppContext();
        c->runtime.screenWidth = 320;
        c->runtime.screenHeight = 240;
        CreateFramebuffer(c);
        InstallBuiltinFonts(c);
        SelectFont(c, 3);
        c->script.stepLimit = 20000;
        return c;
    }();
    return ctx;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AppContext* ctx = FuzzContext();
    if (size < 2) return 0;
    int scrollX = (int8_t)data[0] * 4, scrollY = (int8_t)data[1] * 4;
    const char* text = (const char*)data + 2;
    size_t length = size - 2;
    const char* nul = (const char*)std::memchr(text, 0, length);
    size_t styleLength = nul ? (size_t)(nul - text) : 0;
    ResetStyles(ctx);
    ApplyStyleText(ctx, text, (long)styleLength);
    std::vector<char> page(text + (nul ? styleLength + 1 : 0), text + length);
    page.push_back(0);
    ResetPageControls(ctx);
    ClearScriptError(ctx);
    ctx->runtime.quitRequested = 0;
    ctx->page.buildFailed = 0;
    GuardedBuildPage(ctx, page.data(), nullptr, 0);
    ClearScriptError(ctx);
    ctx->page.scrollX = scrollX;
    ctx->page.scrollY = scrollY;
    for (int mode : {0, 2, 3, 4, 8}) {
        ctx->interaction.overlayMode = mode;
        PaintPage(ctx);
    }
    ctx->interaction.overlayMode = 0;
    for (Control* c = ctx->page.firstControl; c; c = c->next) {
        PaintListDropDown(ctx, c);
        PlaceFocusMark(ctx, c);
    }
    return 0;
}
