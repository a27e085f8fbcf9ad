/*
 * Keeps small RGB565 pictures in buffers owned by the caller and moves them between those buffers,
 * the screen and BMP files. A header can be rewritten between calls, so sizes are read from it
 * again and go through TileSize or PixelData, which compare them with the real buffer length
 * before pixels are touched. PutPixelImage carries its state from one call to the next in element
 * 0, whose position words PixelImagesTouch later reads. Drawing changes the screen pixels
 * directly; the window is told separately through RefreshRect.
 */
#include "graphics/pixel_images.h"

#include <algorithm>
#include <cstring>

#include "base/app_context.h"
#include "graphics/framebuffer.h"
#include "graphics/screen_refresh.h"
#include "storage/bundle_store.h"
#include "storage/host_files.h"

namespace {

// ElementSize turns a failed test here into size 0, so a missing element fails the later length
// comparisons instead of being dereferenced.
bool HasElement(const PixelImage& img, int element)
{
    return element >= 0 && element < img.count && img.elements && img.elements[element] && img.sizes;
}

int ElementSize(const PixelImage& img, int element) { return HasElement(img, element) ? img.sizes[element] : 0; }

// Element 0 holds a header.
bool HasHeader(const PixelImage& img) { return ElementSize(img, 0) >= kPixelHeaderBytes; }

// The size words of an element, checked against its buffer: kPixelOk, or kPixelErrBounds.
int TileSize(const PixelImage& img, int element, int* w, int* h)
{
    *w = PixelWord(img, element, 0);
    *h = PixelWord(img, element, 1);
    // A 16 x 16 tile needs 16 * 16 * 2 + 12 = 524 bytes. For a missing element both words read as
    // 0, and the 12 bytes still needed exceed its size 0, so it is refused too.
    int64_t need = PixelElementBytes(*w, *h);
    if (need < 0 || need > ElementSize(img, element)) return kPixelErrBounds;
    return kPixelOk;
}

bool TransparentKey(int key) { return key >= 0 && key <= 0xFFFF; }

}  // namespace

int PixelWord(const PixelImage& img, int element, int word)
{
    // The sum is done in 64 bits so that a huge word number cannot wrap round and pass the test.
    // Word 5 needs 12 bytes.
    if (word < 0 || (int64_t)word * 2 + 2 > ElementSize(img, element)) return 0;
    // The signed type brings a stored 0xFFFF back as -1, which the "no background" test in
    // PutPixelImage depends on. memcpy avoids any demand on the buffer's alignment.
    int16_t v;
    std::memcpy(&v, img.elements[element] + word * 2, 2);
    return v;
}

void SetPixelWord(const PixelImage& img, int element, int word, int value)
{
    if (word < 0 || (int64_t)word * 2 + 2 > ElementSize(img, element)) return;
    // Only the low 16 bits are kept: 40000 reads back as -25536.
    int16_t v = (int16_t)value;
    std::memcpy(img.elements[element] + word * 2, &v, 2);
}

uint16_t* PixelData(const PixelImage& img, int element, int w, int h)
{
    // The size comes from the caller, not from the element's own header, so a tile can be held to
    // the size given in element 0. The pointer leads into the element's buffer and lives no longer
    // than it.
    int64_t need = PixelElementBytes(w, h);
    if (need < 0 || need > ElementSize(img, element)) return nullptr;
    return (uint16_t*)(img.elements[element] + kPixelHeaderBytes);
}

int64_t PixelElementBytes(int w, int h)
{
    // With both sides capped, the largest result is 32767 * 32767 * 2 + 12 = 2147352590, which
    // still fits a 32-bit int.
    if (w < 0 || h < 0 || w > kPixelMaxSide || h > kPixelMaxSide) return -1;
    return (int64_t)w * h * 2 + kPixelHeaderBytes;
}

void CaptureScreenTile(AppContext* ctx, const PixelImage& img, int element, int x, int y, int w, int h)
{
    // Checked before the header is written, so a buffer that is too small stays entirely
    // unchanged.
    uint16_t* pixels = PixelData(img, element, w, h);
    if (!pixels) return;
    const int words[kPixelHeaderWords] = {w, h, x, y, -1, -1};
    for (int k = 0; k < kPixelHeaderWords; k++) SetPixelWord(img, element, k, words[k]);
    CopyScreenRect(ctx, x, y, w, h, pixels);
}

