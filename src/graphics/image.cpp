/*
 * Reads images stored as raw RGB565, palette indices or a compressed stream, writes the same
 * formats, and draws 24-bit pixels with scaling and colour adjustment. A source is first set to
 * memory or a file, then ReadImageHeader and DecodeImageRows take bytes from it in turn. Both go
 * through ReadImageBytes, which may have fetched past the header into its chunk buffer, so one
 * ImageSource must serve the whole image. Decoding clips rows to the destination and stops below
 * its bottom edge. DrawImage24 is a separate path that works on RGB bytes, such as those from
 * Rgb565ToRgb24, and writes into the framebuffer.
 */
#include "graphics/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "storage/lz_coder.h"
#include "graphics/graphics_block.h"
#include "base/allocator.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "storage/bundle_store.h"
#include "storage/host_files.h"

namespace {

// Serves both as the refill size of the chunk buffer and as the request size from which reads go
// straight to the caller's buffer.
constexpr size_t kChunkSize = 32768;

// Assembles the value low byte first on any host: bytes 0x34, 0x12 give 0x1234. PutWord writes the
// same order, so the two must change together.
uint16_t Word(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
void PutWord(std::vector<uint8_t>* out, int v)
{
    out->push_back((uint8_t)(v & 0xFF));
    out->push_back((uint8_t)((v >> 8) & 0xFF));
}

// Fetches from the underlying source without looking at the chunk buffer, so only ReadImageBytes
// may call it; another caller would skip bytes already buffered. End of data, an unopened file and
// a read error all come back as 0.
int ReadRaw(ImageSource* src, void* buffer, int length)
{
    if (length <= 0) return 0;
    if (src->memory) {
        size_t left = src->memorySize - src->memoryPos;
        size_t n = std::min(left, (size_t)length);
        std::memcpy(buffer, src->memory + src->memoryPos, n);
        src->memoryPos += n;
        return (int)n;
    }
    if (!src->ctx || src->handle < 0) return 0;
    int n = src->host ? ReadHostFile(src->ctx, src->handle, buffer, length)
                      : ReadBundleFile(src->ctx, src->handle, buffer, length);
    return n > 0 ? n : 0;
}

// Reads exactly length bytes; 1 when they were all there.
int ReadExact(ImageSource* src, void* buffer, size_t length)
{
    return ReadImageBytes(src, buffer, (int)length) == (int)length ? 1 : 0;
}

// Places one decoded row of RGB565 pixels (little-endian bytes) at row y of dest.
void PutRow(const uint8_t* bytes, int width, uint16_t* dest, int destW, int x, int y, int transparent,
            uint16_t key)
{
    // Clips columns to the destination. With x = -3, width 10 and destW 5, c runs from 3 to 7 and
    // fills destination columns 0 to 4. The row y is not checked here; callers must pass one
    // inside the destination.
    int c0 = std::max(0, -x), c1 = std::min(width, destW - x);
    uint16_t* row = dest + (size_t)y * destW + x;
    for (int c = c0; c < c1; c++) {
        uint16_t p = Word(bytes + 2 * c);
        if (!transparent || p != key) row[c] = p;
    }
}

// Receives the coder's output and places each completed row.
struct RowSink {
    // One full row of bytes, width * 2 long. It must not be empty, or SinkRows would loop without
    // consuming input; DecodeImageRows returns early for zero-sized images.
    std::vector<uint8_t> row;
    size_t fill = 0;
    int width = 0, rowIndex = 0;
    uint16_t* dest = nullptr;
    int destW = 0, destH = 0, x = 0, y = 0, transparent = 0;
    uint16_t key = 0;
    // Tells a deliberate stop below the destination apart from a decoding failure.
    int passedBottom = 0;
};

// Output pieces need not match row boundaries. For a 4-byte row, pieces of 3 and 5 bytes leave 3
// waiting, then take 1 to finish row 0 and 4 to finish row 1. Returning 1 asks for more output, 0
// stops.
int32_t SinkRows(void* sink, const unsigned char* data, int32_t count)
{
    RowSink* s = (RowSink*)sink;
    while (count > 0) {
        size_t take = std::min(s->row.size() - s->fill, (size_t)count);
        std::memcpy(s->row.data() + s->fill, data, take);
        s->fill += take, data += take, count -= (int32_t)take;
        if (s->fill < s->row.size()) continue;
        s->fill = 0;
        int dy = s->y + s->rowIndex++;
        if (dy >= s->destH) {
            s->passedBottom = 1;
            return 0;  // nothing further can be seen: stop the coder
        }
        // Rows above the top edge are decoded and counted but not drawn, which keeps the later
        // rows in their right places.
        if (dy >= 0) PutRow(s->row.data(), s->width, s->dest, s->destW, s->x, dy, s->transparent, s->key);
    }
    return 1;
}

int32_t SourceChunk(void* source, unsigned char* dest, int32_t capacity)
{
    return ReadImageBytes((ImageSource*)source, dest, capacity);
}

int DecodeCompressed(ImageSource* src, const ImageHeader* h, uint16_t* dest, int destW, int destH, int x, int y,
                     int transparent, uint16_t key)
{
    // Fits the 32-bit argument below for a header accepted by ParseImageHeader, because the 32-bit
    // dataLength was required to be at least this large.
    uint64_t needed = (uint64_t)h->width * h->height * 2;
    RowSink sink;
    sink.row.resize((size_t)h->width * 2);
    sink.width = h->width, sink.dest = dest, sink.destW = destW, sink.destH = destH;
    sink.x = x, sink.y = y, sink.transparent = transparent, sink.key = key;
    LzCoder* coder = LzCreateCoder();
    if (!coder) return IMAGE_TOO_LARGE;
    std::vector<unsigned char> input(4096);
    LzStreams io;
    io.read = SourceChunk;
    io.source = src;
    io.input = input.data();
    io.inputSize = (int32_t)input.size();
    io.write = SinkRows;
    io.sink = &sink;
    LzResult rc = LzDecode(coder, &io, (uint32_t)needed);
    LzFreeCoder(coder);
    // The stop requested by SinkRows counts as success whatever LzDecode returns for it. On a real
    // failure, the rows already placed stay in dest.
    if (sink.passedBottom || rc == LZ_OK) return IMAGE_OK;
    return IMAGE_TRUNCATED;
}

// One step of the colour matrix: m := m x n.
void Multiply(double m[4][4], const double n[4][4])
{
    double r[4][4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r[i][j] = m[i][0] * n[0][j] + m[i][1] * n[1][j] + m[i][2] * n[2][j] + m[i][3] * n[3][j];
    std::memcpy(m, r, sizeof r);
}

void Identity(double m[4][4])
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) m[i][j] = i == j ? 1.0 : 0.0;
}

// Luminance weights, which add up to 1, so that a grey keeps its value in Saturate and RotateHue.
constexpr double kRedWeight = 0.3086, kGreenWeight = 0.6094, kBlueWeight = 0.0820;

void RotateX(double m[4][4], double s, double c)
{
    double n[4][4];
    Identity(n);
    n[1][1] = c, n[1][2] = s, n[2][1] = -s, n[2][2] = c;
    Multiply(m, n);
}
void RotateY(double m[4][4], double s, double c)
{
    double n[4][4];
    Identity(n);
    n[0][0] = c, n[0][2] = -s, n[2][0] = s, n[2][2] = c;
    Multiply(m, n);
}
void RotateZ(double m[4][4], double s, double c)
{
    double n[4][4];
    Identity(n);
    n[0][0] = c, n[0][1] = s, n[1][0] = -s, n[1][1] = c;
    Multiply(m, n);
}
void ShearZ(double m[4][4], double dx, double dy)
{
    double n[4][4];
    Identity(n);
    n[0][2] = dx, n[1][2] = dy;
    Multiply(m, n);
}

// Rotation of the hue about the grey axis that keeps the luminance: turn the grey axis onto z,
// shear so that the plane of equal luminance is level, rotate about z, and undo the rest.
void RotateHue(double m[4][4], double degrees)
{
    double h[4][4];
    Identity(h);
    double xs = 1.0 / std::sqrt(2.0), xc = xs;
    RotateX(h, xs, xc);
    // After both rotations grey lies on z: (1, 1, 1) becomes (0, 0, sqrt(3)), so the turn about z
    // leaves greys unchanged.
    double ys = -1.0 / std::sqrt(3.0), yc = std::sqrt(2.0) / std::sqrt(3.0);
    RotateY(h, ys, yc);
    // The luminance weights carried through the same rotations. lz comes to 1/sqrt(3) because the
    // weights add up to 1, so the divisions below cannot hit zero.
    double lx = kRedWeight * h[0][0] + kGreenWeight * h[1][0] + kBlueWeight * h[2][0] + h[3][0];
    double ly = kRedWeight * h[0][1] + kGreenWeight * h[1][1] + kBlueWeight * h[2][1] + h[3][1];
    double lz = kRedWeight * h[0][2] + kGreenWeight * h[1][2] + kBlueWeight * h[2][2] + h[3][2];
    double zsx = lx / lz, zsy = ly / lz;
    ShearZ(h, zsx, zsy);
    double radians = degrees * 3.14159265358979323846 / 180.0;
    RotateZ(h, std::sin(radians), std::cos(radians));
    // Undoing goes in reverse order, shear, then Y, then X, each with its sign flipped; a
    // different order would not cancel the first half.
    ShearZ(h, -zsx, -zsy);
    RotateY(h, -ys, yc);
    RotateX(h, -xs, xc);
    Multiply(m, h);
}

// Blends each channel with the luminance: s = 1 changes nothing, smaller values move towards grey
// and larger ones away from it. With s = 0.5, red keeps 0.1543 + 0.5 = 0.6543 of itself.
void Saturate(double m[4][4], double s)
{
    double r = (1 - s) * kRedWeight, g = (1 - s) * kGreenWeight, b = (1 - s) * kBlueWeight;
    const double n[4][4] = {
        {r + s, r, r, 0},
        {g, g + s, g, 0},
        {b, b, b + s, 0},
        {0, 0, 0, 1},
    };
    Multiply(m, n);
}

// Converts to fixed point with 16 fraction bits, so 1.5 becomes 98304; the cast drops any
// remainder towards zero.
int64_t ToFixed(double v)
{
    // Absurd settings are held to a range whose products still fit 64 bits.
    v = std::clamp(v * 65536.0, -1e12, 1e12);
    return (int64_t)v;
}

int HasBinName(const char* name) { return FindNoCase(name, ".bin") != nullptr; }

}  // namespace

