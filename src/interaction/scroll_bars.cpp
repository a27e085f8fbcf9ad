// Page scrolling and the scroll bars.
#include "interaction/scroll_bars.h"

#include <algorithm>
#include <cstdint>

#include "forms/control.h"
#include "forms/focus.h"
#include "forms/scroll_bar_draw.h"
#include "graphics/framebuffer.h"
#include "base/app_context.h"

namespace {

int Thickness(AppContext* ctx) { return ctx->page.scrollBarSize; }
// This height and the width below leave out the bar thickness whether or not a bar is shown.
int VisibleHeight(AppContext* ctx) { return ctx->runtime.screenHeight - Thickness(ctx); }
int VisibleWidth(AppContext* ctx) { return ctx->runtime.screenWidth - Thickness(ctx); }

int Item(AppContext* ctx, int item) { return ctx->page.styleItems[item]; }

// Moves an offset by delta and clamps; the drag state becomes 4 when nothing moved.
int StepOffset(AppContext* ctx, int32_t* offset, int64_t delta, void (*clamp)(AppContext*))
{
    // The clamp callback must limit the same field that offset points to, since comparing after it
    // is what detects a step at the end of the range. The sum is formed in 64 bits so that it
    // cannot wrap.
    int before = *offset;
    *offset = (int32_t)std::clamp<int64_t>((int64_t)*offset + delta, INT32_MIN, INT32_MAX);
    clamp(ctx);
    if (*offset == before) ctx->interaction.scrollDragState = 4;
    return 1;
}

void MarkDrag(AppContext* ctx)
{
    // Adding 4 keeps the bar bits that PinDragPoint tests: 1 becomes 5 and 2 becomes 6. Values
    // from 4 up stay, so repeated drag events do not add again.
    if (ctx->interaction.scrollDragState < 4) ctx->interaction.scrollDragState += 4;
}

}  // namespace

int ScrollStepVertical(AppContext* ctx, int down)
{
    // With a font height of 16 a step is 20 pixels; the page step in ScrollBarPress, 10 * 16 + 40
    // = 200, is ten of these.
    int step = ctx->graphics.fontHeight + 4;
    return StepOffset(ctx, &ctx->page.scrollY, down ? step : -step, ClampVerticalScroll);
}
int ScrollStepHorizontal(AppContext* ctx, int right)
{
    int step = ctx->graphics.digitWidth;
    return StepOffset(ctx, &ctx->page.scrollX, right ? step : -step, ClampHorizontalScroll);
}

void NoteScrollBarPress(AppContext* ctx, int x, int y)
{
    InteractionBlock& in = ctx->interaction;
    int t = Thickness(ctx), w = ctx->runtime.screenWidth, h = ctx->runtime.screenHeight;
    // The point is kept for every press because ScrollBarDrag measures movement from it. The drag
    // state changes only for a press in a shown bar outside the corner square.
    in.barPressX = x;
    in.barPressY = y;
    if (x > w - t && y < h - t && (in.scrollBars & 1))
        in.scrollDragState = 1;
    else if (y > h - t && x < w - t && (in.scrollBars & 2))
        in.scrollDragState = 2;
}

void PinDragPoint(AppContext* ctx, int* x, int* y)
{
    const InteractionBlock& in = ctx->interaction;
    // Bit 1 fixes x and bit 2 fixes y, so a pointer drifting off the bar still reaches that bar's
    // branch in ScrollBarDrag. A plain 4, as set by StepOffset, pins neither.
    if (in.scrollDragState & 1) *x = in.barPressX;
    if (in.scrollDragState & 2) *y = in.barPressY;
}

