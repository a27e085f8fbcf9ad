// Refreshes of the window from the pixel buffer. The whole view is always copied; only the 8-bit
// true-colour formats convert just the changed rectangle, every other format converts everything.
#include "runtime/presentation.h"

#include <cstdio>
#include <cstdlib>

#include "base/app_context.h"

PresentationState& Presentation()
{
    static PresentationState state;
    return state;
}

int SetUpPresentation(AppContext* ctx, WindowFormatKind format)
{
    PresentationState& p = Presentation();
    p.format = format;
    if (format == FORMAT_GREY4 || format == FORMAT_GREY8) {
        std::puts("setting up gray scale converter");
        BuildGreyTables(&p.grey);
    }
    std::free(p.conversionBuffer);
    p.conversionBuffer = nullptr;
    long size = ConversionBufferSize(format, ctx->graphics.framebufferWidth, ctx->graphics.framebufferHeight);
    if (size > 0) {
        p.conversionBuffer = std::calloc((size_t)size, 1);
        if (!p.conversionBuffer) return 0;
    }
    return 1;
}

void ReleasePresentation()
{
    PresentationState& p = Presentation();
    std::free(p.conversionBuffer);
    p.conversionBuffer = nullptr;
}

void Blit(int x, int y, int w, int h)
{
    PresentationState& p = Presentation();
    if (p.blitBusy) return;
    p.blitBusy = 1;
    p.blitCount++;
    if (p.windowBlit) p.windowBlit(x, y, w, h);
    p.blitBusy = 0;
}

void RefreshScreen(AppContext* ctx)
{
    PresentationState& p = Presentation();
    const GraphicsBlock& g = ctx->graphics;
    if (!g.framebuffer) return;
    if (p.conversionBuffer) ConvertWhole(p.format, p.grey, g.framebuffer, g.framebufferWidth, g.framebufferHeight, p.conversionBuffer);
    Blit(0, 0, ctx->runtime.viewWidth, ctx->runtime.viewHeight);
}

void RefreshRect(AppContext* ctx, int x, int y, int w, int h)
{
    PresentationState& p = Presentation();
    const GraphicsBlock& g = ctx->graphics;
    if (!g.framebuffer) return;
    ClipRect c = ClipToView(x, y, w, h, ctx->runtime.viewWidth, ctx->runtime.viewHeight);
    if (c.w <= 0 || c.h <= 0) return;
    if (p.conversionBuffer) {
        if (p.format == FORMAT_BGR233 || p.format == FORMAT_RGB332)
            ConvertRect(p.format, p.grey, g.framebuffer, g.framebufferWidth, c.x, c.y, c.w, c.h, p.conversionBuffer);
        else
            ConvertWhole(p.format, p.grey, g.framebuffer, g.framebufferWidth, g.framebufferHeight, p.conversionBuffer);
    }
    Blit(0, 0, ctx->runtime.viewWidth, ctx->runtime.viewHeight);
}

void BlinkCaret(AppContext* ctx)
{
    if (!CaretVisible(ctx)) return;
    PresentationState& p = Presentation();
    InvertCaretBar(ctx, p.format, p.conversionBuffer);
    Blit(ctx->graphics.caretX, ctx->graphics.caretY, 2, ctx->graphics.fontHeight);
}

void SetWindowTitle(const char* text)
{
    if (Presentation().windowTitle) Presentation().windowTitle(text ? text : "");
}
