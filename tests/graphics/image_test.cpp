// Image files: the three kinds decoded into a buffer (clipping, transparency), cut and lying
// files, opening by source text, and the colour-adjusted scaled drawing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "storage/lz_coder.h"
#include "graphics/image.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"
#include "support/test_context.h"

namespace {

// Encodes small pictures in memory, decodes them into buffers prefilled with a marker colour and
// looks at what the buffers hold afterwards, so a stray pixel shows as surely as a missing one.
// The decoding tests go through Encode and DecodeBytes, which read the header and then the rows
// from one source. The file test opens, decodes and closes a source for each name it tries, with a
// bundle and a scratch folder set up beforehand. The drawing tests share a fixture that gives each
// of them a fresh 8 x 8 screen and reads the framebuffer back.
constexpr uint16_t kBack = 0x1234;

// px must hold w x h values, as only its data pointer is passed on. The success check does not
// stop the test, so after a failed encoding the caller goes on with whatever bytes the vector
// holds.
std::vector<uint8_t> Encode(int kind, int w, int h, const std::vector<uint16_t>& px, int transparent = 0, int key = 0)
{
    std::vector<uint8_t> file;
    EXPECT_EQ(EncodeImageFile(kind, w, h, px.data(), transparent, key, &file), 1);
    return file;
}

// Decodes a file held in memory into a destW x destH buffer filled with kBack.
struct Decoded {
    int result;
    std::vector<uint16_t> pixels;
    int transparent, key;
};
// The header has to be read first, because the row decoder needs both the filled-in h and the same
// source. When the header is refused no rows are decoded: the pixels stay kBack, and transparent
// and key keep the caller's values.
Decoded DecodeBytes(const std::vector<uint8_t>& file, int destW, int destH, int x, int y, int transparent = 0,
                    int key = 0)
{
    Decoded d{0, std::vector<uint16_t>((size_t)destW * destH, kBack), transparent, key};
    ImageSource src;
    SetMemoryImageSource(&src, file.data(), file.size());
    ImageHeader h;
    d.result = ReadImageHeader(&src, &h);
    if (d.result == IMAGE_OK) d.result = DecodeImageRows(&src, &h, d.pixels.data(), destW, destH, x, y, &d.transparent, &d.key);
    return d;
}

// A small picture whose pixels all differ.
std::vector<uint16_t> Pattern(int w, int h)
{
    std::vector<uint16_t> px((size_t)w * h);
    // The low eleven bits are 65 * (i + 1) modulo 2048, which differ within any run of 2048
    // pixels, and the next run moves the top five bits on by one. So even the 4096 pixels of a 64
    // x 64 picture are all different.
    for (int i = 0; i < w * h; i++) px[i] = (uint16_t)(0x0841 * (i + 1) ^ (i << 11));
    return px;
}

const char* KindName(int kind) { return kind == kImageRaw ? "raw" : kind == kImagePalette ? "palette" : "compressed"; }

TEST(ImageDecode, KindsPlacementAndTransparency)
{
    const uint16_t R = 0xF800, G = 0x07E0, B = 0x001F;
    struct Case {
        const char* id;
        int kind;
        int fileTransparent, fileKey;  // compressed files only
        int transparent, key;          // the caller's
        int x, y;                      // placement in a 3 x 2 buffer
        // Stored row by row, at index y * 3 + x. Placed at (1, 1), R lands on index 4 and G on 5;
        // at (-1, 1) R falls off and G lands on 3; at x = 2 only R fits, and G must not wrap round
        // to index 3.
        std::vector<uint16_t> expected;
        // The decoder may change the caller's settings. With none given, a compressed file marking
        // R hands back 1 and R, and R is not drawn. If the caller asks for B, that stays, and both
        // pixels are drawn since neither is B.
        int transparentAfter, keyAfter;
    } cases[] = {
        // Image 2 x 1: R G.
        {"raw", kImageRaw, 0, 0, 0, 0, 0, 0, {R, G, kBack, kBack, kBack, kBack}, 0, 0},
        {"raw-transparent-pixel", kImageRaw, 0, 0, 1, G, 0, 0, {R, kBack, kBack, kBack, kBack, kBack}, 1, G},
        {"palette-ignores-transparency", kImagePalette, 0, 0, 1, G, 0, 0, {R, G, kBack, kBack, kBack, kBack}, 1, G},
        {"compressed", kImageCompressed, 0, 0, 0, 0, 1, 1, {kBack, kBack, kBack, kBack, R, G}, 0, 0},
        {"compressed-file-key", kImageCompressed, 1, R, 0, 0, 0, 0, {kBack, G, kBack, kBack, kBack, kBack}, 1, R},
        {"compressed-caller-key-wins", kImageCompressed, 1, R, 1, B, 0, 0, {R, G, kBack, kBack, kBack, kBack}, 1, B},
        {"clipped-left", kImageRaw, 0, 0, 0, 0, -1, 1, {kBack, kBack, kBack, G, kBack, kBack}, 0, 0},
        {"clipped-right", kImagePalette, 0, 0, 0, 0, 2, 0, {kBack, kBack, R, kBack, kBack, kBack}, 0, 0},
        {"clipped-above", kImageCompressed, 0, 0, 0, 0, 0, -1, {kBack, kBack, kBack, kBack, kBack, kBack}, 0, 0},
        {"below-buffer", kImageRaw, 0, 0, 0, 0, 0, 2, {kBack, kBack, kBack, kBack, kBack, kBack}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = Encode(c.kind, 2, 1, {R, G}, c.fileTransparent, c.fileKey);
        Decoded d = DecodeBytes(file, 3, 2, c.x, c.y, c.transparent, c.key);
        EXPECT_EQ(d.result, IMAGE_OK) << c.id;
        EXPECT_EQ(d.pixels, c.expected) << c.id;
        EXPECT_EQ(d.transparent, c.transparentAfter) << c.id;
        EXPECT_EQ(d.key, c.keyAfter) << c.id;
    }
}

TEST(ImageDecode, EveryKindRoundTripsALargerPicture)
{
    const int w = 37, h = 23;
    std::vector<uint16_t> px((size_t)w * h);
    // i runs to 850, so i / 97 gives 0 to 8, and with the seven values of i % 7 that makes 63
    // colours, few enough for a palette.
    for (int i = 0; i < w * h; i++) px[i] = (uint16_t)((i % 7) * 0x2104 + (i / 97));  // few colours, repeats
    for (int kind : {kImageRaw, kImagePalette, kImageCompressed}) {
        Decoded d = DecodeBytes(Encode(kind, w, h, px), w, h, 0, 0);
        EXPECT_EQ(d.result, IMAGE_OK) << KindName(kind);
        EXPECT_EQ(d.pixels, px) << KindName(kind);
    }
}

// A file cut at any length never touches the buffer outside the image's rectangle. Raw and palette
// files and cut headers always fail; a cut bit stream fails once the coder runs out of input
// (its last bytes can still decode into something, as a stream carries no check sum).
TEST(ImageDecode, CutAtEveryLength)
{
    const int w = 5, h = 4;
    std::vector<uint16_t> px = Pattern(w, h);
    for (int kind : {kImageRaw, kImagePalette, kImageCompressed}) {
        std::vector<uint8_t> file = Encode(kind, w, h, px);
        for (size_t length = 0; length < file.size(); length++) {
            std::vector<uint8_t> cut(file.begin(), file.begin() + length);
            // The image sits at (1, 1) of a 7 x 6 buffer: a frame of one pixel must stay untouched.
            Decoded d = DecodeBytes(cut, w + 2, h + 2, 1, 1);
            std::string id = std::string(KindName(kind)) + " cut at " + std::to_string(length);
            bool stream = kind == kImageCompressed && length >= (size_t)kImageCompressedHeaderSize;
            if (!stream) {
                EXPECT_NE(d.result, IMAGE_OK) << id;
            }
            for (int y = 0; y < h + 2; y++) {
                for (int x = 0; x < w + 2; x++) {
                    // The frame is columns 0 and 6 and rows 0 and 5; pixels inside it are not
                    // compared, as a cut file may have filled some of them.
                    if (x == 0 || y == 0 || x == w + 1 || y == h + 1) {
                        ASSERT_EQ(d.pixels[(size_t)y * (w + 2) + x], kBack) << id << " at " << x << "," << y;
                    }
                }
            }
        }
    }
    // Half the stream is far more than the few last bytes that might be missed unnoticed, so here
    // the exact result can be demanded.
    std::vector<uint8_t> file = Encode(kImageCompressed, 64, 64, Pattern(64, 64));
    file.resize(file.size() / 2);
    EXPECT_EQ(DecodeBytes(file, 64, 64, 0, 0).result, IMAGE_TRUNCATED);
}

std::vector<uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> v;
    for (int b : list) v.push_back((uint8_t)b);
    return v;
}

TEST(ImageDecode, LyingAndBrokenFiles)
{
    // Width is in bytes 0 and 1, height in 2 and 3 and the decoded length in 8 to 11, low byte
    // first, so the variants below only patch single bytes.
    std::vector<uint8_t> tiny = Encode(kImageCompressed, 2, 2, {1, 2, 3, 4});
    std::vector<uint8_t> shortLength = tiny;
    shortLength[8] = 7;  // declares 7 decoded bytes for 8 bytes of pixels
    std::vector<uint8_t> huge = tiny;
    // 65535 x 1000 pixels of two bytes are 131,070,000 bytes, which the declared length covers.
    // The header is therefore accepted, and the failure has to come from the short stream.
    huge[0] = huge[1] = 0xFF, huge[2] = 0xE8, huge[3] = 3;  // 65535 x 1000 ...
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;         // ... and a length that covers them
    std::vector<uint8_t> overflow = huge;
    // The true size is 8,589,672,450 bytes. Cut to 32 bits it would be 4,294,705,154, which is
    // below the declared length, so the check only refuses this file if it is worked out in a
    // wider type.
    overflow[2] = overflow[3] = 0xFF;  // 65535 x 65535 pixels need more than a 32-bit length
    struct Case {
        const char* id;
        std::vector<uint8_t> file;
        // Too few bytes for a header, or a length that cannot cover the pixels, is a bad header; a
        // sound header with too little behind it is truncated. An image of 0 x 0 needs no data and
        // succeeds.
        int result;
    } cases[] = {
        {"empty", {}, IMAGE_BAD_HEADER},
        {"five-bytes", Bytes({2, 0, 1, 0, 0}), IMAGE_BAD_HEADER},
        {"compressed-header-cut", Bytes({2, 0, 1, 0, 0, 3, 0, 0, 4, 0, 0}), IMAGE_BAD_HEADER},
        {"raw-claims-1000x1000", Bytes({0xE8, 3, 0xE8, 3, 0, 0, 1, 2, 3, 4}), IMAGE_TRUNCATED},
        {"palette-without-entries", Bytes({2, 0, 1, 0, 200, 0, 1, 2}), IMAGE_TRUNCATED},
        {"compressed-short-length", shortLength, IMAGE_BAD_HEADER},
        {"compressed-huge-tiny-stream", huge, IMAGE_TRUNCATED},
        {"compressed-length-overflow", overflow, IMAGE_BAD_HEADER},
        {"zero-size", Bytes({0, 0, 0, 0, 0, 0}), IMAGE_OK},
    };
    for (const Case& c : cases) {
        Decoded d = DecodeBytes(c.file, 8, 8, 0, 0);
        EXPECT_EQ(d.result, c.result) << c.id;
    }
    // An index beyond the palette leaves its pixel; raw files with flag bits but no palette are raw.
    Decoded d = DecodeBytes(Bytes({3, 0, 1, 0, 1, 0, 0x1F, 0, 0, 1, 0}), 3, 1, 0, 0);
    EXPECT_EQ(d.result, IMAGE_OK);
    // The bytes say 3 x 1 with one palette entry, 0x001F, followed by the indexes 0, 1, 0. Index 1
    // has no entry, so the middle pixel keeps its old value and the decode still succeeds.
    EXPECT_EQ(d.pixels, (std::vector<uint16_t>{0x1F, kBack, 0x1F}));
    d = DecodeBytes(Bytes({1, 0, 1, 0, 0, 4, 0x34, 0x12}), 1, 1, 0, 0);
    EXPECT_EQ(d.result, IMAGE_OK);
    EXPECT_EQ(d.pixels, (std::vector<uint16_t>{0x1234}));
}

// A decode stops once the rows pass the buffer's bottom, however tall the image claims to be.
TEST(ImageDecode, StopsBelowTheBuffer)
{
    std::vector<uint16_t> px(64 * 4000, 0x07E0);
    for (int kind : {kImageRaw, kImageCompressed}) {
        std::vector<uint8_t> file = Encode(kind, 64, 4000, px);
        file.resize(file.size() * 3 / 4);  // the missing tail is never needed
        // At (-8, -4) the 16 x 16 buffer shows image rows 4 to 19 and columns 8 to 23, all within
        // the part of the file that is left. Reading on towards row 3999 would run into the cut
        // and fail.
        Decoded d = DecodeBytes(file, 16, 16, -8, -4);
        EXPECT_EQ(d.result, IMAGE_OK) << KindName(kind);
        EXPECT_EQ(d.pixels, std::vector<uint16_t>(256, 0x07E0)) << KindName(kind);
    }
}

TEST(ImageFiles, SourcesNameBundleThenHostFiles)
{
    std::string dir = MakeScratchDir("image_sources");
    std::vector<uint8_t> inBundle = Encode(kImageRaw, 1, 1, {0x1111});
    std::vector<uint8_t> onHost = Encode(kImageRaw, 1, 1, {0x2222});
    ASSERT_TRUE(MakeFixtureBundle({{"a.bin", std::string(inBundle.begin(), inBundle.end())}}, dir + "/app.zad"));
    std::filesystem::create_directories(dir + "/images");
    // All four hold a valid image, so d.png can only be refused for its name.
    for (const char* name : {"/images/a.bin", "/images/b.bin", "/c.BIN", "/d.png"}) {
        std::FILE* f = std::fopen((dir + name).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(onHost.data(), 1, onHost.size(), f);
        std::fclose(f);
    }
    TestContext ctx = CreateTestContext(16, 16);
    ASSERT_EQ(OpenBundle(ctx.get(), (dir + "/app.zad").c_str(), 200), 1);
    // The working directory belongs to the whole process and has to be put back for later tests.
    // The loop below uses only non-fatal checks, so a wrong row cannot skip that.
    std::string cwd = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    struct Case {
        const char* id;
        // After "!" the bundle is searched first, then the images folder under the working
        // directory; after "@" it is the bundle, then the path as written. Both the bundle lookup
        // and the .bin ending ignore case, and a name without a prefix finds nothing.
        std::string source;
        int result;
        uint16_t pixel;
    } cases[] = {
        {"bundle-first", "!a.bin", IMAGE_OK, 0x1111},
        {"bang-host-images-folder", "!b.bin", IMAGE_OK, 0x2222},
        {"at-bundle", "@A.BIN", IMAGE_OK, 0x1111},
        {"at-host-path", "@" + dir + "/c.BIN", IMAGE_OK, 0x2222},
        {"at-not-in-images", "@b.bin", IMAGE_NOT_FOUND, 0},
        {"no-prefix", "a.bin", IMAGE_NOT_FOUND, 0},
        {"not-bin", "@" + dir + "/d.png", IMAGE_NOT_FOUND, 0},
        {"missing", "!zz.bin", IMAGE_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        ImageSource src;
        int rc = OpenImageFile(ctx.get(), c.source.c_str(), &src);
        EXPECT_EQ(rc, c.result) << c.id;
        if (rc != IMAGE_OK) continue;
        ImageHeader h;
        uint16_t pixel = 0;
        EXPECT_EQ(ReadImageHeader(&src, &h), IMAGE_OK) << c.id;
        // Null pointers for the transparency settings are accepted, and a single variable serves
        // as the 1 x 1 buffer.
        EXPECT_EQ(DecodeImageRows(&src, &h, &pixel, 1, 1, 0, 0, nullptr, nullptr), IMAGE_OK) << c.id;
        EXPECT_EQ(pixel, c.pixel) << c.id;
        CloseImageFile(&src);
    }
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    CloseBundle(ctx.get());
}

// ---------------------------------------------------------------------------------------------
// Drawing

class ImageDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = CreateTestContext(8, 8);
        std::fill(ctx->graphics.framebuffer, ctx->graphics.framebuffer + 64, kBack);
    }
    uint16_t Px(int x, int y) { return ctx->graphics.framebuffer[y * 8 + x]; }
    // px is given in 16-bit colours and widened to the three bytes per pixel that DrawImage24
    // takes; it must hold sw x sh values. The default adjust is all zeros, which changes nothing.
    void Draw(int x, int y, int dw, int dh, const std::vector<uint16_t>& px, int sw, int sh, int transparent = 0,
              int key = 0, ColourAdjust adjust = {})
    {
        std::vector<uint8_t> rgb(px.size() * 3);
        Rgb565ToRgb24(px.data(), px.size(), rgb.data());
        DrawImage24(ctx.get(), x, y, dw, dh, sw, sh, rgb.data(), transparent, key, adjust);
    }
    TestContext ctx;
};

TEST_F(ImageDraw, ScaledNearestNeighbourWithTransparency)
{
    const uint16_t A = 0xF800, B = 0x07E0, C = 0x001F, D = 0xFFFF;
    // 2 x 2 doubled to 4 x 4 at (1, 1), with B transparent.
    Draw(1, 1, 4, 4, {A, B, C, D}, 2, 2, 1, B);
    // The table reaches one pixel beyond the 4 x 4 result on each side, so a draw that is too
    // large is caught as well. B would fill columns 3 and 4 of rows 1 and 2, which keep the
    // background.
    const uint16_t expected[6][6] = {
        {kBack, kBack, kBack, kBack, kBack, kBack}, {kBack, A, A, kBack, kBack, kBack},
        {kBack, A, A, kBack, kBack, kBack},         {kBack, C, C, D, D, kBack},
        {kBack, C, C, D, D, kBack},                 {kBack, kBack, kBack, kBack, kBack, kBack},
    };
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++) EXPECT_EQ(Px(x, y), expected[y][x]) << x << "," << y;
    // Shrunk 4 x 1 to 2 x 1: every other pixel.
    Draw(0, 7, 2, 1, {A, B, C, D}, 4, 1);
    EXPECT_EQ(Px(0, 7), A);
    EXPECT_EQ(Px(1, 7), C);
    EXPECT_EQ(Px(2, 7), kBack);
}

