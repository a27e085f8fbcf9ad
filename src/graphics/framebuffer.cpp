// Drawing primitives over the RGB565 pixel buffer of the context: every one clips to the buffer
// and is a no-op without a buffer. Text drawing lives in text.cpp.
#include "graphics/framebuffer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "graphics/text.h"
#include "base/app_context.h"
#include "graphics/screen_refresh.h"

// Fills n pixels with one colour at memset speed: equal bytes go to memset, others to wmemset
// with the colour doubled into 32-bit words (after one pixel when the row is not 4-byte aligned).
static void FillPixelRun(uint16_t* p, size_t n, uint16_t colour)
{
    // Colours such as 0x0000 and 0xFFFF have two equal bytes, so a byte fill gives the right
    // pixels at any alignment.
    if ((colour & 0xFF) == (colour >> 8)) {
        std::memset(p, colour & 0xFF, n * sizeof(uint16_t));
        return;
    }
    // Pixels are 2-byte aligned, so bit 1 of the address tells whether a 32-bit word can start
    // here. Writing one pixel singly moves p to a word boundary.
    if (n && ((uintptr_t)p & 2)) {
        *p++ = colour;
        n--;
    }
    static_assert(sizeof(wchar_t) == 4, "wmemset fills 32-bit words");
    std::wmemset((wchar_t*)p, (wchar_t)((uint32_t)colour << 16 | colour), n / 2);
    // n / 2 words leave out the last pixel of an odd run. For 8 pixels from an unaligned start:
    // one single, three words, and this last one.
    if (n & 1) p[n - 1] = colour;
}

static inline bool HasBuffer(const GraphicsBlock& g)
{
    return g.framebuffer && g.framebufferWidth > 0 && g.framebufferHeight > 0;
}

void ClearScreen(AppContext* ctx)
{
    GraphicsBlock& g = ctx->graphics;
    if (!HasBuffer(g)) return;
    // The clear is a count of pixels from the start of the buffer, capped at its size; a negative
    // view dimension counts as 0 and clears nothing.
    long view = (long)std::max(ctx->runtime.viewWidth, 0) * std::max(ctx->runtime.viewHeight, 0);
    long whole = (long)g.framebufferWidth * g.framebufferHeight;
    std::fill_n(g.framebuffer, std::min(view, whole), g.backgroundColour);
    g.drawColour = 1;
}

int SetPixel(AppContext* ctx, int x, int y, int colour)
{
    GraphicsBlock& g = ctx->graphics;
    // A zero width or height needs no test of its own, since then no x or y passes the
    // comparisons.
    if (!g.framebuffer || x < 0 || y < 0 || x >= g.framebufferWidth || y >= g.framebufferHeight) return 0;
    g.framebuffer[(size_t)y * g.framebufferWidth + x] = (uint16_t)colour;
    return 1;
}

void PlotPixel(AppContext* ctx, int x, int y, int colour) { SetPixel(ctx, x, y, colour); }

void PlotDot(AppContext* ctx, int x, int y, int size, int colour)
{
    // Size 2 makes a 2 by 2 block that grows right and down from x, y. Each pixel is clipped
    // alone, so a block at x = -1 still shows its right column. Other sizes draw one pixel.
    SetPixel(ctx, x, y, colour);
    if (size != 2) return;
    SetPixel(ctx, x + 1, y, colour);
    SetPixel(ctx, x, y + 1, colour);
    SetPixel(ctx, x + 1, y + 1, colour);
}

