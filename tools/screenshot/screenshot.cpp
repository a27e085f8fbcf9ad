// lumo-screenshot: saves the Lumo window (or the whole screen with --root) of the display
// in $DISPLAY as a PNG file. Used by the demo script and the end-to-end tests.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/png_writer.h"

// The first window whose class (or, failing that, title) is name.
static Window FindWindowNamed(Display* display, Window top, const char* name)
{
    XClassHint hint = {};
    if (XGetClassHint(display, top, &hint)) {
        // The comparison must finish before the strings are freed, since Xlib allocated them and
        // the caller owns them.
        bool match = hint.res_class && std::strcmp(hint.res_class, name) == 0;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        if (match) return top;
    }
    char* title = nullptr;
    if (XFetchName(display, top, &title) && title) {
        bool match = std::strcmp(title, name) == 0;
        XFree(title);
        if (match) return top;
    }
    // Neither class nor title matched here, so the search goes down into the children, depth
    // first. A window is thus tested before its descendants, and the loop stops at the first hit.
    // 0 means nothing in this subtree matched.
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, top, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; i++) found = FindWindowNamed(display, children[i], name);
    if (children) XFree(children);
    return found;
}

static int Shift(unsigned long mask)
{
    // Counts the zero bits below the mask's lowest set bit: 0xF800 gives 11. The test for a zero
    // mask ends the loop, which would otherwise never stop, and gives 0.
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, s++;
    return s;
}

int main(int argc, char** argv)
{
    // A missing output name is a usage error with exit code 2, while --help prints the same text
    // and exits with 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: lumo-screenshot OUTPUT.png [--root | --title CLASS-OR-TITLE]  (default: the Lumo window)");
        return argc < 2 ? 2 : 0;
    }
    const char* title = "Lumo";
    bool wholeScreen = false;
    // Options start at index 2, after the output path. The i + 1 < argc test keeps --title from
    // reading past the last argument.
    for (int i = 2; i < argc; i++) {
        if (std::strcmp(argv[i], "--root") == 0) wholeScreen = true;
        else if (std::strcmp(argv[i], "--title") == 0 && i + 1 < argc) title = argv[++i];
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "lumo-screenshot: cannot open the display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    // --root wins over --title, because the search by name is then skipped.
    Window window = wholeScreen ? root : FindWindowNamed(display, root, title);
    if (!window) {
        std::fprintf(stderr, "lumo-screenshot: no window named \"%s\"\n", title);
        return 1;
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XImage* image = XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "lumo-screenshot: cannot read the window\n");
        return 1;
    }
    int w = attributes.width, h = attributes.height;
    std::vector<uint16_t> pixels((size_t)w * h);
    int rs = Shift(image->red_mask), gs = Shift(image->green_mask), bs = Shift(image->blue_mask);
    // Each shifted mask is also its channel's largest value: 0xFF0000 >> 16 is 255.
    unsigned long rmax = image->red_mask >> rs, gmax = image->green_mask >> gs, bmax = image->blue_mask >> bs;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned long p = XGetPixel(image, x, y);
            unsigned long r = 0, g = 0, b = 0;
            // All three maxima must be nonzero, as each is a divisor below. A channel is scaled to
            // 5 or 6 bits by multiplying before dividing: 200 of 255 becomes 200 * 31 / 255 = 24
            // for red and 200 * 63 / 255 = 49 for green.
            if (rmax && gmax && bmax) {
                r = ((p & image->red_mask) >> rs) * 31 / rmax;
                g = ((p & image->green_mask) >> gs) * 63 / gmax;
                b = ((p & image->blue_mask) >> bs) * 31 / bmax;
            } else {  // grey or palette screens: read the value as a grey level
                // Only the low 8 bits count, and dropping 3 or 2 of them fits the 565 widths:
                // level 200 gives 25, 50, 25.
                unsigned long level = p & 0xFF;
                r = level >> 3, g = level >> 2, b = level >> 3;
            }
            // Packs red into bits 11 to 15, green into 5 to 10 and blue into 0 to 4, so 24, 49, 24
            // becomes 0xC638.
            pixels[(size_t)y * w + x] = (uint16_t)((r << 11) | (g << 5) | b);
        }
    // The pixels are already copied into the vector, so the image and the connection can go before
    // the file is written.
    XDestroyImage(image);
    XCloseDisplay(display);
    if (!WritePng565(argv[1], pixels.data(), w, h, w)) {
        std::fprintf(stderr, "lumo-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
