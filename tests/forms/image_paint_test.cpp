// IMAGE controls painted from the files of a fixture bundle: sizes taken from the file, scaling,
// transparency, colour adjustments, kept copies, hidden images and a reference picture.
#include <cstring>

#include "forms/paint.h"
#include "graphics/framebuffer.h"
#include "forms/image_paint.h"
#include "graphics/image.h"
#include "page_fixture.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"

namespace {

constexpr uint16_t kMagenta = 0xF81F;

// A 32 x 24 picture: colour gradients with a magenta disc in the middle (the transparent colour
// of the tests) and a dark frame.
std::vector<uint16_t> Picture()
{
    std::vector<uint16_t> px(32 * 24);
    for (int y = 0; y < 24; y++) {
        for (int x = 0; x < 32; x++) {
            uint16_t p = (uint16_t)(((x * 31 / 31) << 11) | ((y * 63 / 23) << 5) | (31 - x));
            int dx = x - 16, dy = y - 12;
            if (dx * dx + dy * dy < 36) p = kMagenta;
            if (x == 0 || y == 0 || x == 31 || y == 23) p = 0x2104;
            px[(size_t)y * 32 + x] = p;
        }
    }
    return px;
}

std::string FileOf(int kind, int transparent = 0)
{
    std::vector<uint16_t> px = Picture();
    std::vector<uint8_t> bytes;
    if (kind == kImagePalette) {  // a palette holds at most 255 colours: quantise
        for (uint16_t& p : px) p &= 0xC718;
    }
    EXPECT_EQ(EncodeImageFile(kind, 32, 24, px.data(), transparent, kMagenta, &bytes), 1);
    return std::string(bytes.begin(), bytes.end());
}

class ImagePaint : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        RegisterImagePainters(ctx.get());
        std::string dir = MakeScratchDir(std::string("image_paint_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(MakeFixtureBundle({{"raw.bin", FileOf(kImageRaw)},
                                       {"pal.bin", FileOf(kImagePalette)},
                                       {"packed.bin", FileOf(kImageCompressed, 1)},
                                       {"broken.bin", FileOf(kImageRaw).substr(0, 100)},
                                       {"photo.png", "not an image of ours"}},
                                      dir + "/app.zad"));
        ASSERT_EQ(OpenBundle(ctx.get(), (dir + "/app.zad").c_str(), 200), 1);
    }
    void TearDown() override
    {
        CloseBundle(ctx.get());
        PageTest::TearDown();
    }
    uint16_t Px(int x, int y) { return ctx->graphics.framebuffer[y * 640 + x]; }
    // Builds and paints a page; returns its first control.
    Control* Paint(const std::string& page)
    {
        Reset();
        EXPECT_EQ(Build(page), kBuildDone);
        PaintPage(ctx.get());
        return Nth(0);
    }
    // The bounding box of pixels that differ from the page background.
    void Drawn(int* x0, int* y0, int* x1, int* y1)
    {
        uint16_t back = ctx->graphics.backgroundColour;
        *x0 = *y0 = 1 << 20, *x1 = *y1 = -1;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                if (Px(x, y) != back) *x0 = std::min(*x0, x), *y0 = std::min(*y0, y), *x1 = std::max(*x1, x), *y1 = std::max(*y1, y);
    }
};