int DrawVLine(AppContext* ctx, int x, int y1, int y2, int width, int colour)
{
    GraphicsBlock& g = ctx->graphics;
    if (!HasBuffer(g) || x < 0 || x >= g.framebufferWidth) return 0;
    // Once the ends are in order, y1 is the top, and the tests below can reject a line wholly
    // below or above the buffer before clamping. Both ends are drawn: 3 to 7 is five pixels.
    if (y1 > y2) std::swap(y1, y2);
    if (y1 >= g.framebufferHeight) return 0;
    y2 = std::min(y2, g.framebufferHeight - 1);
    if (y2 < 0) return 0;
    y1 = std::max(y1, 0);
    // Without the edge test the second column would land in the first pixel of the next row.
    bool second = width == 2 && x + 1 < g.framebufferWidth;
    for (int y = y1; y <= y2; y++) {
        uint16_t* p = g.framebuffer + (size_t)y * g.framebufferWidth + x;
        p[0] = (uint16_t)colour;
        if (second) p[1] = (uint16_t)colour;
    }
    return 1;
}

int DrawHLine(AppContext* ctx, int x1, int y, int x2, int width, int colour)
{
    GraphicsBlock& g = ctx->graphics;
    if (!HasBuffer(g) || y < 0 || y >= g.framebufferHeight) return 0;
    if (x1 > x2) std::swap(x1, x2);
    if (x1 >= g.framebufferWidth) return 0;
    x2 = std::min(x2, g.framebufferWidth - 1);
    if (x2 < 0) return 0;
    x1 = std::max(x1, 0);
    uint16_t* row = g.framebuffer + (size_t)y * g.framebufferWidth;
    // std::fill stops before its end pointer, so one is added to include column x2.
    std::fill(row + x1, row + x2 + 1, (uint16_t)colour);
    // A width of 2 adds the row below, unless that would be past the end of the buffer.
    if (width == 2 && y + 1 < g.framebufferHeight) {
        row += g.framebufferWidth;
        std::fill(row + x1, row + x2 + 1, (uint16_t)colour);
    }
    return 1;
}

// Bresenham's walk along the major axis from a1 (n steps of sa) with the minor coordinate from b1
// (steps of sb); am and bm are twice the major and minor distances. After k steps the minor
// coordinate has moved m(k) times, m(k) = 0 while e = bm - am / 2 + (k - 1) * bm < 0, else
// e / am + 1, which lets the walk start where it enters the screen instead of at a1: a line with
// far-away end points costs no more than one across the screen.
static void WalkLine(AppContext* ctx, bool majorIsX, int64_t a1, int64_t n, int sa, int64_t b1, int sb, int64_t am,
                     int64_t bm, int width, int colour)
{
    const GraphicsBlock& g = ctx->graphics;
    int64_t majorSize = majorIsX ? g.framebufferWidth : g.framebufferHeight;
    int64_t minorSize = majorIsX ? g.framebufferHeight : g.framebufferWidth;
    int64_t lo = -1, hi = majorSize - 1;  // a 2-pixel dot at -1 still shows its second column
    // Finds the steps that lie on screen. Going right from a1 = -100, kLo is 99, which is
    // coordinate -1; going left from 1000 with hi = 639 it is 361, which is 639.
    int64_t kLo = sa > 0 ? std::max<int64_t>(0, lo - a1) : std::max<int64_t>(0, a1 - hi);
    int64_t kHi = sa > 0 ? std::min<int64_t>(n, hi - a1) : std::min<int64_t>(n, a1 - lo);
    int64_t d0 = bm - am / 2;
    for (int64_t k = kLo; k <= kHi; k++) {
        // For a line from 0,0 to 4,2, am is 8 and bm is 4, so e is 0, 4, 8, 12 for k = 1 to 4 and
        // m is 1, 1, 2, 2. The walk ends exactly on the end point.
        int64_t e = d0 + (k - 1) * bm;
        int64_t m = k == 0 || e < 0 ? 0 : e / am + 1;
        int64_t a = a1 + k * sa, b = b1 + m * sb;
        // As with the major axis, -1 is let through for the second row or column of a 2-pixel dot.
        // Skipping here also keeps the casts to int below within range.
        if (b < -1 || b >= minorSize) continue;
        if (majorIsX) PlotDot(ctx, (int)a, (int)b, width, colour);
        else PlotDot(ctx, (int)b, (int)a, width, colour);
    }
}

