// GraphicsBlock: the pixel buffer, the drawing colour, the caret and the current font metrics.
#pragma once
#include <cstdint>

struct GraphicsBlock {
    uint16_t* framebuffer = nullptr;  // RGB565, framebufferWidth x framebufferHeight, row-major
    int32_t framebufferWidth = -1;    // also the row stride
    int32_t framebufferHeight = -1;
    int32_t fontHeight = 0;           // metrics of the current font
    int32_t digitWidth = 0;
    int32_t zeroWidth = 0;
    int32_t drawColour = 0;           // low 16 bits used
    int32_t currentFont = 0;          // 0..19
    int32_t caretX = 0;
    int32_t caretY = 0;
    int32_t caretWidth = 2;
    int32_t caretHeight = 0;
    int32_t focusFrame[2] = {0, 0};   // focus-frame words kept by the drawing code
};
