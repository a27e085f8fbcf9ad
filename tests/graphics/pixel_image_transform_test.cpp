// Pixel images in memory: tile transformations, collision of two images, copies and pixel access.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/pixel_images.h"

namespace {

// A pixel image built in memory: element 0 and tiles of w x h, pixels numbered from 1.
struct Image {
    // Owns the bytes of the elements, one vector per element. The view below borrows from this and
    // the next two vectors, so they must outlive any use of it and must not grow after
    // construction.
    std::vector<std::vector<char>> buffers;
    std::vector<char*> pointers;
    std::vector<int32_t> sizes;
    PixelImage view;

    // The loop runs to tiles inclusive because element 0 comes on top of the numbered tiles. An
    // extra above 0 adds spare bytes behind the pixels without changing the header.
    Image(int tiles, int w, int h, int extra = 0)
    {
        for (int k = 0; k <= tiles; k++) {
            // Two bytes per pixel follow the header. For 2 x 2 that is 8 bytes, and the access
            // table below shows that the header takes six words, so the element ends at byte 20.
            buffers.emplace_back((size_t)(kPixelHeaderBytes + w * h * 2 + extra), 0);
            sizes.push_back((int32_t)buffers.back().size());
        }
        for (auto& b : buffers) pointers.push_back(b.data());
        // Taken after the last push_back, since a growing vector may move its array and leave the
        // view with a dangling pointer.
        view.elements = pointers.data();
        view.sizes = sizes.data();
        view.count = (int32_t)buffers.size();
        for (int k = 0; k <= tiles; k++) {
            // Words 0 and 1 are the size; CrashingTable uses words 2 and 3 of element 0 as the
            // position. The -1 in word 4 serves the signed read in pix-7.
            const int words[6] = {w, h, 0, 0, -1, -1};
            for (int j = 0; j < 6; j++) SetPixelWord(view, k, j, words[j]);
            // Element 0 keeps zero pixels, so a read that falls back to it gives 0 and not a tile
            // number.
            if (k == 0) continue;
            // The value names its tile and place: tile 2 of a 2 x 1 image holds 201 and 202. The
            // final 1 selects addressing by x and y instead of by word.
            for (int p = 0; p < w * h; p++) WriteImagePixel(view, k, 100 * k + p + 1, p % w, p / w, 1);
        }
    }
    // Takes the size from the tile's current header, so after a quarter turn the pixels come out
    // in the new row order.
    std::vector<int> Pixels(int k)
    {
        int w = PixelWord(view, k, 0), h = PixelWord(view, k, 1);
        std::vector<int> out;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) out.push_back(ReadImagePixel(view, k, x, y, 1));
        return out;
    }
};

TEST(PixelImageTransform, OperationsTable)
{
    // Example trans-4: rows 101..104 and 105..108 turn anticlockwise, so the old last column 104,
    // 108 becomes the top row and 4 x 2 becomes 2 x 4.
    struct Case {
        const char* id;
        int w, h, operation;
        int newW, newH;
        std::vector<int> pixels;  // tile 1 after, row by row (before: 101, 102, ... row by row)
    } cases[] = {
        {"trans-1 mirror a row", 3, 1, 1, 3, 1, {103, 102, 101}},
        {"trans-2 mirror rows of two", 2, 2, 1, 2, 2, {102, 101, 104, 103}},
        {"trans-3 flip, odd height keeps the middle", 2, 3, 2, 2, 3, {105, 106, 103, 104, 101, 102}},
        {"trans-4 quarter turn anticlockwise", 4, 2, 3, 2, 4, {104, 108, 103, 107, 102, 106, 101, 105}},
        {"trans-5 half turn, the centre stays", 3, 3, 4, 3, 3, {109, 108, 107, 106, 105, 104, 103, 102, 101}},
        {"trans-6 quarter turn clockwise", 4, 2, 5, 2, 4, {105, 101, 106, 102, 107, 103, 108, 104}},
        {"trans-7 unknown operation", 2, 1, 9, 2, 1, {101, 102}},
        {"trans-8 operation 0", 2, 1, 0, 2, 1, {101, 102}},
    };
    for (const Case& c : cases) {
        Image img(1, c.w, c.h);
        // The result is 1 for operations 0 and 9 too; they leave pixels and size as they were.
        EXPECT_EQ(TransformPixelImage(img.view, c.operation, 1), 1) << c.id;
        EXPECT_EQ(img.Pixels(1), c.pixels) << c.id;
        EXPECT_EQ(PixelWord(img.view, 1, 0), c.newW) << c.id;
        EXPECT_EQ(PixelWord(img.view, 1, 1), c.newH) << c.id;
        // Element 0 must follow the new size as well, although the call names tile 1.
        EXPECT_EQ(PixelWord(img.view, 0, 0), c.newW) << c.id;
        EXPECT_EQ(PixelWord(img.view, 0, 1), c.newH) << c.id;
    }
}

