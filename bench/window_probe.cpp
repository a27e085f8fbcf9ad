// First-frame probe: starts a program and reports, in milliseconds from the start, when its
// top-level window was mapped and when drawing into it last happened before a quiet period
// (default 300 ms): the moment the window showed the picture it settles on.
// Usage: window_probe [--quiet-ms N] [--timeout-ms N] PROGRAM [ARGS...]
// Drawing is seen through the server's damage reports (no reading back, which would load the
// server unevenly for windows of different sizes). Used by bench/window_figures.py, also for the
// yardstick xlogo.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv)
{
    double quietMs = 300, timeoutMs = 10000;
    int first = 1;
    while (first + 1 < argc && argv[first][0] == '-' && argv[first][1] == '-') {
        if (!std::strcmp(argv[first], "--quiet-ms")) quietMs = std::atof(argv[first + 1]);
        else if (!std::strcmp(argv[first], "--timeout-ms")) timeoutMs = std::atof(argv[first + 1]);
        else break;
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: window_probe [--quiet-ms N] [--timeout-ms N] PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_probe: no display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    double start = NowMs();
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        execvp(argv[first], argv + first);
        _exit(127);
    }
    if (child < 0) return 1;

    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "window_probe: the server has no damage extension\n");
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return 1;
    }
    double mapped = -1, lastDrawn = -1, settled = -1;
    int w = 0, h = 0;
    int fd = ConnectionNumber(display);
    while (NowMs() - start < timeoutMs) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            double now = NowMs() - start;
            if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
                // Watch every top-level window from its creation: drawing follows the map at once.
                XDamageCreate(display, event.xcreatewindow.window, XDamageReportRawRectangles);
            } else if (event.type == MapNotify && mapped < 0) {
                mapped = now;
                XWindowAttributes attributes;
                XGetWindowAttributes(display, event.xmap.window, &attributes);
                w = attributes.width, h = attributes.height;
            } else if (event.type == damageEvent + XDamageNotify && mapped >= 0) {
                lastDrawn = now;
            }
        }
        double now = NowMs() - start;
        double since = lastDrawn >= 0 ? lastDrawn : mapped;
        if (mapped >= 0 && now - since >= quietMs) {
            settled = since;
            break;
        }
        pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, 5);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (settled < 0) {
        std::fprintf(stderr, "window_probe: no settled picture\n");
        return 1;
    }
    std::printf("mapped %.2f ms, first frame %.2f ms, %dx%d\n", mapped, settled, w, h);
    return 0;
}
