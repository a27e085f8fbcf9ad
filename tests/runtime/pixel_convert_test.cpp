// Window pixel formats, refresh clipping and the caret bar, without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/pixel_convert.h"
#include "runtime/presentation.h"
#include "support/test_context.h"

namespace {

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
    EXPECT_EQ(grey.low[0xFF], 43);
    EXPECT_EQ(grey.high[0xFF], 206);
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
    uint8_t out[2] = {};
    ConvertWhole(FORMAT_GREY4, grey, src, 4, 1, out);
    EXPECT_EQ(out[0], 0x0F);
    EXPECT_EQ(out[1], 0xF0);
}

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

class PresentationTest : public ::testing::Test {
protected:
    void TearDown() override { ReleasePresentation(); }
};

TEST_F(PresentationTest, RefreshRectConvertsOnlyTheRectangleInEightBitColour)
{
    TestContext ctx = CreateTestContext(8, 4);
    ASSERT_EQ(SetUpPresentation(ctx.get(), FORMAT_RGB332), 1);
    for (int k = 0; k < 32; k++) ctx->graphics.framebuffer[k] = 0xF800;
    long before = Presentation().blitCount;
    RefreshRect(ctx.get(), 6, 2, 5, 5);  // reaches past the right and bottom edges
    const uint8_t* out = (const uint8_t*)Presentation().conversionBuffer;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) EXPECT_EQ(out[y * 8 + x], (x >= 6 && y >= 2) ? 0xE0 : 0) << x << "," << y;
    EXPECT_EQ(Presentation().blitCount, before + 1);
    RefreshRect(ctx.get(), 2, 2, 0, 3);  // empty rectangle: nothing at all
    EXPECT_EQ(Presentation().blitCount, before + 1);
}

TEST_F(PresentationTest, RefreshRectConvertsEverythingAtOtherDepths)
{
    TestContext ctx = CreateTestContext(4, 4);
    ASSERT_EQ(SetUpPresentation(ctx.get(), FORMAT_XRGB8888), 1);
    for (int k = 0; k < 16; k++) ctx->graphics.framebuffer[k] = 0xFFFF;
    RefreshRect(ctx.get(), 0, 0, 1, 1);
    const uint32_t* out = (const uint32_t*)Presentation().conversionBuffer;
    for (int k = 0; k < 16; k++) EXPECT_EQ(out[k], 0xF8FCF8u) << k;
}

TEST_F(PresentationTest, NativeFormatHasNoConversionBuffer)
{
    TestContext ctx = CreateTestContext(4, 4);
    ASSERT_EQ(SetUpPresentation(ctx.get(), FORMAT_NATIVE565), 1);
    EXPECT_EQ(Presentation().conversionBuffer, nullptr);
    long before = Presentation().blitCount;
    RefreshRect(ctx.get(), 1, 1, 1, 1);
    EXPECT_EQ(Presentation().blitCount, before + 1);
}

TEST_F(PresentationTest, CaretBlinkInvertsTheBarTwiceBackToThePicture)
{
    const WindowFormatKind kinds[] = {FORMAT_NATIVE565, FORMAT_GREY4, FORMAT_GREY8, FORMAT_RGB332, FORMAT_RGB555, FORMAT_XRGB8888};
    for (WindowFormatKind kind : kinds) {
        TestContext ctx = CreateTestContext(16, 16);
        ASSERT_EQ(SetUpPresentation(ctx.get(), kind), 1);
        GraphicsBlock& g = ctx->graphics;
        for (int k = 0; k < 256; k++) g.framebuffer[k] = (uint16_t)(k * 97);
        RefreshScreen(ctx.get());
        long size = ConversionBufferSize(kind, 16, 16);
        std::vector<uint8_t> converted((uint8_t*)Presentation().conversionBuffer,
                                       (uint8_t*)Presentation().conversionBuffer + size);
        std::vector<uint16_t> pixels(g.framebuffer, g.framebuffer + 256);
        g.caretX = 3, g.caretY = 2, g.fontHeight = 5;
        BlinkCaret(ctx.get());
        if (kind == FORMAT_NATIVE565) {  // inverted in the pixel buffer itself
            EXPECT_EQ(g.framebuffer[2 * 16 + 3], (uint16_t)~pixels[2 * 16 + 3]) << kind;
            EXPECT_EQ(g.framebuffer[2 * 16 + 5], pixels[2 * 16 + 5]) << kind;  // two pixels wide
            EXPECT_EQ(g.framebuffer[7 * 16 + 3], pixels[7 * 16 + 3]) << kind;  // fontHeight rows
        } else {
            EXPECT_NE(0, std::memcmp(converted.data(), Presentation().conversionBuffer, (size_t)size)) << kind;
            EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), g.framebuffer)) << kind;  // pixel buffer untouched
        }
        BlinkCaret(ctx.get());
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), g.framebuffer)) << kind;
        if (size) {
            EXPECT_EQ(0, std::memcmp(converted.data(), Presentation().conversionBuffer, (size_t)size)) << kind;
        }
        ReleasePresentation();
    }
}

TEST_F(PresentationTest, CaretOutsideTheScreenDoesNothing)
{
    TestContext ctx = CreateTestContext(16, 16);
    ASSERT_EQ(SetUpPresentation(ctx.get(), FORMAT_NATIVE565), 1);
    GraphicsBlock& g = ctx->graphics;
    struct Case {
        int x, y, fontHeight;
    } cases[] = {{0, -1, 4}, {-1, 0, 4}, {16, 0, 4}, {0, 12, 4}};
    long before = Presentation().blitCount;
    for (const Case& c : cases) {
        g.caretX = c.x, g.caretY = c.y, g.fontHeight = c.fontHeight;
        BlinkCaret(ctx.get());
    }
    EXPECT_EQ(Presentation().blitCount, before);
    for (int k = 0; k < 256; k++) EXPECT_EQ(g.framebuffer[k], 0);
}

}  // namespace
