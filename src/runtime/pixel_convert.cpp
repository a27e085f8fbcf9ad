// Pixel format conversion for the window: grey ramps for 4- and 8-bit screens, packed 8-bit true
// colour, 12-bit, 15-bit and 32-bit words. The pixel buffer itself is always RGB565.
#include "runtime/pixel_convert.h"

#include <cstddef>

#include "base/app_context.h"

// Translates RGB565 pixels into the window's format and inverts the caret bar. The grey formats
// need BuildGreyTables to have run, since each grey is the sum of one entry for the pixel's low
// byte and one for its high byte. ConvertRect goes through ConvertPixel for formats of a byte or
// more and packs the 4-bit format itself. Source and output share one row stride, so a pixel has
// the same index in both, and InvertCaretBar relies on that index too.
static int GreyOfPixel(int q)
{
    double r = (double)((q >> 11) << 3), g = (double)(((q >> 5) & 0x3F) << 2), b = (double)((q & 0x1F) << 3);
    return (int)(r * 0.31 + g * 0.58 + b * 0.11);
}

void BuildGreyTables(GreyTables* tables)
{
    // The grey weights apply to separate bits, so each byte's share can be tabulated alone. White,
    // 0xFFFF, takes 43 from low and 206 from high; the sum of 249 still fits a byte.
    for (int i = 0; i < 256; i++) {
        tables->low[i] = (uint8_t)GreyOfPixel(i);
        tables->high[i] = (uint8_t)GreyOfPixel(i * 256);
    }
}

long ConversionBufferSize(WindowFormatKind kind, int w, int h)
{
    long pixels = (long)w * h;
    switch (kind) {
    case FORMAT_NATIVE565: return 0;
    // Two pixels share a byte, and an odd count is rounded up: 3 pixels need 2 bytes.
    case FORMAT_GREY4: return (pixels + 1) / 2;
    case FORMAT_GREY8:
    case FORMAT_BGR233:
    case FORMAT_RGB332: return pixels;
    case FORMAT_RGB444:
    case FORMAT_RGB555: return pixels * 2;
    case FORMAT_XRGB8888: return pixels * 4;
    }
    return 0;
}

uint32_t ConvertPixel(WindowFormatKind kind, const GreyTables& grey, uint16_t p)
{
    switch (kind) {
    case FORMAT_NATIVE565: return p;
    case FORMAT_GREY4: return (uint32_t)(GreyOf(grey, p) >> 4);
    case FORMAT_GREY8: return GreyOf(grey, p);
    // Keeps the top three bits of red and green and the top two of blue, with red lowest: pure red
    // 0xF800 becomes 0x07, where the next case gives 0xE0.
    case FORMAT_BGR233: return (uint32_t)((p >> 13) | (((p >> 8) & 7) << 3) | ((p >> 3) & 3) << 6);
    case FORMAT_RGB332: return (uint32_t)(((p >> 13) << 5) | (((p >> 8) & 7) << 2) | ((p >> 3) & 3));
    case FORMAT_RGB444: return (uint32_t)(((p & 0xF000) >> 4) | ((p & 0x0780) >> 3) | ((p & 0x001E) >> 1));
    case FORMAT_RGB555: return (uint32_t)((p & 0xF81F) | ((p & 0x07C0) >> 1));
    // Each channel moves to the top of its own byte and the low bits stay zero, so white becomes
    // 0xF8FCF8.
    case FORMAT_XRGB8888: return (((uint32_t)p << 8) & 0xF80000) | (((uint32_t)p << 5) & 0x00FC00) | (((uint32_t)p & 0x1F) << 3);
    }
    return 0;
}

