// Pixel images: small RGB565 pictures (tiles, sprites) kept in the elements of a script string
// array. Every element is a byte buffer that starts with six signed 16-bit words (little-endian),
// followed by width x height RGB565 pixels in rows:
//
//   word   element 0                          elements 1..n-1
//   0, 1   width, height of every tile        width, height of this tile
//   2, 3   last drawing position              position of the tile in its source
//   4, 5   where the background was saved     -1, -1
//          (-1, -1 when none)
//
// Element 0's pixels hold the background saved under the image. Every operation checks each
// element it touches against the element's real size, so header words rewritten by a script can
// never make it read or write past a buffer.
//
// Results: 1 success; a negative value is the interpreter error to raise (-58 not a usable array,
// -82 index out of range, -20 an element too small for its header's size); 0 a refusal without an
// error.
#pragma once
#include <cstdint>
#include <vector>

struct AppContext;

constexpr int kPixelHeaderBytes = 12;
constexpr int kPixelHeaderWords = 6;
constexpr int kPixelMaxSide = 32767;

enum PixelImageResult : int {
    kPixelOk = 1,
    kPixelRefused = 0,
    kPixelErrBounds = -20,      // "Array/String bounds overflow"
    kPixelErrArray = -58,       // "Array Expected."
    kPixelErrIndex = -82,       // "Index Out of Range."
};

// The elements of a string array seen as a pixel image (no ownership).
struct PixelImage {
    char** elements = nullptr;
    const int32_t* sizes = nullptr;  // bytes of each element buffer
    int32_t count = 0;
};

int PixelWord(const PixelImage& img, int element, int word);             // 0 when outside
void SetPixelWord(const PixelImage& img, int element, int word, int value);  // ignored outside
// The pixels of an element when it holds w x h of them after its header, else null.
uint16_t* PixelData(const PixelImage& img, int element, int w, int h);

// Bytes an element needs for w x h pixels (header included), or -1 when a side is negative or
// above 32767.
int64_t PixelElementBytes(int w, int h);

// Writes the header words of an element and copies w x h pixels of the screen at (x, y) into it
// (parts outside the screen stay as they were).
void CaptureScreenTile(AppContext* ctx, const PixelImage& img, int element, int x, int y, int w, int h);

// Moves, draws and restores as putimage does. mode: 0 records the position; 1 saves the
// background and draws; 2 restores, saves and draws (moving); 3 restores; 4 saves; 5 draws;
// 6 restores. key 0..0xFFFF draws transparently; scaledW/H > 0 scale the drawn tile. With
// refresh 1 the old and new places are marked for the window.
int PutPixelImage(AppContext* ctx, const PixelImage& img, int x, int y, int mode, int refresh, int index,
                  int key, int scaledW, int scaledH);

// Lays out a tile map (rows x cols map values, row-major) whose cells name tiles; (ox, oy) is the
// map offset in pixels, (sx, sy) the screen position. Returns 0 for tiles of width or height 0.
int PutPixelTiles(AppContext* ctx, const PixelImage& img, const int32_t* map, int rows, int cols, int ox, int oy,
                  int sx, int sy, int key);

// Mirrors (1), flips (2), rotates anticlockwise (3), half-turns (4) or rotates clockwise (5) one
// tile (index 1..n-1) or every tile (index -1).
int TransformPixelImage(const PixelImage& img, int operation, int index);

// 1 when the rectangles of the two images (position words 2, 3 and size words 0, 1 of element 0)
// overlap or touch; 0 when apart; -58 when an image has no header.
int PixelImagesTouch(const PixelImage& a, const PixelImage& b);

// Copies elements (all common ones with srcIndex -1, else the one to dstIndex). -1 when a
// destination element is smaller than its source or an index is out of range.
int CopyPixelImage(const PixelImage& src, const PixelImage& dst, int srcIndex, int dstIndex);

// Reads or writes one pixel (x, y) of an element, or with y < 0 word x of the whole element.
// Reads give 0 outside; writes return 0 outside.
int ReadImagePixel(const PixelImage& img, int index, int x, int y, int withY);
int WriteImagePixel(const PixelImage& img, int index, int value, int x, int y, int withY);

// An uncompressed 24-bit BMP of w x h RGB565 pixels (rows bottom-up, padded to 4 bytes).
void EncodeBmp24(const uint16_t* pixels, int w, int h, std::vector<uint8_t>* out);

// Writes bytes as the whole content of a bundle file (host 0) or a host file (host 1). Returns 1,
// or 0 when it cannot be created or written.
int WriteWholeFile(AppContext* ctx, const char* name, int host, const uint8_t* data, int size);

// The BMP of an element written to a file: 1 written, -1 the file could not be written, -20 the
// element is smaller than its header's size.
int SavePixelImageBmp(AppContext* ctx, const PixelImage& img, int index, const char* name, int host);
