// Page painting: the background, the failed-build display, the controls in page order, the
// static text runs, the overlays, the focus mark and the "Form_Paint" event.
#include "forms/paint.h"

#include <algorithm>

#include "forms/control.h"
#include "forms/control_events.h"
#include "forms/paint_internal.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "graphics/screen_refresh.h"

namespace {

// Runs the painter registered in the slot. An empty slot or an index out of range draws nothing,
// so a page can be painted before the scroll bar or keyboard painter is connected.
void CallPainter(AppContext* ctx, int slot)
{
    if (Painter p = PainterAt(ctx, slot)) p(ctx);
}

// Grows the page extent until it reaches the control's bottom right corner. It does not shrink
// here, so the order of the controls does not matter for covering them.
void WidenPageExtent(AppContext* ctx, const Control* c)
{
    FormsBlock& page = ctx->page;
    int w = c->W, h = c->H;
    if (const auto covered = ClassOf(c).coveredSize) covered(c, &w, &h);
    // The sums are made in 64 bits because a control placed near the end of the int range would
    // overflow. The results are cut to INT32_MAX when stored.
    int64_t bottom = (int64_t)c->Y + h, right = (int64_t)c->X + w + 10;
    // With Y 300, height 20 and a font height of 16, bottom is 320. A page shorter than that
    // becomes 340 high, and a later control ending at 330 leaves it alone.
    if (page.pageHeight < bottom) page.pageHeight = (int32_t)std::min<int64_t>(bottom + ctx->graphics.fontHeight + 4, INT32_MAX);
    if (page.pageWidth < right) page.pageWidth = (int32_t)std::min<int64_t>(right, INT32_MAX);
}

// Shows the error excerpt, wrapped under a heading, in place of the page. It refreshes the window
// itself because PaintPage returns right after calling it.
void PaintFailedBuild(AppContext* ctx)
{
    const GraphicsBlock& g = ctx->graphics;
    int previous = SetDrawColour(ctx, 0x0000);
    DrawText(ctx, 10, 10, "Tag Error Near ", 0, -1, 0);
    DrawWrappedText(ctx, ctx->page.errorExcerpt, 0, 10, g.fontHeight + 12, 10,
                    ctx->runtime.screenWidth - 2 * g.digitWidth, ctx->runtime.screenHeight, 0, 1);
    SetDrawColour(ctx, previous);
    RefreshScreen(ctx);
}

}  // namespace

void ShowRect(AppContext* ctx, int x, int y, int w, int h) { RefreshRect(ctx, x, y, w, h); }
void ShowScreen(AppContext* ctx) { RefreshScreen(ctx); }
void ShowWindowTitle(AppContext* ctx, const char* text) { SetWindowTitle(ctx, text); }

void SetPainter(AppContext* ctx, int slot, Painter painter)
{
    // An index outside the table is ignored, and a null painter empties the slot again.
    if (slot >= 0 && slot < kPainterSlotCount) ctx->page.painterSlots.painters[slot] = painter;
}
void SetControlPainter(AppContext* ctx, int slot, ControlPainter painter)
{
    if (slot >= 0 && slot < kControlPainterSlotCount) ctx->page.painterSlots.controlPainters[slot] = painter;
}
Painter PainterAt(AppContext* ctx, int slot)
{
    return slot >= 0 && slot < kPainterSlotCount ? ctx->page.painterSlots.painters[slot] : nullptr;
}
ControlPainter ControlPainterAt(AppContext* ctx, int slot)
{
    return slot >= 0 && slot < kControlPainterSlotCount ? ctx->page.painterSlots.controlPainters[slot] : nullptr;
}

void PaintControlBody(AppContext* ctx, Control* c)
{
    const ControlClass& k = ClassOf(c);
    // The height follows the font before the hidden test, so a hidden control of such a class
    // keeps a current H as well.
    if (k.flags & kClassFontHeight) c->H = FontHeightOf(ctx, c->Font);
    if (IsHiddenControl(c)) {
        if (k.measure) k.measure(ctx, c);  // a hidden IMAGE still learns its size from its file
        return;
    }
    if (!k.paint) return;  // F, TITLE, LBASIC: nothing to show
    int x, y;
    ControlScreenPosition(ctx, c, &x, &y);
    int previousFont = ctx->graphics.currentFont;
    SelectFont(ctx, c->Font);
    int previousColour = SetDrawColour(ctx, c->FG);
    // The settle step runs before paint and may rely on the control's font and colour, which are
    // already selected. Both are put back after painting.
    if (k.settle) k.settle(ctx, c);
    k.paint(ctx, c, x, y, ctx->page.focusControl == c);
    SetDrawColour(ctx, previousColour);
    SelectFont(ctx, previousFont);
}

void PaintPageScrollBars(AppContext* ctx) { CallPainter(ctx, kPainterScrollBars); }

