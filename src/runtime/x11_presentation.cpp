// The X11 window: connection, pixmap format, visual choice, grey palette, the image that shows the
// pixel buffer (directly for RGB565 visuals, through the conversion buffer otherwise) and its copy
// to the window.
#include <cstdio>
#include <cstdlib>

#include "base/app_context.h"
#include "runtime/presentation.h"
#include "runtime/x11_host.h"
#include "runtime/x11_state.h"

X11State& X11()
{
    static X11State state;
    return state;
}

int OpenDisplay(int verbosity)
{
    X11State& x = X11();
    x.verbosity = verbosity;
    x.display = XOpenDisplay(nullptr);
    if (!x.display) {
        std::puts("cannot connect to x-server");
        return 0;
    }
    int screen = DefaultScreen(x.display);
    x.depth = DefaultDepth(x.display, screen);
    std::printf("device depth %d\n", x.depth);
    std::printf("\tmax width %d\n", DisplayWidth(x.display, screen));
    std::printf("\tmax height %d\n", DisplayHeight(x.display, screen));
    std::printf("searching for a desired depth of %d\n", x.depth);
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(x.display, &count);
    if (!formats) {
        std::puts(" unable to get pixmap list");
        return 0;
    }
    for (int i = 0; i < count; i++) {
        if (formats[i].depth != x.depth) continue;
        std::printf("\tfound a %d bit RGB pixel format\n", x.depth);
        x.bitsPerPixel = formats[i].bits_per_pixel;
        x.scanlinePad = formats[i].scanline_pad;
        XFree(formats);
        return 1;
    }
    XFree(formats);
    std::puts("no pixel format found");
    return 0;
}

static Visual* ChooseVisual(Visual* rootVisual)
{
    X11State& x = X11();
    std::printf("display depth %d\n", x.depth);
    std::printf("display bits_per_pixel %d\n", x.bitsPerPixel);
    std::printf("display scanline_pad %d\n", x.scanlinePad);
    if (!rootVisual) {
        std::printf("no valid visual found! trying depth %d\n", x.depth);
        return nullptr;
    }
    if (x.depth == 16 || x.depth == 12) {
        XVisualInfo want = {};
        want.depth = x.depth;
        want.c_class = TrueColor;
        want.red_mask = x.redMask;
        want.green_mask = x.greenMask;
        int found = 0;
        XVisualInfo* infos = XGetVisualInfo(x.display, VisualDepthMask | VisualClassMask | VisualRedMaskMask | VisualGreenMaskMask,
                                            &want, &found);
        if (infos && found > 0) {
            std::printf("new visual matched ");
            std::printf("\tdepth %d\n", infos[0].depth);
            std::printf("\tclass %d\n", infos[0].c_class);
            std::printf("\tred_mask %04lx\n", infos[0].red_mask);
            std::printf("\tgre_mask %04lx\n", infos[0].green_mask);
            std::printf("\tblu_mask %04lx\n", infos[0].blue_mask);
            Visual* visual = infos[0].visual;
            if (visual == rootVisual) std::printf("****");
            XFree(infos);
            return visual;
        }
        if (infos) XFree(infos);
        std::printf("unable to locate a new visual ");
    }
    std::printf("visual...");
    int visualClass = rootVisual->c_class;
    if (visualClass == TrueColor) {
        std::printf("\ttrue color");
        if (x.depth == 24) x.presentationMode = 3;
        else if (x.depth == 8 && rootVisual->red_mask == 0x07) x.presentationMode = 1;
        else x.presentationMode = 2;
        std::printf(" mode %d\n", x.presentationMode);
    } else if (visualClass == StaticGray) {
        std::printf("\tstatic gray type");
        if (x.depth == 4) x.presentationMode = 4;
        else if (x.depth == 8) x.presentationMode = 0;
        else std::printf("\tunsupported depth");
    } else {
        std::printf("\tpseudo color type (palette) %d\n", visualClass);
    }
    x.redMask = rootVisual->red_mask;
    x.greenMask = rootVisual->green_mask;
    x.blueMask = rootVisual->blue_mask;
    if (x.verbosity) {
        static const char* classNames[] = {"", "\tVISUAL_GRAYSCALE", "\tVISUAL_STATIC_COLOR", "\tVISUAL_PSEUDO_COLOR",
                                           "\tVISUAL_TRUE_COLOR", "\tVISUAL_DIRECT_COLOR"};
        std::printf("found visual ...");
        std::printf("\ttype %d \n", visualClass);
        if (visualClass >= 1 && visualClass <= 5) std::puts(classNames[visualClass]);
        std::printf("\tdepth %d\n", x.depth);
        std::printf("\tcolormap_size %d\n", rootVisual->map_entries);
        std::printf("\tred_shift %lx\n", x.redMask);
        std::printf("\tgreen_shift %lx\n", x.greenMask);
        std::printf("\tblue_shift %lx\n", x.blueMask);
    }
    return rootVisual;
}

