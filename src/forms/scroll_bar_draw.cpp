// The scroll-bar drawer and its thumb geometry, shared by the page bars, LIST drop-downs,
// multi-line fields and grids.
#include "forms/scroll_bar_draw.h"

#include <algorithm>
#include <cstdint>

#include "graphics/framebuffer.h"
#include "base/app_context.h"

namespace {

int Item(AppContext* ctx, int item) { return ctx->page.styleItems[item]; }

// Thumb arithmetic shared by both directions; minimum is the shortest thumb.
ThumbGeometry Thumb(int length, int thickness, int visible, int content, int offset, int minimum)
{
    // The products below use 64 bits, since a large offset or content times 128 can overflow an
    // int. Fractions are kept in 1/128 steps. With length 200, thickness 20, visible 50 and
    // content 200, the track is 160, the share 32/128 and the thumb 40 long; offset 75 is 64/128
    // of the 150 hidden units, so the position is 60.
    int64_t track = (int64_t)length - 2 * thickness;
    if (content < visible) content = visible;
    int64_t c = std::max(content, 1);
    int64_t h = (track * (((int64_t)visible * 128) / c)) / 128;
    if (h < minimum) h = minimum;
    int64_t p = 0;
    // Requiring visible < content also keeps the divisor from being zero.
    if (track - h > 0 && visible < content)
        p = ((track - h) * (((int64_t)offset * 128) / ((int64_t)content - visible))) / 128;
    // An offset past the end is pulled back so the thumb ends with the track. When the minimum is
    // longer than the track, the position becomes 0.
    if (h + p > track) p = std::max<int64_t>(track - h, 0);
    if (p < 0) p = 0;
    return {(int)h, (int)p};
}

// Reverses Thumb using only the thumb's length. In the example there, a thumb dragged to 80 from
// the bar's start is 60 into a span of 120, which gives 64/128 of 150, so offset 75. Results move
// in 1/128 steps of the hidden content: with 1280 hidden units the offset changes by 10 at a time.
int ThumbToOffset(ThumbGeometry t, int barStart, int length, int thickness, int visible, int content, int start)
{
    int64_t track = (int64_t)length - 2 * thickness;
    if (content < visible) content = visible;
    int64_t s = (int64_t)start - barStart;
    if (content == 0 || track == t.length || s < thickness) return 0;
    // Dragging beyond the end counts as the last thumb position, so the result cannot exceed
    // content - visible.
    s = std::min<int64_t>(s, thickness + (track - t.length));
    int64_t span = track - t.length;
    if (span <= 0) return 0;
    return (int)((((s - thickness) * 128) / span * ((int64_t)content - visible)) / 128);
}

// Two strokes that meet at the middle point, which is the arrow's tip.
void Chevron(AppContext* ctx, int x1, int y1, int x2, int y2, int x3, int y3)
{
    int colour = Item(ctx, kStyleBarChevron);
    DrawLine(ctx, x1, y1, x2, y2, 2, colour);
    DrawLine(ctx, x2, y2, x3, y3, 2, colour);
}

void ArrowBox(AppContext* ctx, int x, int y, int t)
{
    DrawBevelBox(ctx, x, y, t, t, Item(ctx, kStyleBarFace), Item(ctx, kStyleBarInnerShadow), Item(ctx, kStyleBarOuterShadow));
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
    // Nothing is drawn and the two outputs keep the caller's values; the horizontal drawer has no
    // such early return.
    if (content <= 0) return;
    ThumbGeometry g = VerticalThumb(length, t, visible, content, offset);
    // With t = 20, h is 6 and the upper arrow runs from (3, 14) over its tip (9, 8) to (15, 14)
    // inside its box.
    int track = length - 2 * t, h = (t - 8) / 2;
    ArrowBox(ctx, x, y, t);
    Chevron(ctx, x + 3, y + t - 6, x + 3 + h, y + h + 2, x + t - 5, y + t - 6);
    int by = y + length - t;
    ArrowBox(ctx, x, by, t);
    Chevron(ctx, x + 3, by + 4, x + 3 + h, by + h + 4, x + t - 5, by + 4);
    // The whole track is filled before the thumb, which erases the thumb's former position.
    DrawBox(ctx, x, y + t, t, track, 0, Item(ctx, kStyleBarTrack));
    // A thumb that fills the track is left out, but its geometry is still reported below.
    if (track - g.length > 0)
        DrawBevelBox(ctx, x, y + t + g.position, t, g.length, Item(ctx, kStyleBarFace), Item(ctx, kStyleBarInnerShadow),
                     Item(ctx, kStyleBarOuterShadow));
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
    DrawBox(ctx, x + t, y, track, t, 0, Item(ctx, kStyleBarTrack));
    if (track - g.length > 0)
        DrawBevelBox(ctx, x + t + g.position, y, g.length, t, Item(ctx, kStyleBarFace), Item(ctx, kStyleBarInnerShadow),
                     Item(ctx, kStyleBarOuterShadow));
    if (thumbLength) *thumbLength = g.length;
    if (thumbLeft) *thumbLeft = x + t + g.position;
}

int VerticalThumbToOffset(int barStart, int length, int thickness, int visible, int content, int start)
{
    // Offset 0 will do here because the thumb's length does not depend on the offset.
    return ThumbToOffset(VerticalThumb(length, thickness, visible, content, 0), barStart, length, thickness, visible,
                         content, start);
}
int HorizontalThumbToOffset(int barStart, int length, int thickness, int visible, int content, int start)
{
    return ThumbToOffset(HorizontalThumb(length, thickness, visible, content, 0), barStart, length, thickness, visible,
                         content, start);
}

