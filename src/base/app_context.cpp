// Creation of the application context and its pixel buffer.
#include "base/app_context.h"

#include <cstdlib>

// Builds the context and replaces its pixel buffer together with the recorded sizes, or returns 0
// with nothing changed.
AppContext* CreateAppContext() { return new AppContext(); }

int CreateFramebuffer(AppContext* ctx)
{
    RuntimeBlock& r = ctx->runtime;
    GraphicsBlock& g = ctx->graphics;
    if (r.screenWidth <= 0 || r.screenHeight <= 0) return 0;
    size_t pixels = (size_t)r.screenWidth * (size_t)r.screenHeight;
    uint16_t* buffer = (uint16_t*)std::calloc(pixels, sizeof(uint16_t));
    if (!buffer) return 0;
    // The old buffer is released only once the new one exists; pointers into it end here.
    std::free(g.framebuffer);
    g.framebuffer = buffer;
    g.framebufferWidth = r.viewWidth = r.initialWidth = r.screenWidth;
    g.framebufferHeight = r.viewHeight = r.initialHeight = r.screenHeight;
    return 1;
}