// The bytes are not copied, so data must outlive every read. Null data becomes a non-null pointer
// of size 0, because ReadRaw recognises a memory source by its pointer; reads then return 0.
void SetMemoryImageSource(ImageSource* src, const uint8_t* data, size_t size)
{
    *src = ImageSource();
    src->memory = data ? data : (const uint8_t*)"";
    src->memorySize = data ? size : 0;
}

// The bundle is tried first, then the host file system. "!logo.bin" looks for "logo.bin" in the
// bundle and then "images/logo.bin" on the host, while "@logo.bin" uses "logo.bin" for both. The
// host flag set here selects the matching read and close functions later.
int OpenImageFile(AppContext* ctx, const char* source, ImageSource* src)
{
    *src = ImageSource();
    if (!ctx || !source || (source[0] != '!' && source[0] != '@') || !HasBinName(source)) return IMAGE_NOT_FOUND;
    const char* name = source + 1;
    src->ctx = ctx;
    src->handle = OpenBundleFile(ctx, name, kBundleOpenRead);
    if (src->handle >= 0) return IMAGE_OK;
    char path[600];
    if (source[0] == '!')
        FormatText(path, "images/%s", name);
    else
        CopyText(path, sizeof path, name);
    src->handle = OpenHostFile(ctx, path, 3);
    if (src->handle < 0) return IMAGE_NOT_FOUND;
    src->host = 1;
    return IMAGE_OK;
}