int PutPixelImage(AppContext* ctx, const PixelImage& img, int x, int y, int mode, int refresh, int index,
                  int key, int scaledW, int scaledH)
{
    if (img.count < 2) return kPixelErrArray;
    if (index < 0 || index >= img.count) return kPixelErrIndex;
    if (!HasHeader(img)) return kPixelErrArray;
    int w, h;
    if (TileSize(img, 0, &w, &h) != kPixelOk) return kPixelErrBounds;
    // Element 0 stores the background and is no drawable tile, so index 0 stands for tile 1.
    if (index == 0) index = 1;
    uint16_t* background = PixelData(img, 0, w, h);
    // Read before a save overwrites these words: both the restore and the refresh below need the
    // old place.
    int savedX = PixelWord(img, 0, 4), savedY = PixelWord(img, 0, 5);
    bool saved = savedX != -1 || savedY != -1;
    // The background goes back exactly as it was taken: unscaled, and only once one was taken.
    if ((mode == 2 || mode == 3 || mode == 6) && saved) BlitImage16(ctx, savedX, savedY, w, h, 0, 0, background, 0, 0);
    // Saving comes after the restore. When the old and new places overlap in mode 2, the copy
    // would otherwise contain the image itself and leave a trail at the next move.
    if (mode == 1 || mode == 2 || mode == 4) {
        CopyScreenRect(ctx, x, y, w, h, background);
        SetPixelWord(img, 0, 4, x);
        SetPixelWord(img, 0, 5, y);
    }
    // The position is recorded in every mode, even when nothing is drawn.
    SetPixelWord(img, 0, 2, x);
    SetPixelWord(img, 0, 3, y);
    if (mode == 1 || mode == 2 || mode == 5) {
        // The tile must hold element 0's width and height. If it does not, the restore, the save
        // and the recorded position above have already taken effect.
        uint16_t* tile = PixelData(img, index, w, h);
        if (!tile) return kPixelErrBounds;
        BlitImage16(ctx, x, y, w, h, TransparentKey(key), key, tile, scaledW, scaledH);
    }
    if (refresh == 1) {
        // One box covers both places. A 16 x 16 image moved from (10, 10) to (14, 12) gives left
        // 10, top 10, width 14 + 16 - 10 = 20 and height 12 + 16 - 10 = 18.
        int oldX = saved ? savedX : x, oldY = saved ? savedY : y;
        int drawnW = std::max(w, scaledW), drawnH = std::max(h, scaledH);
        int left = std::min(x, oldX), top = std::min(y, oldY);
        RefreshRect(ctx, left, top, std::max(x, oldX) + drawnW - left, std::max(y, oldY) + drawnH - top);
    }
    return kPixelOk;
}

int PutPixelTiles(AppContext* ctx, const PixelImage& img, const int32_t* map, int rows, int cols, int ox, int oy,
                  int sx, int sy, int key)
{
    if (!HasHeader(img)) return kPixelErrArray;
    int w, h;
    if (TileSize(img, 0, &w, &h) != kPixelOk) return kPixelErrBounds;
    // A zero side would divide by zero below and keep the loops from advancing.
    if (w <= 0 || h <= 0) return kPixelRefused;
    const GraphicsBlock& g = ctx->graphics;
    // Starts at the tile under the offset and shifts it back by the part already scrolled past:
    // with ox 35 and w 16, column 2 is drawn at sx - 3. Division truncates towards zero, so ox -20
    // starts with column -1 at sx + 4; that one is skipped and column 0 lands at sx + 20.
    int col0 = ox / w, row0 = oy / h;
    int x0 = sx - ox % w, y0 = sy - oy % h;
    bool transparent = TransparentKey(key);
    for (int r = row0, y = y0; r < rows && y - y0 <= g.framebufferHeight; r++, y += h) {
        if (r < 0) continue;
        for (int c = col0, x = x0; x - x0 <= g.framebufferWidth; c++, x += w) {
            if (c < 0) continue;
            if (c >= cols) break;
            int32_t cell = map[(int64_t)r * cols + c];
            // Cells of 0 or less, or beyond the last element, leave a gap and are no error.
            if (cell <= 0 || cell >= img.count) continue;
            const uint16_t* tile = PixelData(img, cell, w, h);
            // Tiles laid out before this one stay on the screen.
            if (!tile) return kPixelErrBounds;
            BlitImage16(ctx, x, y, w, h, transparent, key, tile, 0, 0);
        }
    }
    return kPixelOk;
}

