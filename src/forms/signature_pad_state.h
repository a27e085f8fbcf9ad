// SignaturePadState: the open signature pad (its place, the stroke in progress, its buttons and
// the ink drawn so far). Part of FormsBlock; the pad itself is forms/signature_pad.h.
#pragma once
#include <cstdint>

constexpr int kSignaturePadSize = 240;        // the pad is square
constexpr int kSignatureInkInset = 8;         // the ink area starts 8 pixels in from the pad's corner
constexpr int kSignatureInkWidth = 224;       // pixels
constexpr int kSignatureInkHeight = 192;
constexpr int kSignatureRowBytes = kSignatureInkWidth / 8;                       // 28
constexpr int kSignatureInkBytes = kSignatureRowBytes * kSignatureInkHeight;     // 5376
constexpr int kSignatureThumbWidth = 56;
constexpr int kSignatureThumbHeight = 48;
constexpr int kSignatureThumbRowBytes = kSignatureThumbWidth / 8;                // 7
constexpr int kSignatureThumbBytes = kSignatureThumbRowBytes * kSignatureThumbHeight;  // 336
constexpr int kSignatureMaxFileBytes = 32668;

struct SignaturePadState {
    int32_t open = 0;
    int32_t left = 0, top = 0;            // the pad's corner on the screen
    int32_t lineHeight = 0;               // of the control's font when the pad opened
    int32_t lastX = -1, lastY = -1;       // last point of the stroke in progress; -1: none
    int32_t buttonX[3] = {};              // left edges of Ok, Cancel and Clear
    uint8_t ink[kSignatureInkBytes] = {}; // the ink area, 8 pixels a byte, leftmost in bit 7
};
