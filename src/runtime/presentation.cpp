// Presentation of the marked rectangles: each is converted into the window format (unless the
// window shows the pixel buffer itself) and copied on its own, so an update costs what it changed.
#include "runtime/presentation.h"

#include <cstdio>
#include <cstdlib>

#include "graphics/screen_refresh.h"
#include "base/app_context.h"

// Carries changed rectangles from the pixel buffer to the window. SetUpPresentation comes first:
// it fixes the format, settles who owns the conversion buffer and installs the hooks through which
// drawing code gets here. PresentTaken then clips and converts all marks before Blit copies them
// one by one through the window layer's call. The state lives in ctx->runtime.presentation, and
// ownsConversionBuffer decides whether the buffer is freed here or left to its lender.
PresentationState::~PresentationState()
{
    if (ownsConversionBuffer) std::free(conversionBuffer);
}

static void PresentHook(AppContext* ctx) { PresentMarks(ctx); }

static void TitleHook(AppContext* ctx, const char* text)
{
    PresentationState& p = ctx->runtime.presentation;
    if (p.windowTitle) p.windowTitle(ctx, text);
}

int SetUpPresentation(AppContext* ctx, WindowFormatKind format, void* lentBuffer)
{
    PresentationState& p = ctx->runtime.presentation;
    p.format = format;
    if (format == FORMAT_GREY4 || format == FORMAT_GREY8) {
        std::puts("setting up gray scale converter");
        BuildGreyTables(&p.grey);
    }
    // A repeated set-up first drops a buffer allocated by the previous one.
    if (p.ownsConversionBuffer) std::free(p.conversionBuffer);
    p.conversionBuffer = nullptr;
    p.ownsConversionBuffer = false;
    SetScreenPresenter(ctx, PresentHook, TitleHook);
    long size = ConversionBufferSize(format, ctx->graphics.framebufferWidth, ctx->graphics.framebufferHeight);
    // The native format stops here with a null conversionBuffer, which later makes PresentTaken
    // skip the conversion and InvertCaretBar work on the pixel buffer.
    if (size <= 0) return 1;
    if (lentBuffer) {
        p.conversionBuffer = lentBuffer;
        return 1;
    }
    p.conversionBuffer = std::calloc((size_t)size, 1);
    if (!p.conversionBuffer) return 0;
    p.ownsConversionBuffer = true;
    return 1;
}

void ReleasePresentation(AppContext* ctx)
{
    PresentationState& p = ctx->runtime.presentation;
    if (p.ownsConversionBuffer) std::free(p.conversionBuffer);
    p.conversionBuffer = nullptr;
    p.ownsConversionBuffer = false;
    // With these pointers null, Blit only counts and TitleHook does nothing, so neither calls the
    // window layer again.
    p.windowBlit = nullptr;
    p.windowTitle = nullptr;
    p.blitBusy = 0;
    SetScreenPresenter(ctx, nullptr, nullptr);
    ctx->graphics.marks.count = 0;
}

static long BytesOf(WindowFormatKind kind, int w, int h)
{
    long pixels = (long)w * h;
    switch (kind) {
    case FORMAT_GREY4: return (pixels + 1) / 2;
    case FORMAT_GREY8:
    case FORMAT_BGR233:
    case FORMAT_RGB332: return pixels;
    case FORMAT_XRGB8888: return pixels * 4;
    // The native format also lands here: it needs no conversion buffer, yet 2 bytes per pixel are
    // still sent.
    default: return pixels * 2;
    }
}

void Blit(AppContext* ctx, int x, int y, int w, int h)
{
    PresentationState& p = ctx->runtime.presentation;
    // A call that arrives while a copy is running returns at once and is not counted.
    if (p.blitBusy) return;
    // While the view still has its default size of -1, every rectangle clips to nothing and no
    // copy is made.
    ClipRect c = ClipToView(x, y, w, h, ctx->runtime.viewWidth, ctx->runtime.viewHeight);
    if (c.w <= 0 || c.h <= 0) return;
    p.blitBusy = 1;
    p.blitCount++;
    p.bytesSent += BytesOf(p.format, c.w, c.h);
    if (p.windowBlit) p.windowBlit(ctx, c.x, c.y, c.w, c.h);
    p.blitBusy = 0;
}

static int PresentTaken(AppContext* ctx, bool withCaret)
{
    // The extra element leaves room for the caret's own rectangle.
    MarkedRect rects[kMaxMarks + 1];
    int n = TakeMarks(ctx, rects);
    PresentationState& p = ctx->runtime.presentation;
    const GraphicsBlock& g = ctx->graphics;
    if (!g.framebuffer || p.blitBusy) return 0;
    int sent = 0;
    for (int i = 0; i < n; i++) {
        ClipRect c = ClipToView(rects[i].x, rects[i].y, rects[i].w, rects[i].h, ctx->runtime.viewWidth, ctx->runtime.viewHeight);
        if (c.w <= 0 || c.h <= 0) continue;
        if (p.conversionBuffer) {
            ConvertRect(p.format, p.grey, g.framebuffer, g.framebufferWidth, c.x, c.y, c.w, c.h, p.conversionBuffer);
            p.pixelsConverted += (long)c.w * c.h;
        }
        // Compacts the list in place. sent never exceeds i, so no rectangle is overwritten before
        // it has been read.
        rects[sent++] = {c.x, c.y, c.w, c.h};
    }
    // The caret is inverted after the conversion (which would overwrite it) and before the copies.
    if (withCaret && CaretVisible(ctx)) {
        InvertCaretBar(ctx, p.format, p.conversionBuffer);
        // Makes ServiceIdle wait a full period before the first blink; an immediate one would
        // invert the caret away.
        p.caretShownAtStart = 1;
        bool covered = false;
        for (int i = 0; i < sent; i++)
            covered = covered || (g.caretX >= rects[i].x && g.caretX + 2 <= rects[i].x + rects[i].w && g.caretY >= rects[i].y &&
                                  g.caretY + g.fontHeight <= rects[i].y + rects[i].h);
        // The caret gets its own copy unless a single rectangle holds the whole bar; one that
        // straddles two rectangles does not count as covered.
        if (!covered) rects[sent++] = {g.caretX, g.caretY, 2, g.fontHeight};
    }
    for (int i = 0; i < sent; i++) Blit(ctx, rects[i].x, rects[i].y, rects[i].w, rects[i].h);
    if (sent) p.presentCount++;
    return sent;
}

int PresentMarks(AppContext* ctx) { return PresentTaken(ctx, false); }

int PresentMarksWithCaret(AppContext* ctx) { return PresentTaken(ctx, true); }

void BlinkCaret(AppContext* ctx)
{
    if (!CaretVisible(ctx)) return;
    PresentationState& p = ctx->runtime.presentation;
    // Inverting twice restores the pixels, so successive calls alternately show and hide the
    // caret.
    InvertCaretBar(ctx, p.format, p.conversionBuffer);
    Blit(ctx, ctx->graphics.caretX, ctx->graphics.caretY, 2, ctx->graphics.fontHeight);
}