int ScrollBarPress(AppContext* ctx, int x, int y, int* result)
{
    InteractionBlock& in = ctx->interaction;
    FormsBlock& page = ctx->page;
    int t = Thickness(ctx), w = ctx->runtime.screenWidth, h = ctx->runtime.screenHeight;
    *result = 0;
    // The corner square opens the menu whether or not a bar is shown.
    if (x >= w - t && y >= h - t) {
        if (in.menuEnabled && in.hooks.openMenu) in.hooks.openMenu(ctx);
        return 1;
    }
    // From here 0 means the press is not for the bars, while 1 with *result 0 means it was taken
    // without scrolling, as when the thumb is grabbed.
    if (in.scrollBars == 0) return 0;
    // The end zones are t long. With h 320 and t 12, y below 12 steps up and 297 to 307 steps
    // down, since the corner square has already taken 308 and beyond; the thumb divides the rest
    // into paging up and paging down.
    if ((in.scrollBars & 1) && x > w - t) {
        int pageStep = 10 * ctx->graphics.fontHeight + 40;
        if (y < t) {
            *result = ScrollStepVertical(ctx, 0);
        } else if (y > h - 2 * t) {
            *result = ScrollStepVertical(ctx, 1);
        } else if (y < in.vThumbTop) {
            page.scrollY = SaturatedAdd(page.scrollY, -pageStep);
            ClampVerticalScroll(ctx);
            *result = 1;
        } else if (y > in.vThumbTop + in.vThumbLength) {
            page.scrollY = SaturatedAdd(page.scrollY, pageStep);
            ClampVerticalScroll(ctx);
            *result = 1;
        } else {
            MarkDrag(ctx);
            // The thumb position at the press is saved separately because painting rewrites
            // vThumbTop as the page scrolls.
            in.vDragAnchor = in.vThumbTop;
        }
        return 1;
    }
    if ((in.scrollBars & 2) && y > h - t) {
        int pageStep = 10 * ctx->graphics.digitWidth;
        if (x < t) {
            *result = ScrollStepHorizontal(ctx, 0);
        } else if (x > w - 2 * t) {
            *result = ScrollStepHorizontal(ctx, 1);
        } else if (x < in.hThumbLeft) {
            page.scrollX = SaturatedAdd(page.scrollX, -pageStep);
            ClampHorizontalScroll(ctx);
            *result = 1;
        } else if (x > in.hThumbLeft + in.hThumbLength) {
            page.scrollX = SaturatedAdd(page.scrollX, pageStep);
            ClampHorizontalScroll(ctx);
            *result = 1;
        } else {
            MarkDrag(ctx);
            in.hDragAnchor = in.hThumbLeft;
        }
        return 1;
    }
    return 0;
}

int ScrollBarDrag(AppContext* ctx, int x, int y, int* result)
{
    InteractionBlock& in = ctx->interaction;
    FormsBlock& page = ctx->page;
    int t = Thickness(ctx), w = ctx->runtime.screenWidth, h = ctx->runtime.screenHeight;
    *result = 0;
    if (y > h - t && (in.scrollBars & 2)) {
        // The pointer must lie on the thumb as last painted and the anchor must not be negative;
        // otherwise the drag is taken but scrolls nothing.
        if (in.hDragAnchor >= 0 && x >= in.hThumbLeft && x <= in.hThumbLeft + in.hThumbLength) {
            // Movement is counted from the press and not from the previous event, so rounding does
            // not build up. With anchor 40, press at 50 and pointer at 65, the thumb should start
            // at 55, which is then converted to a page offset.
            int start = in.hDragAnchor + (x - in.barPressX);
            page.scrollX = HorizontalThumbToOffset(0, w - t, t, VisibleWidth(ctx), page.pageWidth, start);
            ClampHorizontalScroll(ctx);
            MarkDrag(ctx);
            *result = 1;
        }
        return 1;
    }
    if (x > w - t && (in.scrollBars & 1)) {
        if (in.vDragAnchor >= 0 && y >= in.vThumbTop && y <= in.vThumbTop + in.vThumbLength) {
            int start = in.vDragAnchor + (y - in.barPressY);
            page.scrollY = VerticalThumbToOffset(0, h - t, t, VisibleHeight(ctx), page.pageHeight, start);
            ClampVerticalScroll(ctx);
            MarkDrag(ctx);
            *result = 1;
        }
        return 1;
    }
    return 0;
}

void PaintScrollBars(AppContext* ctx)
{
    InteractionBlock& in = ctx->interaction;
    int mode = in.overlayMode;
    // In these overlay modes the bars are not drawn, and the stored thumb positions keep their
    // earlier values.
    if (mode == kOverlaySignature || mode == kOverlayCalendar || mode == kOverlayCalculator) return;
    int t = Thickness(ctx), w = ctx->runtime.screenWidth, h = ctx->runtime.screenHeight;
    const FormsBlock& page = ctx->page;
    // The drawers write the thumb's length and position back into the interaction state, where
    // ScrollBarPress and ScrollBarDrag use them as hit zones, so those zones match the last paint.
    if (in.scrollBars & 1)
        DrawVerticalScrollBar(ctx, w - t, 0, h - t, t, h - t, page.pageHeight, page.scrollY, &in.vThumbLength,
                              &in.vThumbTop);
    if (in.scrollBars & 2)
        DrawHorizontalScrollBar(ctx, 0, h - t, w - t, t, w - t, page.pageWidth, page.scrollX, &in.hThumbLength,
                                &in.hThumbLeft);
    // One visible bar is enough to draw the corner square, since each bar stops t short of it.
    if (in.scrollBars & 3) DrawRect(ctx, w - t, h - t, t, t, 0, 1, 0, Item(ctx, kStyleBarFace));
}