int DrawLine(AppContext* ctx, int x1, int y1, int x2, int y2, int width, int colour)
{
    // Straight lines use the run-based functions, and a single point counts as vertical. WalkLine
    // divides by the major distance, which cannot be 0 once these two cases are gone.
    if (x1 == x2) return DrawVLine(ctx, x1, y1, y2, width, colour);
    if (y1 == y2) return DrawHLine(ctx, x1, y1, x2, width, colour);
    // Slanted lines exist in widths 1 and 2 only; another width draws nothing, while the straight
    // lines above treat it as 1.
    if (width != 1 && width != 2) return 1;
    if (!HasBuffer(ctx->graphics)) return 1;
    // The subtraction is done in 64 bits because two int coordinates can lie further apart than an
    // int holds.
    int64_t dx = (int64_t)x2 - x1, dy = (int64_t)y2 - y1;
    int64_t ax = 2 * std::abs(dx), ay = 2 * std::abs(dy);
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    // The longer axis is the major one, so each step plots one dot and leaves no gaps; an exact
    // diagonal walks along y.
    if (ay < ax) WalkLine(ctx, true, x1, std::abs(dx), sx, y1, sy, ax, ay, width, colour);
    else WalkLine(ctx, false, y1, std::abs(dy), sy, x1, sx, ay, ax, width, colour);
    return 1;
}

// Coordinates computed from a script's numbers stay inside the int range.
static int Clamp32(int64_t v) { return (int)std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2); }

int FillRect(AppContext* ctx, int x, int y, int w, int h, int colour)
{
    GraphicsBlock& g = ctx->graphics;
    if (!HasBuffer(g)) return 1;
    if (colour == 3) {
        // Dither: 3 first, then 0, 1, 0, 1 ... running on from row to row, so pixel k of the
        // whole rectangle (counted row by row) is 0 when k is odd and 1 when it is even. Only the
        // visible part is visited.
        if (w <= 0 || h <= 0) return 1;
        // The bounds are relative to the rectangle: x = -5 with w = 20 gives left = 5, so the
        // first visible pixel of the top row has k = 5 and the pattern does not shift when
        // clipped.
        int64_t top = std::max<int64_t>(0, -(int64_t)y), bottom = std::min<int64_t>(h, (int64_t)g.framebufferHeight - y);
        int64_t left = std::max<int64_t>(0, -(int64_t)x), right = std::min<int64_t>(w, (int64_t)g.framebufferWidth - x);
        for (int64_t row = top; row < bottom; row++) {
            uint16_t* line = g.framebuffer + (size_t)(y + row) * g.framebufferWidth;
            for (int64_t col = left; col < right; col++) {
                // k uses the full width w, not the visible part. With an odd w neighbouring rows
                // are offset into a checkerboard; with an even w the columns line up as stripes.
                int64_t k = row * w + col;
                line[x + col] = k == 0 ? 3 : (k & 1) ? 0 : 1;
            }
        }
        return 1;
    }
    if (x >= g.framebufferWidth || y >= g.framebufferHeight) return 1;
    int64_t cw = w, ch = h;
    if (x < 0) {
        // The part left of the buffer is taken off the width: x = -5, w = 20 becomes x = 0, width
        // 15. The 64-bit copies keep these sums from overflowing.
        cw += x;
        x = 0;
    }
    if (y < 0) {
        ch += y;
        y = 0;
    }
    cw = std::min<int64_t>(cw, g.framebufferWidth - x);
    ch = std::min<int64_t>(ch, g.framebufferHeight - y);
    if (cw <= 0 || ch <= 0) return 1;
    w = (int)cw;
    h = (int)ch;
    uint16_t c = (uint16_t)colour;
    uint16_t* row = g.framebuffer + (size_t)y * g.framebufferWidth + x;
    // After clipping, a width equal to the buffer's implies x is 0, so the rows follow each other
    // in memory without a gap.
    if (w == g.framebufferWidth) {
        FillPixelRun(row, (size_t)w * h, c);  // whole rows: one run
        return 1;
    }
    for (int r = 0; r < h; r++, row += g.framebufferWidth) FillPixelRun(row, (size_t)w, c);
    return 1;
}