void CloseImageFile(ImageSource* src)
{
    if (src->ctx && src->handle >= 0) {
        if (src->host)
            CloseHostFile(src->ctx, src->handle);
        else
            CloseBundleFile(src->ctx, src->handle);
    }
    // Makes a second close do nothing.
    src->handle = -1;
}

// Buffered bytes are used up first to keep the order. With 100 bytes buffered and 40000 wanted,
// 100 come from the chunk and 39900 are read directly. A result below length means the source
// ended or failed.
int ReadImageBytes(ImageSource* src, void* buffer, int length)
{
    uint8_t* out = (uint8_t*)buffer;
    int done = 0;
    while (done < length) {
        if (src->chunkPos < src->chunkFill) {
            size_t n = std::min(src->chunkFill - src->chunkPos, (size_t)(length - done));
            std::memcpy(out + done, src->chunk.data() + src->chunkPos, n);
            src->chunkPos += n, done += (int)n;
            continue;
        }
        // Large reads bypass the chunk buffer.
        if ((size_t)(length - done) >= kChunkSize) {
            int n = ReadRaw(src, out + done, length - done);
            if (n <= 0) break;
            done += n;
            continue;
        }
        if (src->chunk.empty()) src->chunk.resize(kChunkSize);
        int n = ReadRaw(src, src->chunk.data(), (int)kChunkSize);
        if (n <= 0) break;
        src->chunkFill = (size_t)n, src->chunkPos = 0;
    }
    return done;
}