namespace {

// Applies a transformation to one w x h tile in place (scratch holds w x h pixels).
void TransformTile(uint16_t* p, int w, int h, int operation, std::vector<uint16_t>& scratch)
{
    size_t n = (size_t)w * h;
    switch (operation) {
    case 1:
        for (int r = 0; r < h; r++) std::reverse(p + (size_t)r * w, p + (size_t)(r + 1) * w);
        return;
    case 2:
        // With an odd height the middle row is its own mirror image and is not touched.
        for (int r = 0; r < h / 2; r++) std::swap_ranges(p + (size_t)r * w, p + (size_t)(r + 1) * w, p + (size_t)(h - 1 - r) * w);
        return;
    case 4:
        // Reversing the whole run sends row r, column c to row h - 1 - r, column w - 1 - c, which
        // is a half-turn.
        std::reverse(p, p + n);
        return;
    case 3:
    case 5:
        // A copy is needed because the row length changes from w to h, so writes would overwrite
        // pixels not yet read.
        scratch.assign(p, p + n);
        // The new tile is h wide and w high.
        for (int r = 0; r < h; r++)
            for (int c = 0; c < w; c++) {
                // In a 3 x 2 tile the top right pixel (c 2, r 0) goes to (0, 0) for operation 3,
                // and to (1, 2), the bottom right, for operation 5.
                int nx = operation == 3 ? r : h - 1 - r;
                int ny = operation == 3 ? w - 1 - c : c;
                p[(size_t)ny * h + nx] = scratch[(size_t)r * w + c];
            }
        return;
    default:
        return;
    }
}

}  // namespace

int TransformPixelImage(const PixelImage& img, int operation, int index)
{
    if (img.count < 2 || !HasHeader(img)) return kPixelErrArray;
    int first = index, last = index;
    if (index == -1) {
        first = 1, last = img.count - 1;
    } else if (index <= 1 || index >= img.count) {
        // An index outside the tiles falls back to tile 1 and is not reported.
        first = last = 1;
    }
    // An unknown operation counts as success and changes nothing.
    if (operation < 1 || operation > 5) return kPixelOk;
    // Every tile is checked before any is changed.
    for (int k = first; k <= last; k++) {
        int w, h;
        if (TileSize(img, k, &w, &h) != kPixelOk) return kPixelErrBounds;
    }
    std::vector<uint16_t> scratch;
    for (int k = first; k <= last; k++) {
        int w, h;
        TileSize(img, k, &w, &h);
        TransformTile(PixelData(img, k, w, h), w, h, operation, scratch);
        if (operation == 3 || operation == 5) {
            // The pixels now lie in rows of h, so the size words must be swapped with them. The
            // byte count stays the same, so the buffer still suffices.
            SetPixelWord(img, k, 0, h);
            SetPixelWord(img, k, 1, w);
        }
    }
    // PutPixelImage and PutPixelTiles take the drawing size from element 0, so it has to turn as
    // well.
    if (operation == 3 || operation == 5) {
        int w = PixelWord(img, 0, 0), h = PixelWord(img, 0, 1);
        SetPixelWord(img, 0, 0, h);
        SetPixelWord(img, 0, 1, w);
    }
    return kPixelOk;
}

int PixelImagesTouch(const PixelImage& a, const PixelImage& b)
{
    if (!HasHeader(a) || !HasHeader(b)) return kPixelErrArray;
    int64_t ax = PixelWord(a, 0, 2), ay = PixelWord(a, 0, 3), aw = PixelWord(a, 0, 0), ah = PixelWord(a, 0, 1);
    int64_t bx = PixelWord(b, 0, 2), by = PixelWord(b, 0, 3), bw = PixelWord(b, 0, 0), bh = PixelWord(b, 0, 1);
    // The width of whichever image starts further left decides. With a at 0 and 16 wide, b at 16
    // touches it and b at 17 does not.
    bool xTouch = ax <= bx ? bx - ax <= aw : ax - bx <= bw;
    bool yTouch = ay <= by ? by - ay <= ah : ay - by <= bh;
    return xTouch && yTouch ? 1 : 0;
}

int CopyPixelImage(const PixelImage& src, const PixelImage& dst, int srcIndex, int dstIndex)
{
    int first = 0, count = std::min(src.count, dst.count);
    // One non-negative index is enough to choose the single copy, and the other must then be valid
    // too.
    if (srcIndex >= 0 || dstIndex >= 0) {
        if (!HasElement(src, srcIndex) || !HasElement(dst, dstIndex)) return -1;
        if (dst.sizes[dstIndex] < src.sizes[srcIndex]) return -1;
        std::memcpy(dst.elements[dstIndex], src.elements[srcIndex], (size_t)src.sizes[srcIndex]);
        return 1;
    }
    // All sizes are compared before the first copy, so a failure leaves the destination unchanged.
    for (int k = first; k < count; k++)
        if (ElementSize(dst, k) < ElementSize(src, k)) return -1;
    for (int k = first; k < count; k++)
        if (ElementSize(src, k) > 0) std::memcpy(dst.elements[k], src.elements[k], (size_t)src.sizes[k]);
    return 1;
}

