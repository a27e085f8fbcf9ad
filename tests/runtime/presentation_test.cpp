// The window receives what changed: marks gather, each presented rectangle is converted and sent
// alone, the caret bar blinks in the window's format, and start-up presents its first frame once.
// All without a display: the presentation converts and counts, the copy itself is a recorder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/framebuffer.h"
#include "graphics/screen_refresh.h"
#include "runtime/idle_clock.h"
#include "runtime/presentation.h"
#include "runtime/runtime_init.h"
#include "support/bundle_fixture.h"
#include "support/test_context.h"

namespace {

// The copies the window would receive.
struct Copy {
    // Besides recorded copies, the test tables use this as a plain rectangle in screen pixels,
    // both for marks to make and for copies to expect.
    int x, y, w, h;
};
// The blit callback is a plain function that gets only the context and the rectangle, so it
// reaches the running test's list through this pointer. It is null outside SetUp and TearDown, and
// a copy made then would dereference null.
std::vector<Copy>* recorded = nullptr;
void RecordCopy(AppContext*, int x, int y, int w, int h) { recorded->push_back({x, y, w, h}); }

class Presentation : public ::testing::Test {
protected:
    // One list serves the whole test, so tests that loop over cases clear it at the start of each
    // case.
    std::vector<Copy> copies;
    void SetUp() override { recorded = &copies; }
    void TearDown() override { recorded = nullptr; }

