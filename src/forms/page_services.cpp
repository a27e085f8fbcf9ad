// Bridges from the page builder to fonts, the bundle and the interpreter.
#include "forms/page_services.h"

#include "forms/control.h"
#include "graphics/font.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "script/interpreter.h"
#include "script/labels.h"
#include "storage/bundle_store.h"
#include "forms/repaint_marks.h"

int PageTextWidth(AppContext* ctx, int font, int flags, const char* text)
{
    int current = ctx->graphics.currentFont;
    int switchFont = font >= 0 && font < 20 && font != current;
    if (switchFont) SelectFont(ctx, font);
    int width = TextWidth(ctx, text, flags);
    if (switchFont) SelectFont(ctx, current);
    return width;
}

int PageFontHeight(AppContext* ctx) { return ctx->graphics.fontHeight; }

int PageUtf8ToUtf16(AppContext* ctx, const char* text, uint16_t* codes, int capacity)
{
    if (capacity <= 0) return 0;
    return Utf8ToUtf16(ctx, codes, text, capacity - 1);
}

int PageUtf16ToUtf8(AppContext* ctx, uint16_t* codes, int count, char* text, int capacity)
{
    codes[count] = 0;  // the codes are read up to a terminator
    return Utf16ToUtf8(text, codes, capacity);
}

int PageBundleHasFile(AppContext* ctx, const char* name)
{
    int handle = OpenBundleFile(ctx, name, kBundleOpenRead);
    if (handle < 0) return 0;
    CloseBundleFile(ctx, handle);
    return 1;
}

int PageLoadScriptFile(AppContext* ctx, Control* c, const char* reference)
{
    return LoadScriptFile(ctx, reference, &c->Value, &c->valueCapacity);
}

void ResetPageScript(AppContext* ctx) { ResetScriptPage(ctx); }

int RunPageMain(AppContext* ctx, Control* script)
{
    if (!script) return 1;
    int result = RunScript(ctx, script->Value, RunMain);
    if (result == RunPageLeft) return 2;
    if (result == RunStopped && (ctx->script.scriptError || ctx->runtime.quitRequested)) return 0;
    return 1;
}

int RunPageEvent(AppContext* ctx, const char* subName)
{
    // A handler target may carry arguments: "Save(7)" runs the sub Save.
    char name[64];
    int n = 0;
    while (subName[n] && subName[n] != '(' && subName[n] != ' ' && n < (int)sizeof name - 1) {
        name[n] = subName[n];
        n++;
    }
    name[n] = 0;
    const LabelSlot* label = FindLabel(ctx, name);
    if (!label || !(label->kind & LabelSubBit)) return 0;
    PaintMarked(ctx);  // the handler sees, and may draw over, the page as it stands
    RunScript(ctx, subName, RunHandler);
    return 1;
}