void ConvertRect(WindowFormatKind kind, const GreyTables& grey, const uint16_t* src, int stride, int x, int y,
                 int w, int h, void* out)
{
    for (int row = y; row < y + h; row++) {
        const uint16_t* s = src + (size_t)row * stride;
        size_t base = (size_t)row * stride;
        switch (kind) {
        case FORMAT_NATIVE565: return;
        case FORMAT_GREY4: {
            uint8_t* d = (uint8_t*)out;
            for (int col = x; col < x + w; col++) {
                // The index counts pixels over the whole buffer, not per row. With a stride of 5,
                // row 1 starts at index 5, which is the high nibble of byte 2.
                size_t index = base + col;
                uint8_t nibble = (uint8_t)(GreyOf(grey, s[col]) >> 4);
                uint8_t& byte = d[index / 2];
                // The other nibble is kept, because a rectangle may begin or end in the middle of
                // a byte.
                byte = (index & 1) ? (uint8_t)((byte & 0x0F) | (nibble << 4)) : (uint8_t)((byte & 0xF0) | nibble);
            }
            break;
        }
        case FORMAT_GREY8:
        case FORMAT_BGR233:
        case FORMAT_RGB332: {
            uint8_t* d = (uint8_t*)out + base;
            for (int col = x; col < x + w; col++) d[col] = (uint8_t)ConvertPixel(kind, grey, s[col]);
            break;
        }
        case FORMAT_RGB444:
        case FORMAT_RGB555: {
            uint16_t* d = (uint16_t*)out + base;
            for (int col = x; col < x + w; col++) d[col] = (uint16_t)ConvertPixel(kind, grey, s[col]);
            break;
        }
        case FORMAT_XRGB8888: {
            uint32_t* d = (uint32_t*)out + base;
            for (int col = x; col < x + w; col++) d[col] = ConvertPixel(FORMAT_XRGB8888, grey, s[col]);
            break;
        }
        }
    }
}

void ConvertWhole(WindowFormatKind kind, const GreyTables& grey, const uint16_t* src, int w, int h, void* out)
{
    ConvertRect(kind, grey, src, w, 0, 0, w, h, out);
}

ClipRect ClipToView(int x, int y, int w, int h, int viewWidth, int viewHeight)
{
    // The size is shortened before the position is reset: x = -3 with w = 10 becomes x = 0 with w
    // = 7.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    // A rectangle wholly outside gets a size of zero or less, which callers must test for: x =
    // 810, w = 10 in a view of 800 gives -10.
    if (x + w > viewWidth) w = viewWidth - x;
    if (y + h > viewHeight) h = viewHeight - y;
    return {x, y, w, h};
}

bool CaretVisible(const AppContext* ctx)
{
    const GraphicsBlock& g = ctx->graphics;
    const RuntimeBlock& r = ctx->runtime;
    // A bar that would end exactly at the bottom edge is hidden too: caretY 464 with a font height
    // of 16 on a 480-line screen.
    if (g.caretY < 0 || g.caretY + g.fontHeight >= r.screenHeight) return false;
    if (g.caretX < 0 || g.caretX >= r.screenWidth) return false;
    return g.framebuffer != nullptr;
}

void InvertCaretBar(AppContext* ctx, WindowFormatKind kind, void* buffer)
{
    if (!CaretVisible(ctx)) return;
    GraphicsBlock& g = ctx->graphics;
    int stride = g.framebufferWidth;
    for (int row = g.caretY; row < g.caretY + g.fontHeight; row++) {
        // In the last screen column the bar is only one pixel wide, so it does not run into the
        // next row.
        for (int col = g.caretX; col < g.caretX + 2 && col < ctx->runtime.screenWidth; col++) {
            size_t index = (size_t)row * stride + col;
            if (!buffer) {
                g.framebuffer[index] ^= 0xFFFF;
                continue;
            }
            switch (kind) {
            case FORMAT_NATIVE565: g.framebuffer[index] ^= 0xFFFF; break;
            case FORMAT_GREY4: ((uint8_t*)buffer)[index / 2] ^= (index & 1) ? 0xF0 : 0x0F; break;
            case FORMAT_GREY8:
            case FORMAT_BGR233:
            case FORMAT_RGB332: ((uint8_t*)buffer)[index] ^= 0xFF; break;
            case FORMAT_RGB444:
            case FORMAT_RGB555: ((uint16_t*)buffer)[index] ^= 0xFFFF; break;
            case FORMAT_XRGB8888: ((uint32_t*)buffer)[index] ^= 0xFFFFFFFF; break;
            }
        }
    }
}