    // Builds a context whose presentations end up in the copies list instead of a window. The
    // set-up result is checked with EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    TestContext Window(int w, int h, WindowFormatKind kind)
    {
        TestContext ctx = CreateTestContext(w, h);
        EXPECT_EQ(SetUpPresentation(ctx.get(), kind), 1);
        ctx->runtime.presentation.windowBlit = RecordCopy;
        // 2^40 microseconds is about 12.7 days, so no mark gets old enough during a test to be
        // presented by the next one.
        ctx->graphics.marks.maxWaitMicros = 1LL << 40;  // presented only when asked
        return ctx;
    }
};

// Every pixel of the window image that differs from a zero pixel, as (x, y) indexes.
std::vector<int> ChangedPixels(AppContext* ctx)
{
    const PresentationState& p = ctx->runtime.presentation;
    const GraphicsBlock& g = ctx->graphics;
    std::vector<int> changed;
    // An index is y * width + x with no padding between rows, so pixel (3, 2) of a 12 pixel wide
    // window is 27.
    for (int i = 0; i < g.framebufferWidth * g.framebufferHeight; i++) {
        uint32_t v = 0;
        switch (p.format) {
        // Two pixels share a byte, the even index in the low four bits. Pixel 27 is in byte 13
        // and, being odd, is shifted down by 4.
        case FORMAT_GREY4: v = (((const uint8_t*)p.conversionBuffer)[i / 2] >> ((i & 1) * 4)) & 0x0F; break;
        case FORMAT_GREY8:
        case FORMAT_BGR233:
        case FORMAT_RGB332: v = ((const uint8_t*)p.conversionBuffer)[i]; break;
        case FORMAT_RGB444:
        case FORMAT_RGB555: v = ((const uint16_t*)p.conversionBuffer)[i]; break;
        case FORMAT_XRGB8888: v = ((const uint32_t*)p.conversionBuffer)[i]; break;
        // The native format has no conversion buffer to read, so the result is empty for it and
        // tests look at the framebuffer instead.
        case FORMAT_NATIVE565: break;
        }
        if (v) changed.push_back(i);
    }
    return changed;
}

TEST_F(Presentation, AMarkedRectangleConvertsAndSendsOnlyItsPixels)
{
    struct Case {
        const char* id;
        WindowFormatKind kind;
        // For grey4, 15 pixels of 4 bits are 7.5 bytes, rounded up once for the whole rectangle to
        // 8. Rounding each row of 5 pixels would give 9.
        long bytes;  // of the 5 x 3 rectangle in the window format
    } cases[] = {
        {"grey4", FORMAT_GREY4, 8},    {"grey8", FORMAT_GREY8, 15},   {"bgr233", FORMAT_BGR233, 15},
        {"rgb332", FORMAT_RGB332, 15}, {"rgb444", FORMAT_RGB444, 30}, {"rgb555", FORMAT_RGB555, 30},
        {"xrgb", FORMAT_XRGB8888, 60}, {"native", FORMAT_NATIVE565, 30},
    };
    for (const Case& c : cases) {
        copies.clear();
        TestContext ctx = Window(12, 8, c.kind);
        // All 12 x 8 = 96 pixels are made white, so any pixel converted outside the marked
        // rectangle would also turn up as non-zero in the window image.
        std::fill(ctx->graphics.framebuffer, ctx->graphics.framebuffer + 96, (uint16_t)0xFFFF);
        RefreshRect(ctx.get(), 3, 2, 5, 3);
        EXPECT_EQ(PresentMarks(ctx.get()), 1) << c.id;
        ASSERT_EQ(copies.size(), 1u) << c.id;
        EXPECT_EQ(copies[0].x, 3) << c.id;
        EXPECT_EQ(copies[0].y, 2) << c.id;
        EXPECT_EQ(copies[0].w, 5) << c.id;
        EXPECT_EQ(copies[0].h, 3) << c.id;
        EXPECT_EQ(ctx->runtime.presentation.bytesSent, c.bytes) << c.id;
        // Native pixels need no conversion, so the buffer is never allocated and the counter stays
        // 0. The image comparison below would have nothing to read.
        if (c.kind == FORMAT_NATIVE565) {
            EXPECT_EQ(ctx->runtime.presentation.conversionBuffer, nullptr) << c.id;
            EXPECT_EQ(ctx->runtime.presentation.pixelsConverted, 0) << c.id;
            continue;
        }
        // Row by row, in the same order as ChangedPixels walks the image: 27 to 31, 39 to 43 and
        // 51 to 55.
        std::vector<int> expected;
        for (int y = 2; y < 5; y++)
            for (int x = 3; x < 8; x++) expected.push_back(y * 12 + x);
        EXPECT_EQ(ChangedPixels(ctx.get()), expected) << c.id;
        EXPECT_EQ(ctx->runtime.presentation.pixelsConverted, 15) << c.id;
        // The marks are gone: presenting again sends nothing.
        EXPECT_EQ(PresentMarks(ctx.get()), 0) << c.id;
        EXPECT_EQ(copies.size(), 1u) << c.id;
    }
}

TEST_F(Presentation, MarksAreClippedToTheScreen)
{
    // In "origin" the span from -10 to 10 keeps only 0 to 10. In "far-edges" x runs from 35 to 55
    // and is cut at 40, y from 25 to 45 and is cut at 30, which leaves 5 x 5. The last two cases
    // lie fully outside, one starting exactly at the right edge.
    struct Case {
        const char* id;
        int x, y, w, h;
        Copy sent;  // w 0: nothing is sent
    } cases[] = {
        {"origin", -10, -10, 20, 20, {0, 0, 10, 10}},
        {"far-edges", 35, 25, 20, 20, {35, 25, 5, 5}},
        {"exact-edges", 30, 20, 10, 10, {30, 20, 10, 10}},
        {"whole", 0, 0, 40, 30, {0, 0, 40, 30}},
        {"empty-width", 2, 2, 0, 3, {0, 0, 0, 0}},
        {"negative-height", 2, 2, 3, -1, {0, 0, 0, 0}},
        {"outside-right", 40, 0, 10, 10, {0, 0, 0, 0}},
        {"outside-above", 0, -20, 10, 10, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        copies.clear();
        TestContext ctx = Window(40, 30, FORMAT_RGB332);
        RefreshRect(ctx.get(), c.x, c.y, c.w, c.h);
        PresentMarks(ctx.get());
        // A mark with nothing left after clipping must not count as a presentation either.
        if (c.sent.w == 0) {
            EXPECT_TRUE(copies.empty()) << c.id;
            EXPECT_EQ(ctx->runtime.presentation.presentCount, 0) << c.id;
            continue;
        }
        ASSERT_EQ(copies.size(), 1u) << c.id;
        EXPECT_EQ(copies[0].x, c.sent.x) << c.id;
        EXPECT_EQ(copies[0].y, c.sent.y) << c.id;
        EXPECT_EQ(copies[0].w, c.sent.w) << c.id;
        EXPECT_EQ(copies[0].h, c.sent.h) << c.id;
        // The conversion works on the clipped rectangle: "far-edges" converts 25 pixels, not the
        // 400 that were asked for.
        EXPECT_EQ(ctx->runtime.presentation.pixelsConverted, (long)c.sent.w * c.sent.h) << c.id;
    }
}

// Covered pixels of a list of copies (each pixel counted once).
long Covered(const std::vector<Copy>& list, int w, int h)
{
    // One flag per screen pixel. The loops index it without a bounds check, so the rectangles
    // passed in must lie inside w x h.
    std::vector<char> seen((size_t)w * h, 0);
    for (const Copy& c : list)
        for (int y = c.y; y < c.y + c.h; y++)
            for (int x = c.x; x < c.x + c.w; x++) seen[(size_t)y * w + x] = 1;
    return std::count(seen.begin(), seen.end(), 1);
}

// Adds up plain areas, so a pixel in two rectangles counts twice. The sum therefore equals Covered
// only when no two rectangles overlap, which is how the test below detects pixels sent twice.
long Sent(const std::vector<Copy>& list)
{
    long total = 0;
    for (const Copy& c : list) total += (long)c.w * c.h;
    return total;
}

TEST_F(Presentation, MarksGatherUntilPresentedAndMergeOnlyWhatTouches)
{
    // Marks that touch or overlap become one rectangle: "overlapping" spans x 0 to 15 over 10
    // rows, 150 pixels rather than 200. "many-small" makes ten separate marks but expects only
    // eight copies, so some must be joined across unmarked space.
    struct Case {
        const char* id;
        std::vector<Copy> marks;
        size_t copies;  // rectangles sent
        long pixels;    // pixels sent
    } cases[] = {
        {"same-twice", {{10, 10, 20, 10}, {10, 10, 20, 10}}, 1, 200},
        {"inside", {{0, 0, 100, 50}, {10, 10, 5, 5}}, 1, 5000},
        {"side-by-side", {{0, 0, 10, 10}, {10, 0, 10, 10}}, 1, 200},
        {"overlapping", {{0, 0, 10, 10}, {5, 0, 10, 10}}, 1, 150},
        {"apart", {{0, 0, 10, 10}, {100, 100, 10, 10}}, 2, 200},
        {"whole-swallows", {{0, 0, 10, 10}, {100, 100, 10, 10}, {0, 0, 160, 120}}, 1, 160 * 120},
        {"many-small", {{0, 0, 2, 2}, {20, 0, 2, 2}, {40, 0, 2, 2}, {60, 0, 2, 2}, {80, 0, 2, 2}, {100, 0, 2, 2},
                        {120, 0, 2, 2}, {140, 0, 2, 2}, {0, 100, 2, 2}, {20, 100, 2, 2}}, 8, -1},
    };
    for (const Case& c : cases) {
        copies.clear();
        TestContext ctx = Window(160, 120, FORMAT_XRGB8888);
        for (const Copy& m : c.marks) RefreshRect(ctx.get(), m.x, m.y, m.w, m.h);
        EXPECT_TRUE(copies.empty()) << c.id;  // nothing reaches the window before the presentation
        PresentMarks(ctx.get());
        EXPECT_EQ(copies.size(), c.copies) << c.id;
        // The sent area of "many-small" depends on which marks were joined, so -1 leaves it
        // unchecked.
        if (c.pixels >= 0) {
            EXPECT_EQ(Sent(copies), c.pixels) << c.id;
        }
        // Every marked pixel is sent; what is sent goes out once.
        EXPECT_EQ(Covered(copies, 160, 120), Sent(copies)) << c.id;
        // More may be sent than was marked, because a joined rectangle also includes the pixels
        // between its marks.
        EXPECT_GE(Covered(copies, 160, 120), Covered(c.marks, 160, 120)) << c.id;
        // The counter goes up once per presentation, not per copy, so it is 1 even when eight
        // rectangles go out.
        EXPECT_EQ(ctx->runtime.presentation.presentCount, 1) << c.id;
    }
}

TEST_F(Presentation, MarksWaitingTooLongArePresentedByTheNextMark)
{
    TestContext ctx = Window(40, 30, FORMAT_NATIVE565);
    ctx->graphics.marks.maxWaitMicros = 0;  // a script loop that never returns to the pump
    RefreshRect(ctx.get(), 0, 0, 4, 4);
    RefreshRect(ctx.get(), 10, 10, 4, 4);
    // PresentMarks is never called here. With a wait limit of 0 each mark is sent from within
    // RefreshRect, so the two stay separate copies and no mark is left over.
    EXPECT_EQ(copies.size(), 2u);
    EXPECT_EQ(ctx->graphics.marks.count, 0);
}

TEST_F(Presentation, BusySignIsShownAtOnceAndAlone)
{
    TestContext ctx = Window(100, 80, FORMAT_XRGB8888);
    DrawBusyIndicator(ctx.get());
    // The copy arrives without a call to PresentMarks and despite the long wait limit. The 21 x 21
    // sign at (40, 30) has its middle pixel at (50, 40), the centre of the 100 x 80 screen.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].x, 40);
    EXPECT_EQ(copies[0].y, 30);
    EXPECT_EQ(copies[0].w, 21);
    EXPECT_EQ(copies[0].h, 21);
}

// Keeps the pointer the callback was given, not a copy of the text, so it is compared right after
// each call.
const char* titleSeen = nullptr;
void RecordTitle(AppContext*, const char* text) { titleSeen = text; }

TEST_F(Presentation, WindowTitleReachesTheWindowLayerOnlyWhenThereIsOne)
{
    TestContext ctx = Window(8, 8, FORMAT_NATIVE565);
    titleSeen = nullptr;
    SetWindowTitle(ctx.get(), "Orders");  // no window layer yet: nothing happens
    EXPECT_EQ(titleSeen, nullptr);
    ctx->runtime.presentation.windowTitle = RecordTitle;
    SetWindowTitle(ctx.get(), "Orders");
    EXPECT_STREQ(titleSeen, "Orders");
    // A null title is passed on as an empty string, so the window layer need not handle null.
    SetWindowTitle(ctx.get(), nullptr);
    EXPECT_STREQ(titleSeen, "");
}

TEST_F(Presentation, CaretBlinkInvertsTheBarTwiceBackToThePicture)
{
    const WindowFormatKind kinds[] = {FORMAT_NATIVE565, FORMAT_GREY4, FORMAT_GREY8, FORMAT_RGB332, FORMAT_RGB555, FORMAT_XRGB8888};
    for (WindowFormatKind kind : kinds) {
        copies.clear();
        TestContext ctx = Window(16, 16, kind);
        PresentationState& p = ctx->runtime.presentation;
        GraphicsBlock& g = ctx->graphics;
        // The largest value, 255 * 97 = 24735, fits in 16 bits, so all 256 pixels differ and a
        // change in the wrong place cannot go unnoticed.
        for (int k = 0; k < 256; k++) g.framebuffer[k] = (uint16_t)(k * 97);
        RefreshScreen(ctx.get());
        PresentMarks(ctx.get());
        // Native has no conversion buffer; a size of 0 makes the snapshot empty, and the check on
        // size at the end keeps memcmp from comparing it.
        long size = ConversionBufferSize(kind, 16, 16);
        std::vector<uint8_t> converted((uint8_t*)p.conversionBuffer, (uint8_t*)p.conversionBuffer + size);
        std::vector<uint16_t> pixels(g.framebuffer, g.framebuffer + 256);
        g.caretX = 3, g.caretY = 2, g.fontHeight = 5;
        BlinkCaret(ctx.get());
        // The first copy is the whole screen presented above, the second is the bar alone.
        ASSERT_EQ(copies.size(), 2u) << kind;
        EXPECT_EQ(copies[1].x, 3) << kind;
        EXPECT_EQ(copies[1].w, 2) << kind;
        EXPECT_EQ(copies[1].h, 5) << kind;
        if (kind == FORMAT_NATIVE565) {  // inverted in the pixel buffer itself
            // The operand of ~ is promoted to int, so the cast back to 16 bits is needed for the
            // comparison to hold.
            EXPECT_EQ(g.framebuffer[2 * 16 + 3], (uint16_t)~pixels[2 * 16 + 3]) << kind;
            EXPECT_EQ(g.framebuffer[2 * 16 + 5], pixels[2 * 16 + 5]) << kind;  // two pixels wide
            EXPECT_EQ(g.framebuffer[7 * 16 + 3], pixels[7 * 16 + 3]) << kind;  // fontHeight rows
        } else {
            // Converted formats invert the bar in the window image only, so the script's own
            // picture never contains the caret.
            EXPECT_NE(0, std::memcmp(converted.data(), p.conversionBuffer, (size_t)size)) << kind;
            EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), g.framebuffer)) << kind;  // pixel buffer untouched
        }
        // Inverting the same bits again restores them, so no copy of the pixels under the bar is
        // needed as long as the caret has not moved.
        BlinkCaret(ctx.get());
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), g.framebuffer)) << kind;
        if (size) {
            EXPECT_EQ(0, std::memcmp(converted.data(), p.conversionBuffer, (size_t)size)) << kind;
        }
    }
}

