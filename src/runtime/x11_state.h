// The X connection, window and image of the run, held in the runtime block. Declared without the
// X headers so that the headless core can hold it; src/runtime/x11_presentation.cpp converts the
// opaque handles back to their X types.
#pragma once

struct _XDisplay;
struct _XGC;
struct _XImage;

// Same layout as XShmSegmentInfo (checked where it is used): the image keeps a pointer to it.
struct X11ShmSegment {
    unsigned long shmseg = 0;
    int shmid = -1;
    char* shmaddr = nullptr;
    int readOnly = 0;
};

struct X11State {
    _XDisplay* display = nullptr;
    int depth = 0;
    int bitsPerPixel = 0;
    int scanlinePad = 0;
    unsigned long redMask = 0xF800, greenMask = 0x07E0, blueMask = 0x001F;
    int presentationMode = 0;  // 0 grey8, 1 B2G3R3, 2 R3G3B2, 3 xRGB32, 4 grey4
    int verbosity = 0;
    unsigned long window = 0;
    _XGC* gc = nullptr;
    _XImage* image = nullptr;  // the image copied to the window (shared-memory or client-side)
    void* visual = nullptr;    // Visual*
    long eventMask = 163919;   // key press/release, button press/release, motion, exposure, structure

    // Shared-memory images (MIT-SHM), used when the server offers them for this connection.
    bool shm = false;
    X11ShmSegment shmSegment;
    bool framebufferShared = false; // the pixel buffer itself is the segment (RGB565 windows)
    bool shmAttachFailed = false;   // the server refused the segment (the attach probe says so)
    unsigned long wholePutSerial = 0;  // request number of the last copy of the whole window
};
