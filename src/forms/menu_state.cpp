#include "forms/menu_state.h"

#include "graphics/framebuffer.h"
#include "runtime/app_context.h"
#include "runtime/presentation.h"

void SaveArea(AppContext* ctx, SavedArea* area, int x, int y, int w, int h)
{
    area->pixels.clear();
    if (w <= 0 || h <= 0 || !ctx->graphics.framebuffer) return;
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
        Blit(area->x, area->y, area->w, area->h);
    }
    area->pixels.clear();
}