TEST_F(Presentation, CaretOutsideTheScreenDoesNothing)
{
    TestContext ctx = Window(16, 16, FORMAT_NATIVE565);
    GraphicsBlock& g = ctx->graphics;
    // Above, left, and just past the right edge. The last bar would fill rows 12 to 15 of 16 and
    // end exactly at the bottom edge, which is expected to draw nothing as well.
    struct Case {
        int x, y, fontHeight;
    } cases[] = {{0, -1, 4}, {-1, 0, 4}, {16, 0, 4}, {0, 12, 4}};
    for (const Case& c : cases) {
        g.caretX = c.x, g.caretY = c.y, g.fontHeight = c.fontHeight;
        BlinkCaret(ctx.get());
    }
    EXPECT_TRUE(copies.empty());
    for (int k = 0; k < 256; k++) EXPECT_EQ(g.framebuffer[k], 0);
}

TEST_F(Presentation, StartUpPresentsTheFirstFrameOnce)
{
    std::string dir = MakeScratchDir("present_startup");
    ASSERT_TRUE(MakeFixtureBundle({{"start.htm", "hello"}}, dir + "/app.zad"));
    TestContext ctx = Window(320, 240, FORMAT_XRGB8888);
    // The bundle is opened by a relative name, so the test enters its folder. The working
    // directory belongs to the whole process and is put back afterwards for later tests.
    std::string cwd = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(InitRuntime(ctx.get(), "app.zad"), 1);
    ShowStartPage(ctx.get());
    RefreshScreen(ctx.get());  // as the program entry does after the start page
    EXPECT_TRUE(copies.empty());
    PresentMarks(ctx.get());  // the pump's first wait
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    ASSERT_EQ(copies.size(), 1u);
    // The start page and the full refresh both leave marks, yet they go out as one frame of 76800
    // pixels. Presenting them separately would raise both totals.
    EXPECT_EQ(Sent(copies), 320L * 240);
    EXPECT_EQ(ctx->runtime.presentation.pixelsConverted, 320L * 240);
}

}  // namespace

