// The X11 window: connection, pixmap format, visual choice, grey palette, the image that shows the
// pixel buffer (directly for RGB565 visuals, through the conversion buffer otherwise) and its copy
// to the window. Where the server offers shared memory the image lives in a segment both sides
// map: conversions write straight into it and a copy sends only the rectangle's position.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/screen_refresh.h"
#include "base/app_context.h"
#include "runtime/presentation.h"
#include "runtime/x11_host.h"
#include "runtime/x11_state.h"

static_assert(sizeof(X11ShmSegment) == sizeof(XShmSegmentInfo), "X11ShmSegment mirrors XShmSegmentInfo");
static_assert(offsetof(X11ShmSegment, shmid) == offsetof(XShmSegmentInfo, shmid), "X11ShmSegment mirrors XShmSegmentInfo");
static_assert(offsetof(X11ShmSegment, shmaddr) == offsetof(XShmSegmentInfo, shmaddr), "X11ShmSegment mirrors XShmSegmentInfo");
static_assert(offsetof(X11ShmSegment, readOnly) == offsetof(XShmSegmentInfo, readOnly), "X11ShmSegment mirrors XShmSegmentInfo");

int OpenDisplay(AppContext* ctx, int verbosity)
{
    X11State& x = ctx->runtime.x11;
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

static Visual* ChooseVisual(X11State& x, Visual* rootVisual)
{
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

static int InstallGreyPalette(X11State& x, Visual* visual)
{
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
static int ChooseWindowFormat(const X11State& x, WindowFormatKind* kind)
{
    switch (x.depth) {
    case 4: *kind = FORMAT_GREY4; return 1;
    case 8: *kind = x.presentationMode == 1 ? FORMAT_BGR233 : x.presentationMode == 2 ? FORMAT_RGB332 : FORMAT_GREY8; return 1;
    case 12: *kind = FORMAT_RGB444; return 1;
    case 16: *kind = x.redMask == 0xF800 ? FORMAT_NATIVE565 : FORMAT_RGB555; return 1;
    case 24: *kind = FORMAT_XRGB8888; return 1;
    default: return 0;
    }
}

// Bits per pixel the conversion writes for a window format.
static int ConvertedBitsPerPixel(WindowFormatKind kind)
{
    switch (kind) {
    case FORMAT_GREY4: return 4;
    case FORMAT_GREY8:
    case FORMAT_BGR233:
    case FORMAT_RGB332: return 8;
    case FORMAT_XRGB8888: return 32;
    default: return 16;
    }
}

// Copies never wait for the server to read the shared image: whatever is drawn or converted after
// a copy was sent is marked and copied again, and the server handles copies in order, so the
// window always ends on the latest picture. RGB565 windows send no pixels at all: the pixel buffer
// is the shared image.
static void WindowBlit(AppContext* ctx, int bx, int by, int bw, int bh)
{
    X11State& x = ctx->runtime.x11;
    if (!x.display || !x.image || !x.window || bw <= 0 || bh <= 0) return;
    unsigned long serial = NextRequest(x.display);
    if (x.shm)
        XShmPutImage(x.display, x.window, x.gc, x.image, bx, by, bx, by, (unsigned)bw, (unsigned)bh, False);
    else
        XPutImage(x.display, x.window, x.gc, x.image, bx, by, bx, by, (unsigned)bw, (unsigned)bh);
    if (bx == 0 && by == 0 && bw >= x.image->width && bh >= x.image->height) x.wholePutSerial = serial;
    XFlush(x.display);
}

static void WindowTitle(AppContext* ctx, const char* text)
{
    X11State& x = ctx->runtime.x11;
    if (x.display && x.window) XStoreName(x.display, x.window, text);
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Maps the whole pages of a new buffer that is about to be written whole (the first frame paints
// every pixel): one call instead of a fault for each page on its first write, which is most of the
// cost of a fresh buffer. Kernels without the request leave the pages to fault in as before.
static void MapPagesAhead(void* start, size_t bytes)
{
    uintptr_t page = 4096;
    uintptr_t first = ((uintptr_t)start + page - 1) & ~(page - 1);
    uintptr_t end = ((uintptr_t)start + bytes) & ~(page - 1);
    if (end > first) madvise((void*)first, end - first, MADV_POPULATE_WRITE);
}

// Xlib's error handlers take nothing of ours, so the attach probe's answer passes through this
// flag; it is only written while the probe runs, between setting and restoring the handler.
static bool shmAttachRefused = false;

static int ShmAttachError(Display*, XErrorEvent*)
{
    shmAttachRefused = true;
    return 0;
}

static void DestroyImageKeepingData(XImage* image)
{
    image->data = nullptr;    // the pixel buffer, the conversion buffer or the shared segment
    image->obdata = nullptr;  // the segment record lives in the context
    XDestroyImage(image);
}

// Creates the image in a shared segment when the server offers shared memory for this connection
// and the image's rows are laid out as the conversion writes them. Returns 1 when it did.
static int CreateSharedImage(AppContext* ctx, WindowFormatKind kind, Visual* visual)
{
    X11State& x = ctx->runtime.x11;
    const char* off = std::getenv("LUMO_NO_SHM");
    if (off && off[0] && std::strcmp(off, "0") != 0) return 0;
    if (!XShmQueryExtension(x.display)) return 0;
    int bits = ConvertedBitsPerPixel(kind);
    if (bits < 8 || bits != x.bitsPerPixel) return 0;
    int w = ctx->runtime.screenWidth, h = ctx->runtime.screenHeight;
    XShmSegmentInfo* info = reinterpret_cast<XShmSegmentInfo*>(&x.shmSegment);
    XImage* image = XShmCreateImage(x.display, visual, (unsigned)x.depth, ZPixmap, nullptr, info, (unsigned)w, (unsigned)h);
    if (!image) return 0;
    if (image->bytes_per_line != w * bits / 8) {
        DestroyImageKeepingData(image);
        return 0;
    }
    info->shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * h, IPC_CREAT | 0600);
    if (info->shmid < 0) {
        DestroyImageKeepingData(image);
        return 0;
    }
    info->shmaddr = (char*)shmat(info->shmid, nullptr, 0);
    if (info->shmaddr == (char*)-1) {
        shmctl(info->shmid, IPC_RMID, nullptr);
        x.shmSegment = X11ShmSegment();
        DestroyImageKeepingData(image);
        return 0;
    }
    image->data = info->shmaddr;
    info->readOnly = False;
    MapPagesAhead(info->shmaddr, (size_t)image->bytes_per_line * h);
    // A server on another machine (or in another IPC namespace) refuses the attach: catch that
    // error instead of letting the default handler end the program.
    shmAttachRefused = false;
    XErrorHandler previous = XSetErrorHandler(ShmAttachError);
    XShmAttach(x.display, info);
    XSync(x.display, False);
    XSetErrorHandler(previous);
    x.shmAttachFailed = shmAttachRefused;
    shmctl(info->shmid, IPC_RMID, nullptr);  // the segment goes when both sides have detached
    if (x.shmAttachFailed) {
        shmdt(info->shmaddr);
        x.shmSegment = X11ShmSegment();
        DestroyImageKeepingData(image);
        return 0;
    }
    x.image = image;
    x.shm = true;
    return 1;
}

static void ReleaseSharedImage(AppContext* ctx)
{
    X11State& x = ctx->runtime.x11;
    if (!x.shm) return;
    if (x.framebufferShared) {
        // The pixel buffer outlives the segment: move it back into memory of its own.
        size_t bytes = (size_t)ctx->graphics.framebufferWidth * ctx->graphics.framebufferHeight * 2;
        uint16_t* own = (uint16_t*)std::malloc(bytes);
        if (own) std::memcpy(own, ctx->graphics.framebuffer, bytes);
        ctx->graphics.framebuffer = own;
        x.framebufferShared = false;
    }
    if (x.display) XShmDetach(x.display, reinterpret_cast<XShmSegmentInfo*>(&x.shmSegment));
    if (x.display) XSync(x.display, False);
    shmdt(x.shmSegment.shmaddr);
    x.shmSegment = X11ShmSegment();
    x.shm = false;
}

int WindowUsesSharedMemory(AppContext* ctx) { return ctx->runtime.x11.shm ? 1 : 0; }

void SyncWindow(AppContext* ctx)
{
    if (ctx->runtime.x11.display) XSync(ctx->runtime.x11.display, False);
}

int CreateAppWindow(AppContext* ctx)
{
    X11State& x = ctx->runtime.x11;
    RuntimeBlock& r = ctx->runtime;
    int screen = DefaultScreen(x.display);
    Window root = RootWindow(x.display, screen);
    Visual* visual = ChooseVisual(x, DefaultVisual(x.display, screen));
    x.visual = visual;
    // The window takes the root's depth, so a context made for the root serves its copies.
    x.gc = XCreateGC(x.display, root, 0, nullptr);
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
    if (!ChooseWindowFormat(x, &kind)) {
        std::printf("unsupported depth %d\n", x.depth);
        return -1;
    }
    Visual* imageVisual = visual ? visual : DefaultVisual(x.display, screen);
    int shared = CreateSharedImage(ctx, kind, imageVisual);
    if (shared && x.verbosity) std::puts("\tshared memory image");
    if (shared && kind == FORMAT_NATIVE565) {
        // The image shows the pixel buffer itself: the pixel buffer moves into the segment. Nothing
        // was drawn into the buffer made above, and a new segment is zero-filled as the buffer
        // is, so there is nothing to copy (copying would only touch every page of the segment
        // once more before the first page is painted).
        std::free(ctx->graphics.framebuffer);
        ctx->graphics.framebuffer = (uint16_t*)x.image->data;
        x.framebufferShared = true;
    }
    if (!x.framebufferShared) MapPagesAhead(ctx->graphics.framebuffer, (size_t)r.screenWidth * r.screenHeight * 2);
    void* lent = shared && kind != FORMAT_NATIVE565 ? x.image->data : nullptr;
    if (!SetUpPresentation(ctx, kind, lent)) {
        std::puts("unable to get x-image");
        return 0;
    }
    if (!shared) {
        char* data = kind == FORMAT_NATIVE565 ? (char*)ctx->graphics.framebuffer : (char*)r.presentation.conversionBuffer;
        int bytesPerLine = r.screenWidth * x.bitsPerPixel / 8;
        x.image = XCreateImage(x.display, imageVisual, (unsigned)x.depth, ZPixmap, 0, data, (unsigned)r.screenWidth,
                               (unsigned)r.screenHeight, x.scanlinePad, bytesPerLine);
        if (!x.image) {
            std::puts("unable to get x-image");
            return 0;
        }
    }
    x.window = XCreateSimpleWindow(x.display, root, 0, 0, (unsigned)r.screenWidth, (unsigned)r.screenHeight, 0, 0, 0);
    r.windowId = (uint32_t)x.window;
    if (visual && (visual->c_class == PseudoColor || visual->c_class == GrayScale)) InstallGreyPalette(x, visual);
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
    r.presentation.windowBlit = WindowBlit;
    r.presentation.windowTitle = WindowTitle;
    return 1;
}

int UnmapAppWindow(AppContext* ctx)
{
    X11State& x = ctx->runtime.x11;
    if (!x.display || !x.window) return 0;
    int result = XUnmapWindow(x.display, x.window);
    XFlush(x.display);
    return result;
}

void CloseDisplay(AppContext* ctx)
{
    X11State& x = ctx->runtime.x11;
    PresentationState& p = ctx->runtime.presentation;
    p.windowBlit = nullptr;
    p.windowTitle = nullptr;
    ReleaseSharedImage(ctx);
    if (!p.ownsConversionBuffer) p.conversionBuffer = nullptr;  // it was the shared segment
    if (x.image) DestroyImageKeepingData(x.image);
    if (x.display) XCloseDisplay(x.display);
    x = X11State();
}