TEST(PixelImageTransform, WhichTilesAreTurned)
{
    struct Case {
        const char* id;
        int index;
        // Entry k - 1 belongs to tile k. In this table only -1 selects all tiles; 0, 4 and -5 fall
        // back to tile 1.
        std::vector<bool> mirrored;  // tiles 1..3
    } cases[] = {
        {"which-1 every tile", -1, {true, true, true}},
        {"which-2 one tile", 2, {false, true, false}},
        {"which-3 index 0 means tile 1", 0, {true, false, false}},
        {"which-4 past the end means tile 1", 4, {true, false, false}},
        {"which-5 other negatives mean tile 1", -5, {true, false, false}},
    };
    for (const Case& c : cases) {
        Image img(3, 2, 1);
        ASSERT_EQ(TransformPixelImage(img.view, 1, c.index), 1) << c.id;
        for (int k = 1; k <= 3; k++) {
            // Both outcomes are built for each tile, so a tile that should have been left alone is
            // checked as strictly as a turned one.
            std::vector<int> plain = {100 * k + 1, 100 * k + 2}, turned = {100 * k + 2, 100 * k + 1};
            EXPECT_EQ(img.Pixels(k), c.mirrored[k - 1] ? turned : plain) << c.id << " tile " << k;
        }
    }
}

TEST(PixelImageTransform, TilesWhoseWordsLieAreLeftAlone)
{
    Image img(2, 2, 2);
    // 9 x 2 pixels need 36 bytes, while the tile has room for 8.
    SetPixelWord(img.view, 2, 0, 9);  // tile 2 now claims 9 x 2 pixels it does not hold
    EXPECT_EQ(TransformPixelImage(img.view, 4, -1), kPixelErrBounds);
    // A half turn would have given 104, 103, 102, 101. The unchanged order shows that the bad tile
    // 2 stops the call before tile 1 is touched.
    EXPECT_EQ(img.Pixels(1), (std::vector<int>{101, 102, 103, 104}));  // checked before any change
    // A negative width must be refused as well, here with tile 2 addressed directly and not
    // through -1.
    SetPixelWord(img.view, 2, 0, -1);
    EXPECT_EQ(TransformPixelImage(img.view, 3, 2), kPixelErrBounds);
    EXPECT_EQ(PixelData(img.view, 2, 9, 2), nullptr);
}

TEST(PixelImageTransform, CrashingTable)
{
    struct Case {
        const char* id;
        // Edges count as contact: in crash-1 the right side 0 + 10 equals the other x of 10. In
        // crash-6 the left image reaches 5 + 15 = 20 and touches; in crash-7 it ends at 19 and
        // does not.
        int ax, ay, aw, ah, bx, by, bw, bh;
        int expected;
    } cases[] = {
        {"crash-1 sharing an edge", 0, 0, 10, 10, 10, 0, 10, 10, 1},
        {"crash-2 one pixel apart", 0, 0, 10, 10, 11, 0, 10, 10, 0},
        {"crash-3 below, touching", 0, 0, 10, 10, 0, 10, 10, 10, 1},
        {"crash-4 below, apart", 0, 0, 10, 10, 0, 11, 10, 10, 0},
        {"crash-5 overlapping", 0, 0, 10, 10, 5, 5, 10, 10, 1},
        {"crash-6 left side uses the left one's width", 20, 0, 10, 10, 5, 0, 15, 10, 1},
        {"crash-7 left one too narrow", 20, 0, 10, 10, 5, 0, 14, 10, 0},
        {"crash-8 corner to corner", 0, 0, 10, 10, 10, 10, 4, 4, 1},
        {"crash-9 negative positions", -30, -30, 10, 10, -20, -20, 5, 5, 1},
    };
    for (const Case& c : cases) {
        Image a(1, c.aw, c.ah), b(1, c.bw, c.bh);
        SetPixelWord(a.view, 0, 2, c.ax), SetPixelWord(a.view, 0, 3, c.ay);
        SetPixelWord(b.view, 0, 2, c.bx), SetPixelWord(b.view, 0, 3, c.by);
        EXPECT_EQ(PixelImagesTouch(a.view, b.view), c.expected) << c.id;
        // The answer must not depend on which image is passed first.
        EXPECT_EQ(PixelImagesTouch(b.view, a.view), c.expected) << c.id << " swapped";
    }
}

