// Image files (".bin"): the header, the three kinds (compressed, palette, raw), decoding into an
// RGB565 buffer and colour-adjusted drawing.
//
// File layout, little-endian: u16 width, u16 height, u8 palette size n, u8 flags (bits 0 and 1
// both set: compressed; bit 2: a transparent colour is given), then by kind:
//   compressed: u16 transparent colour, u32 decoded length, the coder's bit stream of the pixels;
//   palette (n > 0): n RGB565 entries, then width x height one-byte indexes;
//   raw (n = 0): width x height RGB565 words.
// Pixels go row by row from the top.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct AppContext;

constexpr int kImageHeaderSize = 6;
constexpr int kImageCompressedHeaderSize = 12;
// Largest picture kept decoded with a control (the 24-bit copy takes 3 bytes a pixel).
constexpr int64_t kMaxCachedImagePixels = 2048 * 2048;

enum ImageKind : int32_t { kImageRaw = 0, kImagePalette = 1, kImageCompressed = 2 };

enum ImageResult : int32_t {
    IMAGE_OK = 1,
    IMAGE_NOT_FOUND = -1,    // no such bundle or host file, or not a ".bin" source
    IMAGE_BAD_HEADER = -2,   // header cut short, or a decoded length too small for the pixels
    IMAGE_TRUNCATED = -3,    // the data end before the last row
    IMAGE_TOO_LARGE = -4,    // more pixels than may be kept decoded
};

struct ImageHeader {
    int32_t width = 0, height = 0;
    int32_t paletteSize = 0;
    int32_t flags = 0;
    int32_t kind = kImageRaw;
    int32_t hasTransparent = 0;     // compressed files only: flag bit 2
    int32_t transparentColour = 0;  // compressed files only
    uint32_t dataLength = 0;        // compressed files only: decoded bytes
};

// Where image bytes come from: an open bundle file, an open host file, or memory. Reads go through
// a chunk buffer of 32 KB.
struct ImageSource {
    AppContext* ctx = nullptr;
    int handle = -1;
    int host = 0;  // 1: handle is a host file
    const uint8_t* memory = nullptr;
    size_t memorySize = 0, memoryPos = 0;
    std::vector<uint8_t> chunk;
    size_t chunkFill = 0, chunkPos = 0;
};

void SetMemoryImageSource(ImageSource* src, const uint8_t* data, size_t size);
// Opens the file an IMAGE source text names: "!name" is the bundle file name, or failing that the
// host file "images/name"; "@path" the bundle file path, or failing that the host file path.
// Other texts, and names without ".bin" (any case), give IMAGE_NOT_FOUND.
int OpenImageFile(AppContext* ctx, const char* source, ImageSource* src);
void CloseImageFile(ImageSource* src);
// Up to length bytes; returns the count read.
int ReadImageBytes(ImageSource* src, void* buffer, int length);

// Parses the header from count bytes (6, or 12 for compressed files).
int ParseImageHeader(const uint8_t* bytes, int count, ImageHeader* header);
int ReadImageHeader(ImageSource* src, ImageHeader* header);

// Compressed files that give a transparent colour switch transparency on with that colour when the
// caller has none yet.
void AdoptFileTransparency(const ImageHeader* header, int* transparent, int* key);

// Decodes the pixels that follow the header into dest (destW x destH, rows destW apart) with the
// image's top-left corner at (x, y), clipped. Raw and compressed pixels equal to *key are left
// unchanged when *transparent is set (a compressed file may set both first); palette pixels are
// always drawn, and an index beyond the palette leaves its pixel unchanged. Decoding stops once
// the rows pass the bottom of dest. Returns IMAGE_OK or a failure of ImageResult.
int DecodeImageRows(ImageSource* src, const ImageHeader* header, uint16_t* dest, int destW, int destH, int x,
                    int y, int* transparent, int* key);

// Writes an image file of the kind from width x height RGB565 pixels. A palette image takes the
// distinct colours (at most 255); compressed images carry the transparent colour when given.
// Returns 1, or 0 when the kind cannot hold the pixels.
int EncodeImageFile(int kind, int width, int height, const uint16_t* pixels, int hasTransparent,
                    int transparentColour, std::vector<uint8_t>* out);

// Colour adjustments of a draw: offsets added to the 8-bit components, scales and saturation in
// tenths (10 = unchanged, 0 counts as unchanged), hue rotation in degrees. All 0: no adjustment.
struct ColourAdjust {
    int32_t roff = 0, goff = 0, boff = 0;
    int32_t rscale = 0, gscale = 0, bscale = 0;
    int32_t hue = 0, sat = 0;
};

// The 16.16 fixed-point colour matrix (row-vector convention: [r g b 1] x M) of the adjustments.
// Returns 0 when nothing is to be adjusted (the matrix is then the identity).
int BuildColourMatrix(const ColourAdjust& adjust, int64_t matrix[4][4]);

// RGB565 to 3 bytes a pixel, red first.
void Rgb565ToRgb24(const uint16_t* pixels, size_t count, uint8_t* rgb);

// Draws srcW x srcH RGB pixels into the pixel buffer as drawnW x drawnH at (x, y), nearest
// neighbour, clipped to the screen; a pixel whose RGB565 value equals key is not drawn when
// transparent is set. Returns 1.
int DrawImage24(AppContext* ctx, int x, int y, int drawnW, int drawnH, int srcW, int srcH, const uint8_t* rgb,
                int transparent, int key, const ColourAdjust& adjust);
