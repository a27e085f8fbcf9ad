// Page scrolling and the scroll bars.
#include "interaction/scroll_bars.h"

#include <algorithm>
#include <cstdint>

#include "forms/control.h"
#include "graphics/framebuffer.h"
#include "base/app_context.h"

namespace {

constexpr int kTrackItem = 102, kFaceItem = 103, kInnerShadowItem = 104, kOuterShadowItem = 105;
constexpr int kChevronItem = 174;

int Thickness(AppContext* ctx) { return ctx->page.scrollBarSize; }
int VisibleHeight(AppContext* ctx) { return ctx->runtime.screenHeight - Thickness(ctx); }
int VisibleWidth(AppContext* ctx) { return ctx->runtime.screenWidth - Thickness(ctx); }

int Item(AppContext* ctx, int item) { return ctx->page.styleItems[item]; }

// Thumb arithmetic shared by both directions; minimum is the shortest thumb.
ThumbGeometry Thumb(int length, int thickness, int visible, int content, int offset, int minimum)
{
    int64_t track = (int64_t)length - 2 * thickness;
    if (content < visible) content = visible;
    int64_t c = std::max(content, 1);
    int64_t h = (track * (((int64_t)visible * 128) / c)) / 128;
    if (h < minimum) h = minimum;
    int64_t p = 0;
    if (track - h > 0 && visible < content)
        p = ((track - h) * (((int64_t)offset * 128) / ((int64_t)content - visible))) / 128;
    if (h + p > track) p = std::max<int64_t>(track - h, 0);
    if (p < 0) p = 0;
    return {(int)h, (int)p};
}

int ThumbToOffset(ThumbGeometry t, int barStart, int length, int thickness, int visible, int content, int start)
{
    int64_t track = (int64_t)length - 2 * thickness;
    if (content < visible) content = visible;
    int64_t s = (int64_t)start - barStart;
    if (content == 0 || track == t.length || s < thickness) return 0;
    s = std::min<int64_t>(s, thickness + (track - t.length));
    int64_t span = track - t.length;
    if (span <= 0) return 0;
    return (int)((((s - thickness) * 128) / span * ((int64_t)content - visible)) / 128);
}

void Chevron(AppContext* ctx, int x1, int y1, int x2, int y2, int x3, int y3)
{
    int colour = Item(ctx, kChevronItem);
    DrawLine(ctx, x1, y1, x2, y2, 2, colour);
    DrawLine(ctx, x2, y2, x3, y3, 2, colour);
}

void ArrowBox(AppContext* ctx, int x, int y, int t)
{
    DrawBevelBox(ctx, x, y, t, t, Item(ctx, kFaceItem), Item(ctx, kInnerShadowItem), Item(ctx, kOuterShadowItem));
}

// Moves an offset by delta and clamps; the drag state becomes 4 when nothing moved.
int StepOffset(AppContext* ctx, int32_t* offset, int64_t delta, void (*clamp)(AppContext*))
{
    int before = *offset;
    *offset = (int32_t)std::clamp<int64_t>((int64_t)*offset + delta, INT32_MIN, INT32_MAX);
    clamp(ctx);
    if (*offset == before) ctx->interaction.scrollDragState = 4;
    return 1;
}

void ClampOffset(int32_t* offset, int content, int visible)
{
    if (*offset < 0 || content <= visible)
        *offset = 0;
    else if (*offset > content - visible)
        *offset = content - visible;
}

void MarkDrag(AppContext* ctx)
{
    if (ctx->interaction.scrollDragState < 4) ctx->interaction.scrollDragState += 4;
}

}  // namespace

ThumbGeometry VerticalThumb(int length, int thickness, int visible, int content, int offset)
{
    return Thumb(length, thickness, visible, content, offset, 10);
}
ThumbGeometry HorizontalThumb(int length, int thickness, int visible, int content, int offset)
{
    return Thumb(length, thickness, visible, content == 0 ? 1 : content, offset, thickness);
}

void DrawVerticalScrollBar(AppContext* ctx, int x, int y, int length, int t, int visible, int content, int offset,
                           int* thumbLength, int* thumbTop)
{
    if (content <= 0) return;
    ThumbGeometry g = VerticalThumb(length, t, visible, content, offset);
    int track = length - 2 * t, h = (t - 8) / 2;
    ArrowBox(ctx, x, y, t);
    Chevron(ctx, x + 3, y + t - 6, x + 3 + h, y + h + 2, x + t - 5, y + t - 6);
    int by = y + length - t;
    ArrowBox(ctx, x, by, t);
    Chevron(ctx, x + 3, by + 4, x + 3 + h, by + h + 4, x + t - 5, by + 4);
    DrawBox(ctx, x, y + t, t, track, 0, Item(ctx, kTrackItem));
    if (track - g.length > 0)
        DrawBevelBox(ctx, x, y + t + g.position, t, g.length, Item(ctx, kFaceItem), Item(ctx, kInnerShadowItem),
                     Item(ctx, kOuterShadowItem));
    if (thumbLength) *thumbLength = g.length;
    if (thumbTop) *thumbTop = y + t + g.position;
}