TEST(PixelImageTransform, CopyTable)
{
    struct Case {
        const char* id;
        int srcW, dstW;  // tiles are srcW x 1 and dstW x 1
        int from, to;
        int expected;
    } cases[] = {
        {"copy-1 all common elements", 2, 2, -1, -1, 1},
        {"copy-2 into larger elements", 2, 3, -1, -1, 1},
        {"copy-3 into smaller elements", 3, 2, -1, -1, -1},
        {"copy-4 one element", 2, 2, 1, 2, 1},
        {"copy-5 source index out of range", 2, 2, 3, 1, -1},
        {"copy-6 destination index out of range", 2, 2, 1, 3, -1},
    };
    for (const Case& c : cases) {
        Image src(2, c.srcW, 1), dst(2, c.dstW, 1);
        // Fills the destination with 7, a value the source never holds, so that a pixel left alone
        // can be told from a copied one.
        for (int k = 1; k <= 2; k++)
            for (int x = 0; x < c.dstW; x++) WriteImagePixel(dst.view, k, 7, x, 0, 1);
        EXPECT_EQ(CopyPixelImage(src.view, dst.view, c.from, c.to), c.expected) << c.id;
        if (c.expected != 1) {
            // A refused copy must leave the destination's first pixel as it was. In copy-3 three
            // source pixels would not fit into two.
            EXPECT_EQ(ReadImagePixel(dst.view, 1, 0, 0, 1), 7) << c.id;
            continue;
        }
        if (c.from < 0) {
            EXPECT_EQ(ReadImagePixel(dst.view, 2, 0, 0, 1), 201) << c.id;
        } else {
            // Looks at x = 1: copy-4 moves tile 1 into tile 2, so the pixel there becomes 102, the
            // source tile's number and not 202.
            EXPECT_EQ(ReadImagePixel(dst.view, c.to, 1, 0, 1), 100 * c.from + 2) << c.id;
        }
    }
}

TEST(PixelImageTransform, PixelAccessTable)
{
    struct Case {
        const char* id;
        // With withY set, x and y address a pixel. With 0, x counts 16-bit words from the start of
        // the element and y plays no part: word 6 is the first pixel, word 9 the last, and word 10
        // lies past the end.
        int index, x, y, withY;
        int expected;
    } cases[] = {
        {"pix-1 a pixel", 1, 1, 1, 1, 104},
        {"pix-2 past the width", 1, 2, 0, 1, 0},
        {"pix-3 past the height", 1, 0, 2, 1, 0},
        {"pix-4 negative", 1, -1, 0, 1, 0},
        {"pix-5 index outside means element 0", 9, 0, 0, 1, 0},
        {"pix-6 word of the header", 1, 0, 0, 0, 2},
        {"pix-7 signed header word", 0, 4, 0, 0, -1},
        {"pix-8 word of the pixels", 1, 6, 0, 0, 101},
        {"pix-9 word past the element", 1, 10, 0, 0, 0},
        {"pix-10 last word of the element", 1, 9, 0, 0, 104},
    };
    for (const Case& c : cases) {
        Image img(1, 2, 2);
        EXPECT_EQ(ReadImagePixel(img.view, c.index, c.x, c.y, c.withY), c.expected) << c.id;
    }
    Image img(1, 2, 2);
    EXPECT_EQ(WriteImagePixel(img.view, 1, 0xBEEF, 1, 0, 1), 1);
    // Pixels read back unsigned, unlike the header word in pix-7 that reads as -1.
    EXPECT_EQ(ReadImagePixel(img.view, 1, 1, 0, 1), 0xBEEF);
    // Writes obey the same limits as reads: word 10 and column 2 are both outside, and the result
    // is 0.
    EXPECT_EQ(WriteImagePixel(img.view, 1, 5, 10, 0, 0), 0);
    EXPECT_EQ(WriteImagePixel(img.view, 1, 5, 2, 1, 1), 0);
}

TEST(PixelImageTransform, BmpOfOddWidthsIsPadded)
{
    struct Case {
        int w, h;
        // 54 header bytes plus rows of three bytes per pixel rounded up to a multiple of four. For
        // 3 x 2 a row is 9 bytes, padded to 12, so 54 + 24 = 78.
        size_t size;
    } cases[] = {{1, 1, 58}, {2, 1, 62}, {3, 2, 78}, {4, 3, 90}, {5, 1, 70}};
    for (const Case& c : cases) {
        std::vector<uint16_t> pixels((size_t)c.w * c.h, 0xFFFF);
        std::vector<uint8_t> bmp;
        EncodeBmp24(pixels.data(), c.w, c.h, &bmp);
        EXPECT_EQ(bmp.size(), c.size) << c.w << "x" << c.h;
        // Bytes 2 and 3 are the low half of the little-endian file size in the BMP header, enough
        // for sizes this small.
        EXPECT_EQ(bmp[2] | bmp[3] << 8, (int)c.size);
    }
}

}  // namespace