int ParseImageHeader(const uint8_t* bytes, int count, ImageHeader* header)
{
    *header = ImageHeader();
    if (!bytes || count < kImageHeaderSize) return IMAGE_BAD_HEADER;
    header->width = Word(bytes);
    header->height = Word(bytes + 2);
    header->paletteSize = bytes[4];
    header->flags = bytes[5];
    // Both low flag bits must be set for the compressed form; one alone leaves the choice to the
    // palette size.
    if ((header->flags & 3) == 3) {
        header->kind = kImageCompressed;
        if (count < kImageCompressedHeaderSize) return IMAGE_BAD_HEADER;
        header->hasTransparent = (header->flags & 4) ? 1 : 0;
        header->transparentColour = Word(bytes + 6);
        // Two little-endian words, low one first: 0x5800 then 0x0002 give 153600, the exact byte
        // count of a 320 x 240 image.
        header->dataLength = (uint32_t)Word(bytes + 8) | ((uint32_t)Word(bytes + 10) << 16);
        // The stream must decode to every pixel; a shorter declared length would leave rows unset.
        if (header->dataLength < (uint64_t)header->width * header->height * 2) return IMAGE_BAD_HEADER;
    } else {
        // A palette size of 0 means raw pixels whatever the other flag bits say.
        header->kind = header->paletteSize ? kImagePalette : kImageRaw;
    }
    return IMAGE_OK;
}

// Reads the short header first and the rest only for the compressed form. In the other forms the
// palette or pixels follow at once, and reading further would swallow them.
int ReadImageHeader(ImageSource* src, ImageHeader* header)
{
    uint8_t bytes[kImageCompressedHeaderSize];
    *header = ImageHeader();
    if (!ReadExact(src, bytes, kImageHeaderSize)) return IMAGE_BAD_HEADER;
    int count = kImageHeaderSize;
    if ((bytes[5] & 3) == 3) {
        if (!ReadExact(src, bytes + kImageHeaderSize, kImageCompressedHeaderSize - kImageHeaderSize))
            return IMAGE_BAD_HEADER;
        count = kImageCompressedHeaderSize;
    }
    return ParseImageHeader(bytes, count, header);
}

// A transparent colour chosen by the caller wins; the file's own is taken only when the caller has
// none.
void AdoptFileTransparency(const ImageHeader* header, int* transparent, int* key)
{
    if (header->kind == kImageCompressed && header->hasTransparent && !*transparent) {
        *transparent = 1;
        *key = header->transparentColour;
    }
}

