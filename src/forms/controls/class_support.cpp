// Helpers the control classes share: glyphs and clipped text for painting, the common caret
// rectangles and key handlers, and raising a click.
#include "forms/controls/class_support.h"

#include <algorithm>

#include "forms/control_events.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "base/key_codes.h"

int SymbolWidth(AppContext* ctx, int code)
{
    // The bitmap starts with two words, width and then height. A code without a bitmap measures 0,
    // so layout goes on without it.
    const uint16_t* s = SymbolBitmap(ctx, code);
    return s ? s[0] : 0;
}

int SymbolHeight(AppContext* ctx, int code)
{
    const uint16_t* s = SymbolBitmap(ctx, code);
    return s ? s[1] : 0;
}

void DrawLineGlyph(AppContext* ctx, int x, int y, int code)
{
    // A symbol 10 high on a 16-pixel line moves down 3. One taller than the line would get a
    // negative offset; it starts at the line's top instead.
    int dy = (ctx->graphics.fontHeight - SymbolHeight(ctx, code)) / 2;
    DrawGlyph(ctx, x, y + std::max(dy, 0), code, 0, 0, ctx->runtime.screenWidth);
}

void DrawGlyphInBox(AppContext* ctx, int bx, int by, int bw, int bh, int code)
{
    int gw = SymbolWidth(ctx, code), gh = SymbolHeight(ctx, code);
    // Each axis decides for itself. In a box 12 wide, a glyph of 16 starts 2 pixels left of it,
    // while one of 17 starts at its edge.
    int gx = gw - bw >= 5 ? bx : bx + (bw - gw) / 2;
    int gy = gh - bh >= 5 ? by : by + (bh - gh) / 2;
    DrawGlyph(ctx, gx, gy, code, 0, 0, ctx->runtime.screenWidth);
}

void DrawClipped(AppContext* ctx, int x, int y, const char* text, int flags, int right, int stop)
{
    if (!text || !text[0]) return;
    // x is passed on unchanged even when negative; only the second bound is held at 0 or more.
    DrawTextRun(ctx, x, y, text, flags, right, std::max(x, 0), stop, -1, -1, 0, 0, 0);
}

void DrawFocusBox(AppContext* ctx, Control* c, int x, int y, int focused)
{
    if (focused) {
        DrawBox(ctx, x - 1, y - 1, c->W + 2, c->H, c->SelBrdr, c->SelBG);
        // The colour is set only for a focused control; otherwise the current one stays.
        SetDrawColour(ctx, c->SelFG);
    } else {
        DrawBox(ctx, x - 1, y - 1, c->W + 2, c->H + 2, c->Brdr, c->BG);
    }
}

void CaretOverControl(AppContext* ctx, Control* c, int x, int y) { SetCaretRect(ctx, x, y, c->W, c->H); }

void CaretOverLine(AppContext* ctx, Control* c, int x, int y)
{
    SetCaretRect(ctx, x, y, c->W, ctx->graphics.fontHeight);
}

int IgnoreKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)ctx, (void)c, (void)key, (void)synthetic, (void)event;
    // The event is left as it was, so ControlKeyHandler still raises it: a click for Enter, a
    // change for other keys.
    return 0;
}

int UnrepaintedKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)ctx, (void)c, (void)synthetic;
    if (key == kKeyEnter) return 1;
    *event = -1;  // any other key leaves the button as it is
    return 0;
}

int RaiseClickOf(AppContext* ctx, Control* c)
{
    int ran = RaiseControlEvent(ctx, c, kEventClick);
    // This is tested first, so a sub that ran gives 1 even if it also failed or asked to quit.
    if (ran > 0) return 1;
    if (ctx->runtime.quitRequested || ctx->script.scriptError) return -1;
    return 0;
}