int DrawRect(AppContext* ctx, int x, int y, int w, int h, int borderWidth, int fill, int borderColour,
             int fillColour)
{
    // The fill covers w by h pixels, but the border runs through x + w and y + h, one pixel
    // further: x = 10, w = 5 fills columns 10 to 14 and puts the right edge at 15. The border
    // comes second so that it stays on top.
    if (fill == 1) FillRect(ctx, x, y, w, h, fillColour);
    if (borderWidth > 0) {
        int right = Clamp32((int64_t)x + w), bottom = Clamp32((int64_t)y + h);
        DrawLine(ctx, x, y, right, y, borderWidth, borderColour);
        DrawLine(ctx, x, bottom, right, bottom, borderWidth, borderColour);
        DrawLine(ctx, x, y, x, bottom, borderWidth, borderColour);
        // Two-pixel edges reach one pixel right and down, and the bottom edge stops at column
        // right. One more row here fills the corner at right + 1, bottom + 1.
        DrawLine(ctx, right, y, right, Clamp32((int64_t)bottom + (borderWidth == 2 ? 1 : 0)), borderWidth, borderColour);
    }
    return 1;
}

int DrawBox(AppContext* ctx, int x, int y, int w, int h, int borderColour, int fillColour)
{
    // Colour 0 means no border or no fill here, so a box in colour 0 has to be drawn with
    // DrawRect.
    return DrawRect(ctx, x, y, w, h, borderColour != 0 ? 1 : 0, fillColour != 0 ? 1 : 0, borderColour,
                    fillColour);
}

int DrawBevelBox(AppContext* ctx, int x, int y, int w, int h, int face, int innerShadow, int outerShadow)
{
    const GraphicsBlock& g = ctx->graphics;
    // Two halves of the int range can be added without overflow, which the sums x + w and y + h
    // below depend on.
    x = Clamp32(x);
    y = Clamp32(y);
    w = Clamp32(w);
    h = Clamp32(h);
    // The order decides who owns the shared pixels: the box comes first, then the light top and
    // left edges, then the shadows, whose inner lines replace the last pixel of each light line. A
    // face of 0 leaves the inside as it was.
    DrawBox(ctx, x, y, w, h, g.bevelDark, face);
    DrawLine(ctx, x + 1, y + 1, x + w - 2, y + 1, 1, g.bevelLight);
    DrawLine(ctx, x + 1, y + 1, x + 1, y + h - 2, 1, g.bevelLight);
    DrawLine(ctx, x, y + h - 1, x + w - 1, y + h - 1, 1, outerShadow);
    DrawLine(ctx, x + w - 1, y, x + w - 1, y + h - 1, 1, outerShadow);
    DrawLine(ctx, x + 1, y + h - 2, x + w - 2, y + h - 2, 1, innerShadow);
    DrawLine(ctx, x + w - 2, y + 1, x + w - 2, y + h - 2, 1, innerShadow);
    return 1;
}

