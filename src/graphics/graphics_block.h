// GraphicsBlock: the pixel buffer, the drawing colour, the caret, the font slots and the current
// font metrics, the custom symbols and the text scratch buffer.
#pragma once
#include <cstdint>

struct AppContext;

// One cell of a fixed cell table (kind 1): advance width, a zero byte, 15 rows, bit 15 = leftmost.
struct FontCell {
    uint8_t width;
    uint8_t zero;
    uint16_t rows[15];
};
static_assert(sizeof(FontCell) == 32, "font cells are 32 bytes");

// One glyph of a paged glyph table (kind 3). Advance = leftBearing + extraAdvance + bitmapWidth.
struct FontGlyph {
    int8_t leftBearing;
    int8_t extraAdvance;
    uint8_t bitmapWidth;
    uint32_t* bitmap;  // one word per row (slot height rows), bit 31 = leftmost pixel
};

enum { kFontSlotCount = 20, kFontCellTable = 1, kFontGlyphPages = 3, kTextScratchCodes = 1024 };

struct FontSlot {
    uint8_t nominalWidth = 0;        // kept with the font; not used for drawing
    uint8_t height = 0;              // rows of every glyph; fontHeight when selected
    uint8_t kind = 0;                // kFontCellTable or kFontGlyphPages; 0 while empty
    const FontCell* cells = nullptr; // kind 1: 256 cells indexed by code (built-in, never freed)
    FontGlyph*** pages = nullptr;    // kind 3: 256 pages of 256 glyph pointers (malloc'ed)
};

// Rectangles of the pixel buffer changed since the window was last brought up to date, and the
// calls through which the window layer (installed at start-up) presents them and titles the window.
struct MarkedRect {
    int32_t x, y, w, h;
};
enum { kMaxMarks = 8 };
struct ScreenMarks {
    int32_t count = 0;
    MarkedRect rects[kMaxMarks] = {};
    int64_t firstMarkMicros = 0;  // monotonic time of the oldest mark still waiting
    int64_t maxWaitMicros = 40000;  // a mark made when the oldest has waited this long presents
    void (*present)(AppContext* ctx) = nullptr;
    void (*setTitle)(AppContext* ctx, const char* text) = nullptr;
};

struct GraphicsBlock {
    GraphicsBlock() = default;
    GraphicsBlock(const GraphicsBlock&) = delete;
    GraphicsBlock& operator=(const GraphicsBlock&) = delete;
    ~GraphicsBlock();  // frees loaded fonts and custom symbols still held (font.cpp)

    uint16_t* framebuffer = nullptr;  // RGB565, framebufferWidth x framebufferHeight, row-major
    int32_t framebufferWidth = -1;    // also the row stride
    int32_t framebufferHeight = -1;
    int32_t fontHeight = 0;           // metrics of the current font
    int32_t digitWidth = 0;           // advance of "9"
    int32_t zeroWidth = 0;            // advance of "0"
    int32_t drawColour = 0;           // low 16 bits used: text and bit-pattern primitives
    int32_t currentFont = 0;          // 0..19
    int32_t caretX = 0;
    int32_t caretY = 0;
    int32_t caretWidth = 2;
    int32_t caretHeight = 0;
    int32_t focusFrame[2] = {0, 0};   // [0] focus-frame mode, [1] focus frame shown (recorded only)
    int32_t focusFrameSetting = 1;    // 1: SetFocusFrameMode may switch the focus frame on

    // Screen colours kept in step with the style items (background 148, bevel light 65, dark 66)
    // by the style code through SetScreenColours.
    uint16_t backgroundColour = 0xFFFF;
    uint16_t bevelLight = 0xFFFF;
    uint16_t bevelDark = 0x0000;

    FontSlot fontTable[kFontSlotCount];
    // Custom symbol bitmaps per font slot and code 0..31 (malloc'ed): u16 width, u16 height,
    // u16 reserved, then width x height RGB565 pixels; 0xFFFF is transparent.
    uint16_t* customSymbols[kFontSlotCount][32] = {};

    int32_t rawTextMode = 0;                     // not 0: every byte of a text is one code
    uint16_t textScratch[kTextScratchCodes + 1] = {};  // decoded codes shared by drawing and measuring

    ScreenMarks marks;  // what the window has not been shown yet (screen_refresh.h)
};
