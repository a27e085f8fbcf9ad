// Window pixel formats and refresh clipping, without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/pixel_convert.h"

namespace {

// Checks the conversion of 16-bit 5-6-5 pixels to the window's format, first pixel by pixel and
// then for a packed row, and the clipping of a refresh rectangle to the screen. The grey formats
// take their values from tables built beforehand; the colour cases are converted from the pixel's
// bits alone.
struct PixelCase {
    const char* id;
    WindowFormatKind kind;
    uint16_t in;
    uint32_t out;
};

TEST(PixelConvert, FormatsTable)
{
    GreyTables grey;
    BuildGreyTables(&grey);
    // The tables are indexed by the low and high byte of a pixel and their entries are added:
    // white is 43 + 206 = 249, the first case below, and its top four bits give 15 in four-bit
    // grey.
    EXPECT_EQ(grey.low[0xFF], 43);
    EXPECT_EQ(grey.high[0xFF], 206);
    // Widened channels are shifted up with zeros below, so white becomes F8FCF8 and not FFFFFF.
    // Narrowed ones keep their top bits. BGR233 has red in the lowest three bits, the reverse of
    // RGB332.
    const PixelCase cases[] = {
        {"grey8-1", FORMAT_GREY8, 0xFFFF, 249},
        {"grey8-2", FORMAT_GREY8, 0x0000, 0},
        {"grey8-3", FORMAT_GREY8, 0xF800, 76},  // pure red: 248 * 0.31
        {"grey4-1", FORMAT_GREY4, 0xFFFF, 15},
        {"xrgb-1", FORMAT_XRGB8888, 0xFFFF, 0xF8FCF8},
        {"xrgb-2", FORMAT_XRGB8888, 0xF800, 0xF80000},
        {"xrgb-3", FORMAT_XRGB8888, 0x07E0, 0x00FC00},
        {"xrgb-4", FORMAT_XRGB8888, 0x001F, 0x0000F8},
        {"555-1", FORMAT_RGB555, 0xFFFF, 0xFBFF},
        {"555-2", FORMAT_RGB555, 0x07E0, 0x03E0},
        {"444-1", FORMAT_RGB444, 0xFFFF, 0x0FFF},
        {"444-2", FORMAT_RGB444, 0xF800, 0x0F00},
        {"332-1", FORMAT_RGB332, 0xF800, 0xE0},
        {"332-2", FORMAT_RGB332, 0x07E0, 0x1C},
        {"332-3", FORMAT_RGB332, 0x001F, 0x03},
        {"233-1", FORMAT_BGR233, 0xF800, 0x07},
        {"233-2", FORMAT_BGR233, 0x07E0, 0x38},
        {"233-3", FORMAT_BGR233, 0x001F, 0xC0},
        {"565-1", FORMAT_NATIVE565, 0x1234, 0x1234},
    };
    for (const PixelCase& c : cases) EXPECT_EQ(ConvertPixel(c.kind, grey, c.in), c.out) << c.id;
}

TEST(PixelConvert, FourBitGreyPacksPairsLowNibbleFirst)
{
    GreyTables grey;
    BuildGreyTables(&grey);
    uint16_t src[4] = {0xFFFF, 0x0000, 0x0000, 0xFFFF};
    // Four pixels of four bits each fill exactly two bytes.
    uint8_t out[2] = {};
    ConvertWhole(FORMAT_GREY4, grey, src, 4, 1, out);
    EXPECT_EQ(out[0], 0x0F);
    EXPECT_EQ(out[1], 0xF0);
}

// Cutting at the left or top also shortens the rectangle: x = -10 with width 20 leaves 0 and 10.
// Beyond the right edge x stays and the width becomes 640 - 700 = -60, so callers must take a
// width or height of zero or less as empty.
TEST(PixelConvert, ClipToView)
{
    struct Case {
        const char* id;
        int x, y, w, h;
        ClipRect expected;
    } cases[] = {
        {"clip-1", -10, -10, 20, 20, {0, 0, 10, 10}},
        {"clip-2", 630, 470, 20, 20, {630, 470, 10, 10}},
        {"clip-3", 0, 0, 640, 480, {0, 0, 640, 480}},
        {"clip-4", 700, 0, 10, 10, {700, 0, -60, 10}},  // entirely outside: nothing left to convert
    };
    for (const auto& c : cases) {
        ClipRect r = ClipToView(c.x, c.y, c.w, c.h, 640, 480);
        EXPECT_EQ(r.x, c.expected.x) << c.id;
        EXPECT_EQ(r.y, c.expected.y) << c.id;
        EXPECT_EQ(r.w, c.expected.w) << c.id;
        EXPECT_EQ(r.h, c.expected.h) << c.id;
    }
}

}  // namespace