// The source must stand just after the header. transparent and key are in-out and may be null.
// They are updated before the early returns, so a caller passing no dest still learns the file's
// transparent colour.
int DecodeImageRows(ImageSource* src, const ImageHeader* h, uint16_t* dest, int destW, int destH, int x, int y,
                    int* transparent, int* key)
{
    int noTransparency = 0, noKey = 0;
    if (!transparent) transparent = &noTransparency;
    if (!key) key = &noKey;
    if (h->kind == kImageCompressed) AdoptFileTransparency(h, transparent, key);
    if (h->width <= 0 || h->height <= 0) return IMAGE_OK;
    if (!dest || destW <= 0 || destH <= 0) return IMAGE_OK;
    uint16_t k = (uint16_t)*key;
    if (h->kind == kImageCompressed) return DecodeCompressed(src, h, dest, destW, destH, x, y, *transparent, k);

    uint16_t palette[256];
    if (h->kind == kImagePalette && !ReadExact(src, palette, (size_t)h->paletteSize * 2)) return IMAGE_TRUNCATED;
    // Turns the bytes just read into host-order values in place; each entry is read only from its
    // own two bytes.
    for (int i = 0; i < h->paletteSize; i++) palette[i] = Word((const uint8_t*)&palette[i]);
    size_t rowBytes = (size_t)h->width * (h->kind == kImagePalette ? 1 : 2);
    std::vector<uint8_t> row(rowBytes);
    for (int r = 0; r < h->height; r++) {
        int dy = y + r;
        if (dy >= destH) break;  // nothing further can be seen
        // Rows above the top edge must still be read, since the source only moves forward.
        if (!ReadExact(src, row.data(), rowBytes)) return IMAGE_TRUNCATED;
        if (dy < 0) continue;
        if (h->kind == kImageRaw) {
            PutRow(row.data(), h->width, dest, destW, x, dy, *transparent, k);
            continue;
        }
        // Palette images ignore the transparent colour. An index at or beyond the palette size
        // leaves the destination pixel as it was, so such indices act as transparent.
        int c0 = std::max(0, -x), c1 = std::min(h->width, destW - x);
        uint16_t* out = dest + (size_t)dy * destW + x;
        for (int c = c0; c < c1; c++)
            if (row[c] < h->paletteSize) out[c] = palette[row[c]];
    }
    return IMAGE_OK;
}

// Writes the layout ParseImageHeader expects and returns 1 on success. On 0, out may already hold
// part of a header, so its contents must not be used. The transparent colour is stored only in the
// compressed form.
int EncodeImageFile(int kind, int width, int height, const uint16_t* pixels, int hasTransparent,
                    int transparentColour, std::vector<uint8_t>* out)
{
    out->clear();
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF || (!pixels && width && height)) return 0;
    size_t count = (size_t)width * height;
    PutWord(out, width);
    PutWord(out, height);
    if (kind == kImageCompressed) {
        out->push_back(0);
        out->push_back((uint8_t)(3 | (hasTransparent ? 4 : 0)));
        PutWord(out, hasTransparent ? transparentColour : 0);
        // The length before compression, which ParseImageHeader checks against the image size.
        uint32_t length = (uint32_t)(count * 2);
        PutWord(out, (int)(length & 0xFFFF));
        PutWord(out, (int)(length >> 16));
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < count; i++) PutWord(&bytes, pixels[i]);
        std::vector<unsigned char> stream;
        if (LzEncodeMemory(bytes.data(), (uint32_t)bytes.size(), &stream) != LZ_OK) return 0;
        out->insert(out->end(), stream.begin(), stream.end());
        return 1;
    }
    if (kind == kImagePalette) {
        // Colours are numbered in order of first appearance: pixels A, B, A give palette A, B and
        // indices 0, 1, 0. The size must fit one byte and 0 would mean raw, so no colours or more
        // than 255 are refused.
        std::map<uint16_t, int> index;
        std::vector<uint16_t> colours;
        for (size_t i = 0; i < count; i++)
            if (index.emplace(pixels[i], (int)colours.size()).second) colours.push_back(pixels[i]);
        if (colours.empty() || colours.size() > 255) return 0;
        out->push_back((uint8_t)colours.size());
        out->push_back(0);
        for (uint16_t colour : colours) PutWord(out, colour);
        for (size_t i = 0; i < count; i++) out->push_back((uint8_t)index[pixels[i]]);
        return 1;
    }
    if (kind != kImageRaw) return 0;
    out->push_back(0);
    out->push_back(0);
    for (size_t i = 0; i < count; i++) PutWord(out, pixels[i]);
    return 1;
}