void PaintControl(AppContext* ctx, Control* c)
{
    if (!c) return;
    PaintControlBody(ctx, c);
    // The bars are drawn again after the control because it may have painted over them. While an
    // overlay is open they are left out, so they do not land on top of it.
    if (ctx->interaction.overlayMode == 0) CallPainter(ctx, kPainterScrollBars);
}

void PaintControls(AppContext* ctx, int focusMarks)
{
    FormsBlock& page = ctx->page;
    const GraphicsBlock& g = ctx->graphics;
    int screenW = ctx->runtime.screenWidth, screenH = ctx->runtime.screenHeight;
    // Remembered because placing the focus mark raises events whose handlers can load another
    // page. After that the list walked here is no longer the current one, and neither c nor
    // c->next may be touched.
    uint32_t generation = page.pageGeneration;
    for (Control* c = page.firstControl; c; c = c->next) {
        bool focused = c == page.focusControl;
        if (HasClassFlag(c, kClassAlwaysPainted)) {
            PaintControlBody(ctx, c);
        } else {
            // A control without the focus loses its text selection, where -1 means none.
            if (!focused) c->StartSel = c->EndSel = -1;
            // The height has to be current before the visibility test below, which uses it.
            // PaintControlBody would set it too late, and not for a control that is skipped.
            if (HasClassFlag(c, kClassFontHeight) && !IsHiddenControl(c)) c->H = FontHeightOf(ctx, c->Font);
            int x, y;
            ControlScreenPosition(ctx, c, &x, &y);
            // At the left and top a control counts as visible while its far edge is at 0 or
            // beyond. At the right and bottom it must start a digit width or a font height inside:
            // on a 320 pixel screen with 8 pixel digits, x 311 is painted and 312 is not.
            if ((int64_t)x + c->W >= 0 && x < screenW - g.digitWidth && (int64_t)y + c->H >= 0 &&
                y < screenH - g.fontHeight)
                PaintControlBody(ctx, c);
        }
        if (focused && focusMarks) {
            PlaceFocusMark(ctx, c);
            if (page.pageGeneration != generation) return;  // a focus event loaded another page
        }
        // This also runs for controls that were skipped as off screen, so the extent covers the
        // parts of the page that need scrolling.
        WidenPageExtent(ctx, c);
    }
}

void PaintTextRuns(AppContext* ctx)
{
    FormsBlock& page = ctx->page;
    int previousFont = ctx->graphics.currentFont;
    int previousColour = GetDrawColour(ctx);
    for (const TextRun* r = page.firstRun; r; r = r->next) {
        if (r->length <= 0 || !r->text) continue;
        int x = r->x - page.scrollX, y = r->y - page.scrollY;
        // The test looks at the top of the run alone, so a run starting one pixel above the screen
        // is left out whole.
        if (y < 0 || y >= ctx->runtime.screenHeight) continue;
        SetDrawColour(ctx, r->FG);
        SelectFont(ctx, r->Font);
        // In BG and Brdr the value 0 means none. The text is measured only when one of them is
        // set, after SelectFont, so that width and height belong to the run's own font.
        if (r->BG != 0 || r->Brdr != 0) {
            int w = TextWidth(ctx, r->text, r->Style);
            int h = ctx->graphics.fontHeight;
            if (r->BG != 0) FillRect(ctx, x, y, w, h, r->BG);
            if (r->Brdr != 0) {
                DrawLine(ctx, x, y, x + w - 1, y, 1, r->Brdr);
                DrawLine(ctx, x, y + h - 1, x + w - 1, y + h - 1, 1, r->Brdr);
                DrawLine(ctx, x, y, x, y + h - 1, 1, r->Brdr);
                // The last column is x + w - 1: a run at x 10 that is 50 wide has its right border
                // at 59, on the edge of the filled background.
                DrawLine(ctx, x + w - 1, y, x + w - 1, y + h - 1, 1, r->Brdr);
            }
        }
        DrawTextRun(ctx, x, y, r->text, r->Style, -1, std::max(x, 0), 0, -1, -1, 0, 0, 0);
    }
    SelectFont(ctx, previousFont);
    SetDrawColour(ctx, previousColour);
}