TEST_F(ImageDraw, ClipsHugeAndOffScreenDraws)
{
    // The target spans -1,000,000 to 999,999 both ways, about 4 x 10^12 pixels, so the loop has to
    // be clipped before it starts, not pixel by pixel.
    Draw(-1000000, -1000000, 2000000, 2000000, {0x07E0}, 1, 1);  // covers the screen, visits only it
    for (int i = 0; i < 64; i++) ASSERT_EQ(ctx->graphics.framebuffer[i], 0x07E0);
    Draw(8, 0, 4, 4, {0xF800}, 1, 1);
    // Rows -4 to -1 end just above the screen, as the draw before starts just right of column 7.
    // Red on the green screen would show an edge that is off by one.
    Draw(0, -4, 4, 4, {0xF800}, 1, 1);
    for (int i = 0; i < 64; i++) ASSERT_EQ(ctx->graphics.framebuffer[i], 0x07E0);
}

int Red(uint16_t p) { return (p >> 11) << 3; }
// The channel helpers give eight-bit levels without filling the low bits, so the highest values
// are 248, 252 and 248. The grey 0x8410 reads as 128 in all three.
int Green(uint16_t p) { return (p & 0x07E0) >> 3; }
int Blue(uint16_t p) { return (p & 0x1F) << 3; }

