// The repaint marks and their one painter.
#include "forms/repaint_marks.h"

#include "base/app_context.h"
#include "forms/control.h"
#include "forms/paint_internal.h"
#include "graphics/screen_refresh.h"

namespace {

RepaintMarks& Marks(AppContext* ctx) { return ctx->page.marks; }

void Observe(AppContext* ctx, const Control* c)
{
    if (auto observer = Marks(ctx).paintObserver) observer(ctx, c);
}

// The page with the open overlay on top. The page painter shows no controls under an overlay whose
// backdrop is bare (an open drop-down): the page is painted as it is without it, then the overlay.
void PaintWholePage(AppContext* ctx)
{
    InteractionBlock& in = ctx->interaction;
    int mode = in.overlayMode;
    const OverlayClass* overlay = OverlayOf(ctx, mode);
    Observe(ctx, nullptr);
    if (overlay && overlay->paint && OverlayBackdropOf(mode) == kBackdropBare) {
        in.overlayMode = kOverlayNone;
        PaintPage(ctx);
        in.overlayMode = mode;
        overlay->paint(ctx);
        RefreshScreen(ctx);
        return;
    }
    PaintPage(ctx);
}

// A script may draw over what it changed or wait at once: marks made while one runs are painted
// at once.
void PaintIfScriptRuns(AppContext* ctx)
{
    if (ctx->script.runDepth > 0) PaintMarked(ctx);
}

}  // namespace

void MarkControl(AppContext* ctx, Control* c, int show)
{
    RepaintMarks& m = Marks(ctx);
    if (!c) return;
    if (m.page) return PaintIfScriptRuns(ctx);
    if (m.controlCount > 0 && m.generation != ctx->page.pageGeneration) m.controlCount = 0;
    m.generation = ctx->page.pageGeneration;
    int n = m.controlCount;
    for (int i = 0; i < n; i++) {
        if (m.controls[i] != c) continue;
        show |= m.show[i];
        for (int j = i; j + 1 < n; j++) m.controls[j] = m.controls[j + 1], m.show[j] = m.show[j + 1];
        m.controls[n - 1] = c;
        m.show[n - 1] = (uint8_t)(show ? 1 : 0);
        return PaintIfScriptRuns(ctx);
    }
    if (n == kMaxMarkedControls) return MarkPage(ctx);
    m.controls[n] = c;
    m.show[n] = (uint8_t)(show ? 1 : 0);
    m.controlCount = n + 1;
    PaintIfScriptRuns(ctx);
}

void MarkPage(AppContext* ctx)
{
    RepaintMarks& m = Marks(ctx);
    m.page = 1;
    m.controlCount = 0;  // the page paints them
    PaintIfScriptRuns(ctx);
}

void MarkOverlay(AppContext* ctx)
{
    Marks(ctx).overlay = 1;
    PaintIfScriptRuns(ctx);
}

int HasMarks(const AppContext* ctx)
{
    const RepaintMarks& m = ctx->page.marks;
    return m.page || m.overlay || m.controlCount > 0;
}

void ClearMarks(AppContext* ctx)
{
    RepaintMarks& m = Marks(ctx);
    m.page = m.overlay = 0;
    m.controlCount = 0;
}

void PaintMarked(AppContext* ctx)
{
    if (!HasMarks(ctx)) return;
    RepaintMarks& m = Marks(ctx);
    if (ctx->runtime.quitRequested) {
        ClearMarks(ctx);
        return;
    }
    // The marks are taken before painting: what the painting itself marks (a "Form_Paint" handler,
    // a focus event) is painted by its own call.
    bool page = m.page, overlay = m.overlay;
    Control* controls[kMaxMarkedControls];
    uint8_t show[kMaxMarkedControls];
    int n = m.generation == ctx->page.pageGeneration ? m.controlCount : 0;
    for (int i = 0; i < n; i++) controls[i] = m.controls[i], show[i] = m.show[i];
    ClearMarks(ctx);
    if (page) {
        PaintWholePage(ctx);
        return;
    }
    uint32_t generation = ctx->page.pageGeneration;
    for (int i = 0; i < n && ctx->page.pageGeneration == generation; i++) {
        Control* c = controls[i];
        Observe(ctx, c);
        PaintControlBody(ctx, c);
        if (!show[i]) continue;
        int x, y;
        ControlScreenPosition(ctx, c, &x, &y);
        RefreshRect(ctx, x - 2, y - 2, c->W + 4, c->H + 4);
    }
    if (ctx->page.pageGeneration != generation) return;
    int mode = ctx->interaction.overlayMode;
    if (n > 0 && mode == kOverlayNone) PaintPageScrollBars(ctx);
    const OverlayClass* open = OverlayOf(ctx, mode);
    if (open && open->paint && (overlay || n > 0)) {
        open->paint(ctx);
        RefreshScreen(ctx);
    }
}

void PaintControlNow(AppContext* ctx, Control* c, int show)
{
    MarkControl(ctx, c, show);
    PaintMarked(ctx);
}

void PaintPageNow(AppContext* ctx)
{
    MarkPage(ctx);
    PaintMarked(ctx);
}