int DrawButton(AppContext* ctx, int x, int y, const char* caption, int* widthOut, int* heightOut, int face,
               int border, int focusedFace, int focused, int minWidth, int textFlags, int pressed,
               int highlight, int shadow)
{
    const GraphicsBlock& g = ctx->graphics;
    if (!caption) caption = "";
    minWidth = std::clamp(minWidth, -(1 << 28), 1 << 28);
    // The caption gets room for one digit on either side: 40 pixels of text with 8-pixel digits
    // needs 56, and a larger minWidth wins.
    int captionWidth = TextWidthEx(ctx, caption, textFlags, 0, 0, 0, 1) + 2 * g.digitWidth;
    int width = minWidth > captionWidth ? minWidth : captionWidth;
    if (widthOut) *widthOut = width;
    // The height must match the one DrawButtonAtWidth computes, since callers receive this value
    // and not the drawn one.
    if (heightOut) *heightOut = g.fontHeight + 3;
    return DrawButtonAtWidth(ctx, x, y, caption, width, face, border, focusedFace, focused, textFlags, pressed,
                             highlight, shadow);
}

int DrawButtonAtWidth(AppContext* ctx, int x, int y, const char* caption, int width, int face, int border,
                      int focusedFace, int focused, int textFlags, int pressed, int highlight, int shadow)
{
    if (!caption) caption = "";
    // These limits leave room for the small offsets and for x + width in the int arithmetic below.
    x = std::clamp(x, -(1 << 28), 1 << 28);
    y = std::clamp(y, -(1 << 28), 1 << 28);
    width = std::clamp(width, -(1 << 28), 1 << 28);
    int height = ctx->graphics.fontHeight + 3;
    // y is where the caption is drawn; the frame starts two rows above it.
    DrawRect(ctx, x, y - 2, width, height, 2, 1, border, focused ? focusedFace : face);
    // A pressed button swaps the two edge colours, so the light seems to fall on the opposite side
    // and the button looks sunken.
    int a = pressed ? shadow : highlight, b = pressed ? highlight : shadow;
    DrawLine(ctx, x + 1, y - 1, x + 1, y - 2 + height, 1, a);
    DrawLine(ctx, x + 1, y - 1, x + width, y - 1, 1, a);
    DrawLine(ctx, x + width + 1, y - 2, x + width + 1, y - 2 + height, 1, b);
    DrawLine(ctx, x, y + height - 1, x + width + 1, y + height - 1, 1, b);
    DrawTextRun(ctx, x + 2, y, caption, textFlags == 0 ? kTextCentred : textFlags, x + width, x, 0, -1, -1, 0,
                0, 1);
    return 1;
}

int DrawBusyIndicator(AppContext* ctx)
{
    GraphicsBlock& g = ctx->graphics;
    if (!HasBuffer(g)) return 1;
    int cx = g.framebufferWidth / 2, cy = g.framebufferHeight / 2;
    for (int j = cy - 10; j <= cy + 10; j++)
        for (int i = cx - 10; i <= cx + 10; i++) {
            // The square is 21 by 21 pixels. The strict comparisons leave the centre row and
            // column out of the quadrants, so the cross is drawn by the frame test; the upper left
            // and lower right quadrants are dark.
            bool dark = (i < cx && j < cy) || (i > cx && j > cy);
            bool frame = i == cx - 10 || i == cx || i == cx + 10 || j == cy - 10 || j == cy || j == cy + 10;
            SetPixel(ctx, i, j, dark || frame ? 1 : 0xFFFF);
        }
    // Shown at once: the long work that follows runs before the pump presents again.
    RefreshRect(ctx, cx - 10, cy - 10, 21, 21);
    PresentNow(ctx);
    return 1;
}

int CopyScreenRect(AppContext* ctx, int x, int y, int w, int h, uint16_t* destination)
{
    const GraphicsBlock& g = ctx->graphics;
    if (!HasBuffer(g) || !destination || w <= 0 || h <= 0) return 1;
    if (x >= g.framebufferWidth || y >= g.framebufferHeight) return 1;
    // Offsets are relative to the requested rectangle: x = -3 with w = 10 copies columns 3 to 9.
    // The destination keeps rows of w pixels, and the places of off-screen pixels in it are not
    // written.
    int col0 = std::max(0, -x), row0 = std::max(0, -y);
    int col1 = std::min(w, g.framebufferWidth - x), row1 = std::min(h, g.framebufferHeight - y);
    // A negative column count would turn into a huge size in the memcpy below.
    if (col0 >= col1) return 1;
    for (int r = row0; r < row1; r++)
        std::memcpy(destination + (size_t)r * w + col0, g.framebuffer + (size_t)(y + r) * g.framebufferWidth + x + col0,
                    (size_t)(col1 - col0) * sizeof(uint16_t));
    return 1;
}

