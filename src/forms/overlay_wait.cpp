// The modal wait of overlays opened by scripts and the one rule for when an overlay may open.
#include "base/app_context.h"
#include "forms/overlay_class.h"
#include "forms/paint.h"
#include "forms/repaint_marks.h"
#include "graphics/screen_refresh.h"

int OverlayMayOpen(AppContext* ctx)
{
    const InteractionBlock& in = ctx->interaction;
    return in.overlayMode == kOverlayNone && !in.messageBoxOpen && ctx->page.menus.modalWaits == 0;
}

int RunOverlayModal(AppContext* ctx, int mode)
{
    if (mode <= kOverlayNone || mode >= kOverlayModeCount || !OverlayMayOpen(ctx)) return -1;
    InteractionBlock& in = ctx->interaction;
    in.overlayMode = mode;
    PaintPageNow(ctx);
    RefreshScreen(ctx);
    int (*pump)(AppContext*) = ctx->page.menus.modalPump;
    if (!pump) return 0;
    ctx->page.menus.modalWaits++;
    // While the journal plays events back, nothing waits for input: the overlay closes at once.
    while (in.overlayMode == mode && !ctx->runtime.quitRequested && in.journalState != 2)
        if (!pump(ctx)) break;
    ctx->page.menus.modalWaits--;
    if (in.overlayMode == mode) {
        if (const OverlayClass* overlay = OverlayOf(ctx, mode); overlay && overlay->close) overlay->close(ctx);
        in.overlayMode = kOverlayNone;
    }
    PaintPageNow(ctx);
    RefreshScreen(ctx);
    return 1;
}
