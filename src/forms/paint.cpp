// Page painting. For now the page is shown as its background; controls and text runs are painted
// once the control painters exist.
#include "forms/paint.h"

#include "graphics/framebuffer.h"
#include "runtime/app_context.h"
#include "runtime/presentation.h"

void PaintPage(AppContext* ctx)
{
    if (ctx->runtime.quitRequested) return;
    FillRect(ctx, 0, 0, ctx->runtime.screenWidth, ctx->runtime.screenHeight, ctx->page.styleItems[148]);
    RefreshScreen(ctx);
}