int BlitImage16(AppContext* ctx, int x, int y, int w, int h, int transparent, int transparentColour,
                const uint16_t* pixels, int scaledW, int scaledH)
{
    GraphicsBlock& g = ctx->graphics;
    if (!HasBuffer(g) || !pixels || w <= 0 || h <= 0) return 1;
    if (x >= g.framebufferWidth || y >= g.framebufferHeight) return 1;
    // Cut to 16 bits so that it can be compared with the pixels directly.
    uint16_t key = (uint16_t)transparentColour;
    if (scaledW > 0 || scaledH > 0) {
        // Nearest neighbour: destination pixel d takes source pixel d * source / destination.
        // A dimension not given keeps the image's own size.
        int dw = scaledW > 0 ? scaledW : w, dh = scaledH > 0 ? scaledH : h;
        // Clipping is applied to destination pixels, so a partly hidden image samples the same
        // source pixels as a fully visible one.
        int row0 = std::max(0, -y), row1 = std::min(dh, g.framebufferHeight - y);
        int col0 = std::max(0, -x), col1 = std::min(dw, g.framebufferWidth - x);
        for (int r = row0; r < row1; r++) {
            const uint16_t* src = pixels + (size_t)((long)r * h / dh) * w;
            uint16_t* dst = g.framebuffer + (size_t)(y + r) * g.framebufferWidth + x;
            for (int c = col0; c < col1; c++) {
                // Shrinking 100 columns to 50 takes column 20 for c = 10. As c stays below dw, the
                // index stays below w.
                uint16_t p = src[(long)c * w / dw];
                if (!transparent || p != key) dst[c] = p;
            }
        }
        return 1;
    }
    int row0 = std::max(0, -y), row1 = std::min(h, g.framebufferHeight - y);
    int col0 = std::max(0, -x), col1 = std::min(w, g.framebufferWidth - x);
    // With no visible column the count would be negative, and memcpy would take it as a huge size.
    if (col0 >= col1) return 1;
    int visible = col1 - col0;
    for (int r = row0; r < row1; r++) {
        const uint16_t* src = pixels + (size_t)r * w + col0;
        uint16_t* dst = g.framebuffer + (size_t)(y + r) * g.framebufferWidth + x + col0;
        if (!transparent) {
            std::memcpy(dst, src, (size_t)visible * sizeof(uint16_t));
            continue;
        }
        int c = 0;
        // Four pixels per round, each with its own test; the loop after it handles the up to three
        // that remain.
        for (; c + 4 <= visible; c += 4) {
            if (src[c] != key) dst[c] = src[c];
            if (src[c + 1] != key) dst[c + 1] = src[c + 1];
            if (src[c + 2] != key) dst[c + 2] = src[c + 2];
            if (src[c + 3] != key) dst[c + 3] = src[c + 3];
        }
        for (; c < visible; c++)
            if (src[c] != key) dst[c] = src[c];
    }
    return 1;
}

int FillPixels16(uint16_t* destination, int count, int rows, int colour)
{
    // Colour 0 writes nothing and still returns 1, so the destination keeps its contents.
    if (!destination || colour == 0 || count <= 0 || rows <= 0) return 1;
    std::fill_n(destination, (size_t)count * rows, (uint16_t)colour);
    return 1;
}