namespace {

// The start-up frame carries the caret: one copy, the bar inverted in it, and the idle wait that
// follows sends nothing more until the caret's next blink is due.
TEST_F(Presentation, StartUpFrameCarriesTheCaretInItsOneCopy)
{
    const WindowFormatKind kinds[] = {FORMAT_NATIVE565, FORMAT_RGB555, FORMAT_XRGB8888};
    for (WindowFormatKind kind : kinds) {
        copies.clear();
        TestContext ctx = Window(16, 16, kind);
        GraphicsBlock& g = ctx->graphics;
        g.caretX = 3, g.caretY = 2, g.fontHeight = 5;
        RefreshScreen(ctx.get());
        // The bar lies inside the full-screen mark, so it travels with that rectangle and adds no
        // copy of its own.
        EXPECT_EQ(PresentMarksWithCaret(ctx.get()), 1) << kind;
        ASSERT_EQ(copies.size(), 1u) << kind;
        EXPECT_EQ(Sent(copies), 16L * 16) << kind;
        // The framebuffer starts out as zeros, so an inverted pixel reads 0xFFFF and in the
        // converted formats only the bar is non-zero.
        if (kind == FORMAT_NATIVE565)
            EXPECT_EQ(g.framebuffer[2 * 16 + 3], 0xFFFF) << kind;
        else
            EXPECT_EQ(ChangedPixels(ctx.get()).size(), 10u) << kind;  // 2 x 5 bar, nothing else

        IdleClock clock;
        uint32_t now = 5000000;
        ServiceIdle(ctx.get(), &clock, now);
        EXPECT_EQ(copies.size(), 1u) << kind;  // no blink right after the frame
        // The frame already showed the caret, so this blink inverts the bar back and leaves an
        // all-zero picture.
        ServiceIdle(ctx.get(), &clock, now + 600000);
        ASSERT_EQ(copies.size(), 2u) << kind;  // the first blink, a period later, turns it off
        EXPECT_EQ(copies[1].w, 2) << kind;
        if (kind == FORMAT_NATIVE565) EXPECT_EQ(g.framebuffer[2 * 16 + 3], 0) << kind;
        else EXPECT_TRUE(ChangedPixels(ctx.get()).empty()) << kind;
    }
}

// A caret outside the marks still reaches the window: its bar is sent beside them.
TEST_F(Presentation, CaretOutsideTheMarksIsSentBesideThem)
{
    TestContext ctx = Window(16, 16, FORMAT_XRGB8888);
    GraphicsBlock& g = ctx->graphics;
    g.caretX = 10, g.caretY = 8, g.fontHeight = 4;
    RefreshRect(ctx.get(), 0, 0, 4, 4);
    // The result counts the caret's copy too: one for the marked corner and one for the bar, which
    // follows it.
    EXPECT_EQ(PresentMarksWithCaret(ctx.get()), 2);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1].x, 10);
    EXPECT_EQ(copies[1].y, 8);
    EXPECT_EQ(copies[1].w, 2);
    EXPECT_EQ(copies[1].h, 4);
}

}  // namespace
