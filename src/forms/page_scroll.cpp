// The page's scroll offsets: kept within the page and moved to bring the focused control into view.
#include <algorithm>
#include <cstdint>

#include "forms/control.h"
#include "forms/focus.h"
#include "base/app_context.h"

namespace {

// Each axis works alone: the focused control's screen position is tested against the visible
// extent, which is the screen less scrollBarSize, the offset is moved if needed, and then clamped
// to the page. Nothing is painted here; the caller learns from the result whether an offset
// changed.
int VisibleHeight(AppContext* ctx) { return ctx->runtime.screenHeight - ctx->page.scrollBarSize; }
int VisibleWidth(AppContext* ctx) { return ctx->runtime.screenWidth - ctx->page.scrollBarSize; }

void ClampOffset(int32_t* offset, int content, int visible)
{
    // Content that fits forces 0, so the next branch's limit is always positive: content 300,
    // visible 200 caps the offset at 100.
    if (*offset < 0 || content <= visible)
        *offset = 0;
    else if (*offset > content - visible)
        *offset = content - visible;
}

}  // namespace

void ClampVerticalScroll(AppContext* ctx)
{
    ClampOffset(&ctx->page.scrollY, ctx->page.pageHeight, VisibleHeight(ctx));
}
void ClampHorizontalScroll(AppContext* ctx)
{
    ClampOffset(&ctx->page.scrollX, ctx->page.pageWidth, VisibleWidth(ctx));
}

int ScrollFocusedIntoView(AppContext* ctx)
{
    Control* c = ctx->page.focusControl;
    if (!c) return 0;
    FormsBlock& page = ctx->page;
    int beforeX = page.scrollX, beforeY = page.scrollY;
    int bars = ctx->interaction.scrollBars;
    int x, y;
    // Without this bit scrollY is left untouched, not even clamped.
    if (bars & 1) {
        ControlScreenPosition(ctx, c, &x, &y);
        int fh = ctx->graphics.fontHeight;
        if (y < 0) {
            page.scrollY = std::max(c->Y - fh, 0);
        } else if ((int64_t)y + c->H >= VisibleHeight(ctx)) {
            // With y 190, H 20, visible 200 and fh 16, this adds 26. The 64-bit sum cannot
            // overflow.
            page.scrollY = SaturatedAdd(page.scrollY, (int64_t)y + c->H - VisibleHeight(ctx) + fh);
        }
        ClampVerticalScroll(ctx);
    }
    if (bars & 2) {
        ControlScreenPosition(ctx, c, &x, &y);
        int dw = ctx->graphics.digitWidth;
        if (x < 0) {
            page.scrollX = std::max(c->X - dw, 0);
        } else if ((int64_t)x + c->W >= VisibleWidth(ctx)) {
            page.scrollX = SaturatedAdd(page.scrollX, (int64_t)x + c->W - VisibleWidth(ctx) + dw);
        }
        ClampHorizontalScroll(ctx);
    }
    // Compared after clamping, so a move the clamp undid returns 0.
    return page.scrollX != beforeX || page.scrollY != beforeY;
}