void PlaceFocusMark(AppContext* ctx, Control* c)
{
    FormsBlock& page = ctx->page;
    if (!c) {
        // Switching the mark off leaves previousFocus as it was, so a return to the same control
        // raises no blur or focus event.
        page.focusMarkOn = 0;
        SetCaretRect(ctx, 0, 0, 2, ctx->graphics.fontHeight);
        return;
    }
    page.focusMarkOn = 1;
    // A hidden control gets no caret, and as previousFocus stays unchanged, no events either.
    if (IsHiddenControl(c)) return;
    int previousFont = ctx->graphics.currentFont;
    SelectFont(ctx, c->Font);
    int x, y;
    ControlScreenPosition(ctx, c, &x, &y);
    const ControlClass& k = ClassOf(c);
    if (k.placeCaret) k.placeCaret(ctx, c, x, y);  // EGRID marks its current cell itself
    if (k.flags & kClassKeyboardField)
        if (ControlPainter p = ControlPainterAt(ctx, kPainterKeyboardField)) p(ctx, c, x, y, 1);
    SelectFont(ctx, previousFont);
    if (c != page.previousFocus) {
        Control* old = page.previousFocus;
        // Stored before the events are raised. A handler that causes a repaint comes back here
        // with the same control and must not raise them a second time.
        page.previousFocus = c;
        uint32_t generation = page.pageGeneration;
        if (old) RaiseControlEvent(ctx, old, kEventBlur);
        // The blur handler may have loaded another page, and c would then belong to the old one.
        // The events come last in this function for the same reason.
        if (page.pageGeneration == generation) RaiseControlEvent(ctx, c, kEventFocus);
    }
}

// Tells PaintPage what to paint beneath an overlay. A mode without a case gets the bare backdrop,
// on which PaintPage does not call the overlay's painter.
int OverlayBackdropOf(int mode)
{
    switch (mode) {
    case kOverlayMenu: return kBackdropPage;
    case kOverlayDataGrid: return kBackdropAlone;
    case kOverlaySignature: return kBackdropText;
    case kOverlayLookup: return kBackdropControlsKeyboard;
    case kOverlayCalendar:
    case kOverlayCalculator: return kBackdropControls;
    default: return kBackdropBare;
    }
}

void RegisterOverlay(AppContext* ctx, const OverlayClass* overlay)
{
    // The table keeps the pointer, not a copy, so the overlay must outlive its use. Mode 0 stands
    // for no overlay and cannot be registered; a second registration for a mode replaces the
    // first.
    if (overlay && overlay->mode > 0 && overlay->mode < kOverlayModeCount)
        ctx->page.overlays.byMode[overlay->mode] = overlay;
}

const OverlayClass* OverlayOf(AppContext* ctx, int mode)
{
    return mode > 0 && mode < kOverlayModeCount ? ctx->page.overlays.byMode[mode] : nullptr;
}

static void PaintOverlay(AppContext* ctx, const OverlayClass* o)
{
    if (o && o->paint) o->paint(ctx);
}

void PaintPage(AppContext* ctx)
{
    FormsBlock& page = ctx->page;
    if (ctx->runtime.quitRequested) return;
    int mode = ctx->interaction.overlayMode;
    const OverlayClass* overlay = OverlayOf(ctx, mode);
    int backdrop = mode == kOverlayNone ? kBackdropBare : OverlayBackdropOf(mode);
    // Such an overlay has to cover the screen and show it by itself, as neither the background
    // fill nor the refresh below is reached.
    if (backdrop == kBackdropAlone) {
        PaintOverlay(ctx, overlay);
        return;
    }
    FillRect(ctx, 0, 0, ctx->runtime.screenWidth, ctx->runtime.screenHeight, page.styleItems[kStyleScreenBackground]);
    if (page.buildFailed) {
        PaintFailedBuild(ctx);
        return;
    }
    uint32_t generation = page.pageGeneration;
    // Without an overlay the controls lie under the text runs. The backdrops that show controls
    // beneath an overlay paint them after the runs instead, just before the overlay.
    if (mode == kOverlayNone) PaintControls(ctx, 1);
    if (page.pageGeneration != generation) return;  // a focus event loaded another page
    PaintTextRuns(ctx);
    switch (backdrop) {
    case kBackdropText:
        PaintOverlay(ctx, overlay);
        return;
    case kBackdropControls:
    case kBackdropControlsKeyboard:
        PaintControls(ctx, 1);
        if (page.pageGeneration != generation) return;
        PaintOverlay(ctx, overlay);
        if (backdrop == kBackdropControlsKeyboard) CallPainter(ctx, kPainterKeyboard);
        // These modes leave here, so they set a redraw request and reach neither Form_Paint nor
        // the refresh at the end.
        ctx->runtime.redrawRequest = 1;
        return;
    default:
        break;
    }
    CallPainter(ctx, kPainterScrollBars);
    if (backdrop == kBackdropPage) {
        PaintControls(ctx, 1);
        if (page.pageGeneration != generation) return;
        PaintOverlay(ctx, overlay);
    }
    CallPainter(ctx, kPainterKeyboard);
    if (page.paintEventDepth == 0) {
        // The script may draw over the page; a repaint it asks for does not raise the event again.
        page.paintEventDepth++;
        // Raised after the rest of the page is drawn, so the script's drawing ends up on top, and
        // before the refresh, so both appear together.
        RaiseFormEvent(ctx, "Form_Paint");
        page.paintEventDepth--;
        if (page.pageGeneration != generation) return;
    }
    // After a script error the buffer is not brought to the window from here.
    if (ctx->script.scriptError == 0) RefreshScreen(ctx);
}
