// Process-wide X11 host state shared by the presentation and the event pump.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct X11State {
    Display* display = nullptr;
    int depth = 0;
    int bitsPerPixel = 0;
    int scanlinePad = 0;
    unsigned long redMask = 0xF800, greenMask = 0x07E0, blueMask = 0x001F;
    int presentationMode = 0;  // 0 grey8, 1 B2G3R3, 2 R3G3B2, 3 xRGB32, 4 grey4
    int verbosity = 0;
    Window window = 0;
    Pixmap pixmap = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    Visual* visual = nullptr;
    long eventMask = 163919;  // key press/release, button press/release, motion, exposure, structure
};

X11State& X11();