// Offsets come first and are therefore scaled by later steps: roff 10 with rscale 20 turns red 100
// into (100 + 10) * 2 = 220. Returns 0 when no setting is used, though the matrix is still filled,
// with the identity.
int BuildColourMatrix(const ColourAdjust& a, int64_t matrix[4][4])
{
    double m[4][4];
    Identity(m);
    int any = 0;
    if (a.roff || a.goff || a.boff) {
        double n[4][4];
        Identity(n);
        n[3][0] = a.roff, n[3][1] = a.goff, n[3][2] = a.boff;
        Multiply(m, n);
        any = 1;
    }
    if (a.rscale || a.gscale || a.bscale) {
        double n[4][4];
        Identity(n);
        // Scales are in tenths, and 0 means unset, so it counts as 10 and leaves that channel
        // alone.
        n[0][0] = (a.rscale ? a.rscale : 10) / 10.0;
        n[1][1] = (a.gscale ? a.gscale : 10) / 10.0;
        n[2][2] = (a.bscale ? a.bscale : 10) / 10.0;
        Multiply(m, n);
        any = 1;
    }
    if (a.hue) {
        RotateHue(m, a.hue);
        any = 1;
    }
    if (a.sat) {
        Saturate(m, a.sat / 10.0);
        any = 1;
    }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) matrix[i][j] = ToFixed(m[i][j]);
    return any;
}

// The low bits are left zero rather than stretched, so white becomes 248, 252, 248. Packing in
// DrawImage24 then restores the exact RGB565 value, which the transparency comparison relies on.
void Rgb565ToRgb24(const uint16_t* pixels, size_t count, uint8_t* rgb)
{
    for (size_t i = 0; i < count; i++) {
        uint16_t p = pixels[i];
        rgb[3 * i] = (uint8_t)((p >> 11) << 3);
        rgb[3 * i + 1] = (uint8_t)((p & 0x07E0) >> 3);
        rgb[3 * i + 2] = (uint8_t)((p & 0x1F) << 3);
    }
}

int DrawImage24(AppContext* ctx, int x, int y, int drawnW, int drawnH, int srcW, int srcH, const uint8_t* rgb,
                int transparent, int key, const ColourAdjust& adjust)
{
    GraphicsBlock& g = ctx->graphics;
    if (!g.framebuffer || !rgb || drawnW <= 0 || drawnH <= 0 || srcW <= 0 || srcH <= 0) return 1;
    int64_t m[4][4];
    int adjusted = BuildColourMatrix(adjust, m);
    // Only the rows and columns on the screen are visited.
    int row0 = (int)std::max<int64_t>(0, -(int64_t)y), row1 = (int)std::min<int64_t>(drawnH, (int64_t)g.framebufferHeight - y);
    // 64-bit arithmetic keeps extreme positions from overflowing. With x = -5, drawnW 20 and a
    // buffer 10 wide, columns 5 to 14 are visited.
    int col0 = (int)std::max<int64_t>(0, -(int64_t)x), col1 = (int)std::min<int64_t>(drawnW, (int64_t)g.framebufferWidth - x);
    uint16_t k = (uint16_t)key;
    for (int r = row0; r < row1; r++) {
        const uint8_t* src = rgb + (size_t)((int64_t)r * srcH / drawnH) * srcW * 3;
        uint16_t* dst = g.framebuffer + (size_t)(y + r) * g.framebufferWidth + x;
        for (int c = col0; c < col1; c++) {
            // Takes the nearest source pixel at or before the scaled position: 4 columns drawn as
            // 8 use 0, 0, 1, 1, 2, 2, 3, 3. Since c is below drawnW, the result stays below srcW.
            const uint8_t* p = src + (size_t)((int64_t)c * srcW / drawnW) * 3;
            int red = p[0], green = p[1], blue = p[2];
            uint16_t value = (uint16_t)(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
            // Compared before the adjustment, so key refers to the source colour; a pixel that
            // only becomes equal to key through the matrix is still drawn.
            if (transparent && value == k) continue;
            if (adjusted) {
                int out[3];
                for (int j = 0; j < 3; j++) {
                    // Products drop their 16 fraction bits one by one. The offset in row 3 has no
                    // colour factor and is only scaled back. The sum can leave 0 to 255, hence the
                    // clamp before packing.
                    int64_t v = ((red * m[0][j]) >> 16) + ((green * m[1][j]) >> 16) + ((blue * m[2][j]) >> 16) + m[3][j] / 65536;
                    out[j] = (int)std::clamp<int64_t>(v, 0, 255);
                }
                value = (uint16_t)(((out[0] >> 3) << 11) | ((out[1] >> 2) << 5) | (out[2] >> 3));
            }
            dst[c] = value;
        }
    }
    return 1;
}
