#include "forms/menu_state.h"

#include <algorithm>

#include "graphics/framebuffer.h"
#include "base/app_context.h"
#include "graphics/screen_refresh.h"
#include "forms/repaint_marks.h"

void SaveArea(AppContext* ctx, SavedArea* area, int x, int y, int w, int h)
{
    PaintMarked(ctx);  // what is saved is the page as it stands: no pending paint lands on the box later
    area->pixels.clear();
    // Only the part on screen can change: a box larger than the screen saves no more than it.
    const int64_t sw = ctx->graphics.framebufferWidth, sh = ctx->graphics.framebufferHeight;
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>((int64_t)x + w, sw), y1 = std::min<int64_t>((int64_t)y + h, sh);
    if (x1 <= x0 || y1 <= y0 || !ctx->graphics.framebuffer) return;
    x = (int)x0;
    y = (int)y0;
    w = (int)(x1 - x0);
    h = (int)(y1 - y0);
    area->pixels.assign((size_t)w * (size_t)h, 0);
    CopyScreenRect(ctx, x, y, w, h, area->pixels.data());
    area->x = x;
    area->y = y;
    area->w = w;
    area->h = h;
    area->generation = ctx->page.pageGeneration;
}

void RestoreArea(AppContext* ctx, SavedArea* area)
{
    if (!area->pixels.empty() && area->generation == ctx->page.pageGeneration) {
        BlitImage16(ctx, area->x, area->y, area->w, area->h, 0, 0, area->pixels.data(), 0, 0);
        RefreshRect(ctx, area->x, area->y, area->w, area->h);
    }
    area->pixels.clear();
}