int FillPixels24(uint8_t* destination, int count, int rows, int colour)
{
    if (!destination || colour == 0 || count <= 0 || rows <= 0) return 1;
    // The 5, 6 and 5 bits move to the top of a byte each, with the low bits left 0: 0xFFFF becomes
    // 0xF8, 0xFC, 0xF8. Bytes are stored blue, green, red.
    uint8_t b = (uint8_t)((colour & 0x1F) << 3), gr = (uint8_t)((colour & 0x07E0) >> 3),
            r = (uint8_t)((colour & 0xF800) >> 8);
    size_t n = (size_t)count * rows;
    for (size_t i = 0; i < n; i++) {
        destination[3 * i] = b;
        destination[3 * i + 1] = gr;
        destination[3 * i + 2] = r;
    }
    return 1;
}

int ReadPixelBits(AppContext* ctx, int x, int y)
{
    const GraphicsBlock& g = ctx->graphics;
    if (!HasBuffer(g) || x < 0 || y < 0 || x >= g.framebufferWidth || y >= g.framebufferHeight) return 0;
    int bits = 0;
    const uint16_t* row = g.framebuffer + (size_t)y * g.framebufferWidth;
    // The leftmost pixel is bit 0x80. As a signed value, 1 to 0x7FFF sets the bit, while 0 and
    // 0x8000 upwards, such as white 0xFFFF, leave it clear. Columns past the right edge read as 0.
    for (int k = 0; k < 8 && x + k < g.framebufferWidth; k++)
        if ((int16_t)row[x + k] > 0) bits |= 0x80 >> k;
    return bits;
}

int DrawPixelBits(AppContext* ctx, int x, int y, int bits)
{
    // Writes 1 for a set bit and 0xFFFF for a clear one, which ReadPixelBits turns back into the
    // same bits. Clear bits overwrite the background too.
    for (int k = 0; k < 8; k++) SetPixel(ctx, x + k, y, (bits & (0x80 >> k)) ? 1 : 0xFFFF);
    return 1;
}

int SetDrawColour(AppContext* ctx, int colour)
{
    int previous = ctx->graphics.drawColour;
    ctx->graphics.drawColour = colour;
    return previous;
}

int GetDrawColour(AppContext* ctx) { return ctx->graphics.drawColour; }

int GetCaretRect(AppContext* ctx, int* x, int* y, int* w, int* h)
{
    const GraphicsBlock& g = ctx->graphics;
    // Each output may be null when the caller does not need it.
    if (x) *x = g.caretX;
    if (y) *y = g.caretY;
    if (w) *w = g.caretWidth;
    if (h) *h = g.caretHeight;
    return 1;
}

int SetCaretRect(AppContext* ctx, int x, int y, int w, int h)
{
    // The values are stored as given, without clipping or drawing.
    GraphicsBlock& g = ctx->graphics;
    g.caretX = x;
    g.caretY = y;
    g.caretWidth = w;
    g.caretHeight = h;
    return 1;
}

int ResetCaret(AppContext* ctx)
{
    GraphicsBlock& g = ctx->graphics;
    // Position and focus frame are reset, while the caret's width and height keep their values.
    g.caretX = 0;
    g.caretY = 0;
    g.focusFrame[1] = 0;
    g.focusFrame[0] = 1;
    return 1;
}

int SetFocusFrameMode(AppContext* ctx, int mode)
{
    GraphicsBlock& g = ctx->graphics;
    // The mode takes effect only while the setting is 1; otherwise the frame mode is forced to 0.
    g.focusFrame[0] = g.focusFrameSetting == 1 ? mode : 0;
    return 1;
}

void SetScreenColours(AppContext* ctx, int background, int bevelLight, int bevelDark)
{
    GraphicsBlock& g = ctx->graphics;
    // Nothing is redrawn here: the background shows at the next ClearScreen, the bevel colours at
    // the next DrawBevelBox. Each is cut to 16 bits.
    g.backgroundColour = (uint16_t)background;
    g.bevelLight = (uint16_t)bevelLight;
    g.bevelDark = (uint16_t)bevelDark;
}
