// RuntimeBlock: the host's own fields of the application context: size of the screen and the
// view, the quit request, the tracked-allocation list and the shared page text buffer, and the
// host state of the window: its presentation, the X connection and the event pump's input state.
#pragma once
#include <cstdint>

#include "runtime/hook_plugin.h"
#include "runtime/pixel_convert.h"
#include "runtime/x11_state.h"

struct AllocNode;  // tracked allocation list node (allocator.h)
struct AppContext;

// How the pixel buffer reaches the window: the window format, the converted image and the calls
// into the window layer. Without a window (tests, headless use) presenting converts and counts but
// copies nothing.
struct PresentationState {
    PresentationState() = default;
    PresentationState(const PresentationState&) = delete;
    PresentationState& operator=(const PresentationState&) = delete;
    ~PresentationState();  // frees a conversion buffer it allocated (presentation.cpp)

    WindowFormatKind format = FORMAT_NATIVE565;
    GreyTables grey = {};
    void* conversionBuffer = nullptr;  // window-format pixels; null when the image is the pixel buffer
    bool ownsConversionBuffer = false; // false when the window layer lent its shared-memory image
    int blitBusy = 0;                  // a copy to the window is in progress
    long blitCount = 0;                // copies to the window (diagnostics, tests, benchmarks)
    long bytesSent = 0;                // window-format bytes of those copies
    long pixelsConverted = 0;          // pixels converted into the window format
    long presentCount = 0;             // presentations that found marks to send
    int32_t caretShownAtStart = 0;     // the start-up frame went out with the caret drawn in
    // Calls into the window layer, installed when the window exists.
    void (*windowBlit)(AppContext* ctx, int x, int y, int w, int h) = nullptr;
    void (*windowTitle)(AppContext* ctx, const char* text) = nullptr;
};

// Input state of the event pump, for the whole run.
struct PumpState {
    int32_t modifierBits = 0;     // 1 Shift, 2 Control, 4 Alt
    uint32_t lastPressTime = 0;   // server time of the last accepted button-1 press
    HookPlugin hook;              // the optional "hook.so"
    void (*timerService)(AppContext* ctx) = nullptr;  // the script timer, when installed
};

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

    PresentationState presentation;
    X11State x11;
    PumpState pump;
};