TEST_F(ImagePaint, SizeAndPlaceComeFromTheFile)
{
    struct Case {
        const char* id;
        const char* tag;
        int w, h;           // control size after painting
        int x0, y0, x1, y1; // drawn box; x1 -1 when nothing is drawn
    } cases[] = {
        {"raw", "<IMAGE X='10' Y='20' SRC='!raw.bin'>", 32, 24, 10, 20, 41, 43},
        {"palette", "<IMAGE X='10' Y='20' SRC='!PAL.BIN'>", 32, 24, 10, 20, 41, 43},
        {"compressed", "<IMAGE X='10' Y='20' SRC='@packed.bin'>", 32, 24, 10, 20, 41, 43},
        {"dest-width-keeps-aspect", "<IMAGE X='10' Y='20' SRC='!raw.bin' DESTW='64'>", 32, 24, 10, 20, 73, 67},
        {"dest-height-keeps-aspect", "<IMAGE X='10' Y='20' SRC='!raw.bin' DESTH='12'>", 32, 24, 10, 20, 25, 31},
        {"both-dest-sizes", "<IMAGE X='10' Y='20' SRC='!raw.bin' DESTW='8' DESTH='50'>", 32, 24, 10, 20, 17, 69},
        {"cache-own-size", "<IMAGE X='10' Y='20' SRC='!raw.bin' CACHE='1'>", 32, 24, 10, 20, 41, 43},
        {"no-prefix", "<IMAGE X='10' Y='20' W='5' H='6' SRC='raw.bin'>", 5, 6, 0, 0, -1, 0},
        {"missing-file-keeps-size", "<IMAGE X='10' Y='20' W='5' H='6' SRC='!none.bin'>", 5, 6, 0, 0, -1, 0},
        {"not-bin", "<IMAGE X='10' Y='20' W='5' H='6' SRC='!photo.png'>", 5, 6, 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        Control* image = Paint(c.tag);
        ASSERT_TRUE(image) << c.id;
        EXPECT_EQ(image->W, c.w) << c.id;
        EXPECT_EQ(image->H, c.h) << c.id;
        int x0, y0, x1, y1;
        Drawn(&x0, &y0, &x1, &y1);
        EXPECT_EQ(x1, c.x1) << c.id;
        if (c.x1 < 0) continue;
        EXPECT_EQ(x0, c.x0) << c.id;
        EXPECT_EQ(y0, c.y0) << c.id;
        EXPECT_EQ(y1, c.y1) << c.id;
    }
}

TEST_F(ImagePaint, TransparencyLeavesThePageVisible)
{
    uint16_t back = ctx->graphics.backgroundColour;
    struct Case {
        const char* id;
        const char* tag;
        uint16_t centre;
    } cases[] = {
        {"opaque", "<IMAGE X='0' Y='0' SRC='!raw.bin'>", kMagenta},
        {"transcol-raw", "<IMAGE X='0' Y='0' SRC='!raw.bin' TRANSCOL='63519'>", back},
        {"file-key-compressed", "<IMAGE X='0' Y='0' SRC='!packed.bin'>", back},
        {"file-key-kept-copy", "<IMAGE X='0' Y='0' SRC='!packed.bin' DESTW='32'>", back},
        {"transcol-kept-copy", "<IMAGE X='0' Y='0' SRC='!raw.bin' CACHE='1' TRANSCOL='63519'>", back},
    };
    for (const Case& c : cases) {
        Paint(c.tag);
        EXPECT_EQ(Px(16, 12), c.centre) << c.id;
        EXPECT_EQ(Px(0, 0), 0x2104) << c.id;
    }
}

// A kept copy is decoded once: later paints draw it even when the file has gone.
TEST_F(ImagePaint, KeptCopyOutlivesTheFile)
{
    Control* image = Paint("<IMAGE X='0' Y='0' SRC='!raw.bin' DESTW='32' ROFF='40'>");
    ASSERT_TRUE(image);
    ImageExt* e = (ImageExt*)image->ext;
    ASSERT_NE(e->image, nullptr);
    uint16_t first = Px(5, 5);
    ASSERT_EQ(DeleteBundleFile(ctx.get(), "raw.bin"), 1);
    ClearScreen(ctx.get());
    PaintPage(ctx.get());
    EXPECT_EQ(Px(5, 5), first);
    EXPECT_EQ(Px(0, 0), 0x2104 + (5 << 11));  // 0x2104 has red 32: 32 + 40 = 72 -> 9 of 31
    // Adjustments apply when drawing, so a changed one shows on the next paint.
    e->ROFF = 0;
    PaintPage(ctx.get());
    EXPECT_EQ(Px(0, 0), 0x2104);
    // Released (a new source), the picture is loaded again: the file has gone, nothing is drawn.
    ReleaseKeptImage(ctx.get(), image);
    EXPECT_EQ(e->image, nullptr);
    PaintPage(ctx.get());
    EXPECT_EQ(Px(0, 0), ctx->graphics.backgroundColour);
}

TEST_F(ImagePaint, HiddenImageIsMeasuredNotDrawn)
{
    Control* image = Paint("<IMAGE X='10' Y='10' SRC='!raw.bin' HIDDEN='1'>");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->W, 32);
    EXPECT_EQ(image->H, 24);
    int x0, y0, x1, y1;
    Drawn(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x1, -1);
    // A cut file is drawn as far as it goes and never past its rows.
    Paint("<IMAGE X='10' Y='10' SRC='!broken.bin'>");
    Drawn(&x0, &y0, &x1, &y1);
    EXPECT_EQ(y1, 10);  // 94 bytes of pixels: one full row; the cut row is not drawn
}

TEST_F(ImagePaint, ReferencePage)
{
    ClearScreen(ctx.get());
    Paint("<LABEL X='4' Y='4' W='312' H='16' VALUE='Pictures' BG='65504'>"
          "<IMAGE X='8' Y='28' SRC='!raw.bin'>"
          "<IMAGE X='48' Y='28' SRC='!pal.bin'>"
          "<IMAGE X='88' Y='28' SRC='!packed.bin'>"
          "<IMAGE X='128' Y='28' SRC='!raw.bin' DESTW='64'>"
          "<IMAGE X='200' Y='28' SRC='!raw.bin' DESTH='48' HUE='120' TRANSCOL='63519'>"
          "<IMAGE X='8' Y='80' SRC='!raw.bin' DESTW='48' RSCALE='5' GSCALE='5' BSCALE='20'>"
          "<IMAGE X='64' Y='80' SRC='!raw.bin' CACHE='1' SAT='2'>"
          "<IMAGE X='104' Y='80' SRC='!raw.bin' CACHE='1' ROFF='80' GOFF='-60'>"
          "<IMAGE X='144' Y='80' SRC='!raw.bin' HANDLER='onclick call go' SELBRDR='63488' SELBG='2016'>"
          "<IMAGE X='300' Y='100' SRC='!raw.bin'>");
    EXPECT_EQ(CompareWithReference(ctx.get(), "forms/ref/image_page.png", 0, 0, 320, 140), "");
}

}  // namespace