TEST_F(ImageDraw, ColourAdjustments)
{
    struct Case {
        const char* id;
        uint16_t source;
        // In order: offsets for red, green and blue, their scales in tenths, the hue turn in
        // degrees, and the saturation. A 0 in a scale or in the saturation means unchanged.
        ColourAdjust adjust;
        // Results are clamped before being packed: 128 + 1000 gives full red, 128 - 1000 gives no
        // green, and blue 128 x 40 / 10 = 512 gives 0x1F. The largest scale would overflow a
        // 32-bit product, yet white must stay white.
        uint16_t expected;
    } cases[] = {
        {"none", 0x8410, {}, 0x8410},
        {"red-offset", 0x0000, {8, 0, 0, 0, 0, 0, 0, 0}, 0x0800},
        {"offsets-clamp", 0x8410, {1000, -1000, 0, 0, 0, 0, 0, 0}, 0xF810},
        {"half-red", 0xF800, {0, 0, 0, 5, 0, 0, 0, 0}, 0x7800},  // 248 -> 124; the other scales count as 10
        {"double-blue-clamps", 0x0010, {0, 0, 0, 0, 0, 40, 0, 0}, 0x001F},
        {"scale-after-offset", 0x0000, {80, 0, 0, 5, 0, 0, 0, 0}, 0x2800},  // (0 + 80) x 0.5 = 40
        {"absurd-scale", 0xFFFF, {0, 0, 0, 2147483647, 0, 0, 0, 0}, 0xFFFF},
    };
    for (const Case& c : cases) {
        Draw(0, 0, 1, 1, {c.source}, 1, 1, 0, 0, c.adjust);
        EXPECT_EQ(Px(0, 0), c.expected) << c.id;
    }
    // A hue rotation keeps grey grey; a full turn keeps a colour; a low saturation greys red.
    for (int hue : {45, 120, 200}) {
        Draw(0, 0, 1, 1, {0x8410}, 1, 1, 0, 0, {0, 0, 0, 0, 0, 0, hue, 0});
        // The tolerances are one step of the stored channel: 8 for the five bits of red and blue,
        // 4 for the six bits of green.
        EXPECT_NEAR(Red(Px(0, 0)), 128, 8) << hue;
        EXPECT_NEAR(Green(Px(0, 0)), 128, 4) << hue;
        EXPECT_NEAR(Blue(Px(0, 0)), 128, 8) << hue;
    }
    Draw(0, 0, 1, 1, {0xF800}, 1, 1, 0, 0, {0, 0, 0, 0, 0, 0, 360, 0});
    EXPECT_NEAR(Red(Px(0, 0)), 248, 8);
    EXPECT_LE(Green(Px(0, 0)), 4);
    Draw(0, 0, 1, 1, {0x07E0}, 1, 1, 0, 0, {0, 0, 0, 0, 0, 0, 120, 0});
    EXPECT_LT(Green(Px(0, 0)), std::max(Red(Px(0, 0)), Blue(Px(0, 0))));  // green turns to another hue
    Draw(0, 0, 1, 1, {0xF800}, 1, 1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_NEAR(Green(Px(0, 0)), Blue(Px(0, 0)), 8);
    EXPECT_LT(Red(Px(0, 0)) - Green(Px(0, 0)), 40);
    // The transparent key is tested on the source colour, before the adjustment.
    std::fill(ctx->graphics.framebuffer, ctx->graphics.framebuffer + 64, kBack);
    // Halved, 0xF800 becomes 0x7800 and no longer equals the key, so testing after the adjustment
    // would draw this pixel.
    Draw(0, 0, 1, 1, {0xF800}, 1, 1, 1, 0xF800, {0, 0, 0, 5, 0, 0, 0, 0});
    EXPECT_EQ(Px(0, 0), kBack);
}

}  // namespace