namespace {

// Byte offset of the addressed word within the element, or -1 outside.
int64_t PixelOffset(const PixelImage& img, int element, int x, int y, int withY)
{
    int size = ElementSize(img, element);
    int64_t word;
    if (withY) {
        int w = PixelWord(img, element, 0), h = PixelWord(img, element, 1);
        if (x < 0 || y < 0 || x >= w || y >= h) return -1;
        // In a tile 10 wide, pixel (3, 2) is word 6 + 20 + 3 = 29, at byte 58.
        word = kPixelHeaderWords + (int64_t)y * w + x;
    } else {
        if (x < 0) return -1;
        word = x;
    }
    // The header may claim more pixels than the buffer holds, so the real size has the last word.
    if (word * 2 + 2 > size) return -1;
    return word * 2;
}

// An index out of range addresses element 0 and does not fail.
int ElementOfIndex(const PixelImage& img, int index) { return index >= 0 && index < img.count ? index : 0; }

}  // namespace

int ReadImagePixel(const PixelImage& img, int index, int x, int y, int withY)
{
    int element = ElementOfIndex(img, index);
    int64_t at = PixelOffset(img, element, x, y, withY);
    if (at < 0) return 0;
    // Header words are signed and pixels are not: a stored 0xFFFF reads as -1 in the header but as
    // 65535 among the pixels.
    if (!withY && at < kPixelHeaderBytes) return PixelWord(img, element, (int)(at / 2));
    uint16_t v;
    std::memcpy(&v, img.elements[element] + at, 2);
    return v;
}

int WriteImagePixel(const PixelImage& img, int index, int value, int x, int y, int withY)
{
    int element = ElementOfIndex(img, index);
    int64_t at = PixelOffset(img, element, x, y, withY);
    if (at < 0) return 0;
    uint16_t v = (uint16_t)value;
    std::memcpy(img.elements[element] + at, &v, 2);
    return 1;
}

void EncodeBmp24(const uint16_t* pixels, int w, int h, std::vector<uint8_t>* out)
{
    // Rounds up to a multiple of 4: a row of 5 pixels has 15 bytes and takes 16.
    uint32_t rowBytes = ((uint32_t)w * 3 + 3) & ~3u;
    uint32_t imageBytes = rowBytes * (uint32_t)h;
    uint32_t fileBytes = 54 + imageBytes;
    // The 14-byte file header and the 40-byte info header together take 54 bytes; fields not set
    // below stay 0.
    out->assign(54, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; k++) (*out)[at + k] = (uint8_t)(v >> (8 * k));
    };
    (*out)[0] = 'B';
    (*out)[1] = 'M';
    put32(2, fileBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, (uint32_t)w);
    put32(22, (uint32_t)h);
    (*out)[26] = 1;   // planes
    (*out)[28] = 24;  // bits per pixel
    put32(34, imageBytes);
    out->reserve(fileBytes);
    // A positive height in the header means that the bottom row comes first.
    for (int r = h - 1; r >= 0; r--) {
        const uint16_t* row = pixels + (size_t)r * w;
        for (int c = 0; c < w; c++) {
            uint16_t p = row[c];
            // BMP stores blue, green, red. The low bits stay 0, so a full blue of 31 becomes 248.
            out->push_back((uint8_t)((p & 0x1F) << 3));
            out->push_back((uint8_t)((p >> 3) & 0xFC));
            out->push_back((uint8_t)((p >> 11) << 3));
        }
        for (uint32_t pad = (uint32_t)w * 3; pad < rowBytes; pad++) out->push_back(0);
    }
}

int WriteWholeFile(AppContext* ctx, const char* name, int host, const uint8_t* data, int size)
{
    if (!name || !name[0] || size < 0) return 0;
    if (host) {
        int handle = OpenHostFile(ctx, name, 2);
        if (handle < 0) return 0;
        int written = size ? WriteHostFile(ctx, handle, data, size) : 0;
        CloseHostFile(ctx, handle);
        return written == size ? 1 : 0;
    }
    if (!IsValidBundleName(name)) return 0;
    int handle = OpenBundleFile(ctx, name, kBundleOpenCreate);
    if (handle < 0) return 0;
    // The file is cut to size after the write, or a longer earlier content would keep its tail.
    int ok = (size == 0 || WriteBundleFile(ctx, handle, data, size)) && TruncateBundleFile(ctx, handle, size) >= 0;
    if (!ok) {
        AbandonBundleFile(ctx, handle);
        return 0;
    }
    // The result of closing counts as well, so success is reported only once the close has
    // succeeded.
    return CloseBundleFile(ctx, handle) ? 1 : 0;
}

int SavePixelImageBmp(AppContext* ctx, const PixelImage& img, int index, const char* name, int host)
{
    int w, h;
    if (TileSize(img, index, &w, &h) != kPixelOk) return kPixelErrBounds;
    std::vector<uint8_t> bmp;
    // TileSize has just accepted this size, so PixelData cannot return null here.
    EncodeBmp24(PixelData(img, index, w, h), w, h, &bmp);
    return WriteWholeFile(ctx, name, host, bmp.data(), (int)bmp.size()) ? 1 : -1;
}
