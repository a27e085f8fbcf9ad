// Conversion of RGB565 pixels into the window's pixel format, and the caret bar inversion. Pure
// functions over buffers, so that every window format is testable without a display.
#pragma once
#include <cstdint>

struct AppContext;

// How the window's pixels are built from RGB565 pixels; chosen once at start-up.
enum WindowFormatKind {
    FORMAT_NATIVE565,  // depth 16 with an RGB565 visual: the image uses the pixel buffer itself
    FORMAT_GREY4,      // depth 4: two 4-bit greys per byte, first pixel in the low nibble
    FORMAT_GREY8,      // depth 8 grey visuals (presentation mode 0)
    FORMAT_BGR233,     // depth 8 true colour with red mask 0x07 (mode 1)
    FORMAT_RGB332,     // depth 8 other true colour (mode 2)
    FORMAT_RGB444,     // depth 12
    FORMAT_RGB555,     // depth 16 without an RGB565 visual
    FORMAT_XRGB8888,   // depth 24 true colour (mode 3)
};

struct GreyTables {
    uint8_t low[256];   // indexed by the low byte of a pixel
    uint8_t high[256];  // indexed by the high byte
};

void BuildGreyTables(GreyTables* tables);
inline uint8_t GreyOf(const GreyTables& t, uint16_t p) { return (uint8_t)(t.low[p & 0xFF] + t.high[p >> 8]); }

// Bytes of the conversion buffer for a w x h screen; 0 for the native format.
long ConversionBufferSize(WindowFormatKind kind, int w, int h);

// Converts every pixel of the w x h buffer (row stride w) into out.
void ConvertWhole(WindowFormatKind kind, const GreyTables& grey, const uint16_t* src, int w, int h, void* out);
// Converts only the rectangle (same row stride in both buffers); the caller has clipped it.
void ConvertRect(WindowFormatKind kind, const GreyTables& grey, const uint16_t* src, int stride, int x, int y,
                 int w, int h, void* out);
// One pixel in the window format (for the 4-bit format the grey nibble in the low bits).
uint32_t ConvertPixel(WindowFormatKind kind, const GreyTables& grey, uint16_t p);

struct ClipRect {
    int x, y, w, h;
};
// Clips a rectangle to the view: negative x/y shorten the size, the far edges are cut at the view.
ClipRect ClipToView(int x, int y, int w, int h, int viewWidth, int viewHeight);

// Whether the caret bar may be drawn at all (inside the screen, below the top, above the bottom).
bool CaretVisible(const AppContext* ctx);
// Inverts every bit of the 2-pixel-wide caret bar: in the pixel buffer when buffer is null (the
// native format), otherwise in the conversion buffer in the window's format.
void InvertCaretBar(AppContext* ctx, WindowFormatKind kind, void* buffer);
