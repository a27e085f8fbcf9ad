// RuntimeBlock: the host's own fields of the application context: size of the screen and the
// view, the quit request, the tracked-allocation list and the shared page text buffer.
#pragma once
#include <cstdint>

struct AllocNode;  // tracked allocation list node (allocator.h)

struct RuntimeBlock {
    int32_t pageState = 0;          // owned by the form code; cleared by InitRuntime
    int32_t quitRequested = 0;      // 1: the event pump stops and the program ends
    int32_t screenWidth = 640;      // logical screen size; equals the window size
    int32_t screenHeight = 480;
    int32_t viewWidth = -1;         // area copied to the window
    int32_t viewHeight = -1;
    int32_t initialWidth = -1;      // screen size at start-up (read by builtins)
    int32_t initialHeight = -1;
    int32_t redrawRequest = 0;      // 1: a handler changed pixels and wants the window updated
    uint32_t windowId = 0;          // X11 window identifier, once created
    AllocNode* allocListHead = nullptr;
    AllocNode* allocListTail = nullptr;
    int32_t pageBufferCapacity = 0; // usable size of pageBuffer (32768)
    char* pageBuffer = nullptr;     // 32778-byte text buffer for page sources, styles, replies
    char deviceType[4] = {};        // three-letter platform code ("LIN")
    char debugName[20] = {};        // value of -debug, kept and otherwise unused
    char bundleFileName[512] = {};  // bundle given on the command line
};
