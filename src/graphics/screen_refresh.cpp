// The marks of changed screen rectangles. Overlapping or touching marks merge when their union is
// no larger than the two together; when the list is full the new mark joins the one it enlarges
// least, so a few separate changes stay separate and many small ones never grow the list.
#include "graphics/screen_refresh.h"

#include <chrono>

#include "base/app_context.h"

namespace {

// The steady clock does not jump when the system time is changed, so the wait counted from
// firstMarkMicros stays true.
int64_t MonotonicMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long Area(const MarkedRect& r) { return (long)r.w * r.h; }

MarkedRect Union(const MarkedRect& a, const MarkedRect& b)
{
    int x0 = a.x < b.x ? a.x : b.x, y0 = a.y < b.y ? a.y : b.y;
    int x1 = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
    int y1 = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
    return {x0, y0, x1 - x0, y1 - y0};
}

void AddMark(ScreenMarks& m, MarkedRect r)
{
    // A join takes one mark out of the list and enlarges r, which may now meet marks it missed
    // before, so the search starts again. The loop ends because count falls with each join.
    for (;;) {
        int join = -1;
        // For example 10 x 10 marks at x 0 and x 10 have a union of 200, equal to 100 + 100, and
        // join; at x 0 and x 11 the union is 210 and they stay apart.
        for (int i = 0; i < m.count && join < 0; i++)
            if (Area(Union(m.rects[i], r)) <= Area(m.rects[i]) + Area(r)) join = i;
        // A full list must yield a join here, because the append below has no bounds check of its
        // own.
        if (join < 0 && m.count == kMaxMarks) {
            long best = 0;
            for (int i = 0; i < m.count; i++) {
                long growth = Area(Union(m.rects[i], r)) - Area(m.rects[i]);
                if (join < 0 || growth < best) join = i, best = growth;
            }
        }
        if (join < 0) break;
        r = Union(m.rects[join], r);
        // The last mark fills the gap, so the order of the marks is not kept.
        m.rects[join] = m.rects[--m.count];
    }
    m.rects[m.count++] = r;
}

}  // namespace

void RefreshRect(AppContext* ctx, int x, int y, int w, int h)
{
    GraphicsBlock& g = ctx->graphics;
    if (!g.framebuffer || w <= 0 || h <= 0) return;
    // The width shrinks before x is reset: x -5 with w 20 becomes x 0 with w 15.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    if (w > g.framebufferWidth - x) w = g.framebufferWidth - x;
    if (h > g.framebufferHeight - y) h = g.framebufferHeight - y;
    if (w <= 0 || h <= 0) return;
    ScreenMarks& m = g.marks;
    int64_t now = MonotonicMicros();
    // The wait runs from the first mark after the list was emptied; later marks do not extend it.
    if (m.count == 0) m.firstMarkMicros = now;
    AddMark(m, {x, y, w, h});
    if (now - m.firstMarkMicros >= m.maxWaitMicros) PresentNow(ctx);
}

void RefreshScreen(AppContext* ctx)
{
    RefreshRect(ctx, 0, 0, ctx->graphics.framebufferWidth, ctx->graphics.framebufferHeight);
}

void PresentNow(AppContext* ctx)
{
    if (ctx->graphics.marks.present) ctx->graphics.marks.present(ctx);
}

void SetWindowTitle(AppContext* ctx, const char* text)
{
    if (ctx->graphics.marks.setTitle) ctx->graphics.marks.setTitle(ctx, text ? text : "");
}

void SetScreenPresenter(AppContext* ctx, void (*present)(AppContext* ctx), void (*setTitle)(AppContext* ctx, const char* text))
{
    ctx->graphics.marks.present = present;
    ctx->graphics.marks.setTitle = setTitle;
}

int TakeMarks(AppContext* ctx, MarkedRect* out)
{
    ScreenMarks& m = ctx->graphics.marks;
    int n = m.count;
    for (int i = 0; i < n; i++) out[i] = m.rects[i];
    m.count = 0;
    return n;
}