void DrawHorizontalScrollBar(AppContext* ctx, int x, int y, int length, int t, int visible, int content, int offset,
                             int* thumbLength, int* thumbLeft)
{
    ThumbGeometry g = HorizontalThumb(length, t, visible, content, offset);
    int track = length - 2 * t, h = (t - 8) / 2;
    ArrowBox(ctx, x, y, t);
    Chevron(ctx, x + t - 6, y + 3, x + h + 2, y + h + 3, x + t - 6, y + t - 5);
    int rx = x + length - t;
    ArrowBox(ctx, rx, y, t);
    Chevron(ctx, rx + 4, y + 3, rx + h + 4, y + h + 3, rx + 4, y + t - 5);
    DrawBox(ctx, x + t, y, track, t, 0, Item(ctx, kTrackItem));
    if (track - g.length > 0)
        DrawBevelBox(ctx, x + t + g.position, y, g.length, t, Item(ctx, kFaceItem), Item(ctx, kInnerShadowItem),
                     Item(ctx, kOuterShadowItem));
    if (thumbLength) *thumbLength = g.length;
    if (thumbLeft) *thumbLeft = x + t + g.position;
}

int VerticalThumbToOffset(int barStart, int length, int thickness, int visible, int content, int start)
{
    return ThumbToOffset(VerticalThumb(length, thickness, visible, content, 0), barStart, length, thickness, visible,
                         content, start);
}
int HorizontalThumbToOffset(int barStart, int length, int thickness, int visible, int content, int start)
{
    return ThumbToOffset(HorizontalThumb(length, thickness, visible, content, 0), barStart, length, thickness, visible,
                         content, start);
}

void ClampVerticalScroll(AppContext* ctx)
{
    ClampOffset(&ctx->page.scrollY, ctx->page.pageHeight, VisibleHeight(ctx));
}
void ClampHorizontalScroll(AppContext* ctx)
{
    ClampOffset(&ctx->page.scrollX, ctx->page.pageWidth, VisibleWidth(ctx));
}

int ScrollStepVertical(AppContext* ctx, int down)
{
    int step = ctx->graphics.fontHeight + 4;
    return StepOffset(ctx, &ctx->page.scrollY, down ? step : -step, ClampVerticalScroll);
}
int ScrollStepHorizontal(AppContext* ctx, int right)
{
    int step = ctx->graphics.digitWidth;
    return StepOffset(ctx, &ctx->page.scrollX, right ? step : -step, ClampHorizontalScroll);
}

int ScrollFocusedIntoView(AppContext* ctx)
{
    Control* c = ctx->page.focusControl;
    if (!c) return 0;
    FormsBlock& page = ctx->page;
    int beforeX = page.scrollX, beforeY = page.scrollY;
    int bars = ctx->interaction.scrollBars;
    int x, y;
    if (bars & 1) {
        ControlScreenPosition(ctx, c, &x, &y);
        int fh = ctx->graphics.fontHeight;
        if (y < 0) {
            page.scrollY = std::max(c->Y - fh, 0);
        } else if ((int64_t)y + c->H >= VisibleHeight(ctx)) {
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
    return page.scrollX != beforeX || page.scrollY != beforeY;
}

void NoteScrollBarPress(AppContext* ctx, int x, int y)
{
    InteractionBlock& in = ctx->interaction;
    int t = Thickness(ctx), w = ctx->runtime.screenWidth, h = ctx->runtime.screenHeight;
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
    if (in.scrollDragState & 1) *x = in.barPressX;
    if (in.scrollDragState & 2) *y = in.barPressY;
}

int ScrollBarPress(AppContext* ctx, int x, int y, int* result)
{
    InteractionBlock& in = ctx->interaction;
    FormsBlock& page = ctx->page;
    int t = Thickness(ctx), w = ctx->runtime.screenWidth, h = ctx->runtime.screenHeight;
    *result = 0;
    if (in.scrollBars == 0) return 0;
    if (x >= w - t && y >= h - t) {
        if (in.menuEnabled && in.hooks.openMenu) in.hooks.openMenu(ctx);
        return 1;
    }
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
        if (in.hDragAnchor >= 0 && x >= in.hThumbLeft && x <= in.hThumbLeft + in.hThumbLength) {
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
    if (mode == kOverlaySignature || mode == kOverlayCalendar || mode == kOverlayCalculator) return;
    int t = Thickness(ctx), w = ctx->runtime.screenWidth, h = ctx->runtime.screenHeight;
    const FormsBlock& page = ctx->page;
    if (in.scrollBars & 1)
        DrawVerticalScrollBar(ctx, w - t, 0, h - t, t, h - t, page.pageHeight, page.scrollY, &in.vThumbLength,
                              &in.vThumbTop);
    if (in.scrollBars & 2)
        DrawHorizontalScrollBar(ctx, 0, h - t, w - t, t, w - t, page.pageWidth, page.scrollX, &in.hThumbLength,
                                &in.hThumbLeft);
    if (in.scrollBars & 3) DrawRect(ctx, w - t, h - t, t, t, 0, 1, 0, Item(ctx, kFaceItem));
}