static int InstallGreyPalette(Visual* visual)
{
    X11State& x = X11();
    XColor* cells = (XColor*)std::calloc(256, sizeof(XColor));
    if (!cells) {
        std::puts("insufficient memory to create palette");
        return 0;
    }
    Colormap map = XCreateColormap(x.display, x.window, visual, AllocAll);
    for (int i = 0; i < 256; i++) {
        cells[i].pixel = (unsigned long)i;
        cells[i].red = cells[i].green = cells[i].blue = (unsigned short)(i * 256);
        cells[i].flags = DoRed | DoGreen | DoBlue;
    }
    XStoreColors(x.display, map, cells, 256);
    XSetWindowColormap(x.display, x.window, map);
    XInstallColormap(x.display, map);
    std::free(cells);
    return 1;
}

// Which conversion the window needs, from the depth, the visual's masks and the presentation mode.
static int ChooseWindowFormat(WindowFormatKind* kind)
{
    X11State& x = X11();
    switch (x.depth) {
    case 4: *kind = FORMAT_GREY4; return 1;
    case 8: *kind = x.presentationMode == 1 ? FORMAT_BGR233 : x.presentationMode == 2 ? FORMAT_RGB332 : FORMAT_GREY8; return 1;
    case 12: *kind = FORMAT_RGB444; return 1;
    case 16: *kind = x.redMask == 0xF800 ? FORMAT_NATIVE565 : FORMAT_RGB555; return 1;
    case 24: *kind = FORMAT_XRGB8888; return 1;
    default: return 0;
    }
}

static void WindowBlit(int bx, int by, int bw, int bh)
{
    X11State& x = X11();
    if (!x.display || !x.image || !x.window || bw <= 0 || bh <= 0) return;
    XPutImage(x.display, x.window, x.gc, x.image, bx, by, bx, by, (unsigned)bw, (unsigned)bh);
    XFlush(x.display);
}

static void WindowTitle(const char* text)
{
    X11State& x = X11();
    if (x.display && x.window) XStoreName(x.display, x.window, text);
}

int CreateAppWindow(AppContext* ctx)
{
    X11State& x = X11();
    RuntimeBlock& r = ctx->runtime;
    int screen = DefaultScreen(x.display);
    Window root = RootWindow(x.display, screen);
    x.visual = ChooseVisual(DefaultVisual(x.display, screen));
    x.pixmap = XCreatePixmap(x.display, root, (unsigned)r.screenWidth, (unsigned)r.screenHeight, (unsigned)x.depth);
    x.gc = XCreateGC(x.display, x.pixmap, 0, nullptr);
    if (!x.gc) {
        std::puts("unable to get x-gc");
        return 0;
    }
    std::printf("starting with : %dx%d\n", r.screenWidth, r.screenHeight);
    if (!CreateFramebuffer(ctx)) {
        std::puts("unable to get x-image");
        return 0;
    }
    WindowFormatKind kind;
    if (!ChooseWindowFormat(&kind)) {
        std::printf("unsupported depth %d\n", x.depth);
        return -1;
    }
    if (!SetUpPresentation(ctx, kind)) {
        std::puts("unable to get x-image");
        return 0;
    }
    char* data = kind == FORMAT_NATIVE565 ? (char*)ctx->graphics.framebuffer : (char*)Presentation().conversionBuffer;
    int bytesPerLine = r.screenWidth * x.bitsPerPixel / 8;
    x.image = XCreateImage(x.display, x.visual ? x.visual : DefaultVisual(x.display, screen), (unsigned)x.depth, ZPixmap, 0,
                           data, (unsigned)r.screenWidth, (unsigned)r.screenHeight, x.scanlinePad, bytesPerLine);
    if (!x.image) {
        std::puts("unable to get x-image");
        return 0;
    }
    x.window = XCreateSimpleWindow(x.display, root, 0, 0, (unsigned)r.screenWidth, (unsigned)r.screenHeight, 0, 0, 0);
    r.windowId = (uint32_t)x.window;
    if (x.visual && (x.visual->c_class == PseudoColor || x.visual->c_class == GrayScale)) InstallGreyPalette(x.visual);
    XStoreName(x.display, x.window, "Lumo");
    // The class stays "Lumo" whatever title a page gives the window, so tools can find it.
    XClassHint classHint = {(char*)"lumo", (char*)"Lumo"};
    XSetClassHint(x.display, x.window, &classHint);
    // The window keeps its size: tell the window manager so.
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = r.screenWidth;
        hints->min_height = hints->max_height = r.screenHeight;
        XSetWMNormalHints(x.display, x.window, hints);
        XFree(hints);
    }
    XSelectInput(x.display, x.window, x.eventMask);
    XClearWindow(x.display, x.window);
    XMapRaised(x.display, x.window);
    XFlush(x.display);
    Presentation().windowBlit = WindowBlit;
    Presentation().windowTitle = WindowTitle;
    return 1;
}

int UnmapAppWindow()
{
    X11State& x = X11();
    if (!x.display || !x.window) return 0;
    int result = XUnmapWindow(x.display, x.window);
    XFlush(x.display);
    return result;
}

void CloseDisplay()
{
    X11State& x = X11();
    Presentation().windowBlit = nullptr;
    Presentation().windowTitle = nullptr;
    if (x.display) XCloseDisplay(x.display);
    x.display = nullptr;
}
