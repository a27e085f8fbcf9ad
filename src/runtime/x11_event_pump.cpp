// The event pump: waits for a window event while servicing the script timer and the caret, hands
// events to the hook plug-in, translates keys and delivers keys and pointer events to the input
// dispatch. What the handlers marked is painted and presented once the event is handled, and again
// whenever the wait finds new marks (timer handlers). The wait sleeps on the connection until an
// event arrives or a service is due, so the idle program uses no CPU.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <cstdint>

#include "data/http_client.h"
#include "forms/repaint_marks.h"
#include "graphics/screen_refresh.h"
#include "interaction/dispatch.h"
#include "base/app_context.h"
#include "runtime/hook_plugin.h"
#include "runtime/idle_clock.h"
#include "runtime/key_translate.h"
#include "runtime/presentation.h"
#include "runtime/runtime_init.h"
#include "runtime/x11_host.h"
#include "runtime/x11_state.h"

int ModifierState(AppContext* ctx) { return ctx->runtime.pump.modifierBits; }

static unsigned long LookupFromEvent(void* data, int index) { return XLookupKeysym((XKeyEvent*)data, index); }

static unsigned long KeysymOf(XKeyEvent* key) { return TranslateKeysym((key->state & ShiftMask) != 0, LookupFromEvent, key); }

// Next event of the window without blocking; 0 when none is pending.
static int PollEvent(AppContext* ctx, XEvent* event)
{
    X11State& x = ctx->runtime.x11;
    return XCheckWindowEvent(x.display, x.window, ~0L, event) ? 1 : 0;
}

static void SleepOnConnection(AppContext* ctx, int milliseconds)
{
    pollfd fd = {ConnectionNumber(ctx->runtime.x11.display), POLLIN, 0};
    poll(&fd, 1, milliseconds);
}

static void HandleKeyPress(AppContext* ctx, XKeyEvent* key)
{
    PumpState& pump = ctx->runtime.pump;
    unsigned long keysym = KeysymOf(key);
    int code = 0;
    KeyAction action = MapKeysym(keysym, key->keycode, (key->state & ShiftMask) != 0, &pump.modifierBits, &code);
    if (action == KEY_SHUTDOWN) ShutdownRuntime(ctx);
    if (action == KEY_IGNORE) return;
    ctx->interaction.modifiers = pump.modifierBits;
    if (DispatchKey(ctx, code, (int)key->keycode, 0) == 7) ShutdownRuntime(ctx);
}

static void HandleButtonPress(AppContext* ctx, XButtonEvent* button)
{
    if (button->button != Button1) return;
    PumpState& pump = ctx->runtime.pump;
    uint32_t time = (uint32_t)button->time;
    int result = IsDoublePress(time, pump.lastPressTime) ? DispatchDoublePress(ctx, button->x, button->y)
                                                          : DispatchPointerDown(ctx, button->x, button->y);
    if (result == 7) ShutdownRuntime(ctx);
    if (result == 1) RefreshScreen(ctx);
    if (ctx->script.scriptError != 0) ShutdownRuntime(ctx);
    pump.lastPressTime = time;
}

// An exposure the server reported before it handled a later copy of the whole window is already
// repaired by that copy (the first frame after the window was mapped, typically).
static bool ExposureRepaired(AppContext* ctx, const XExposeEvent& e)
{
    const X11State& x = ctx->runtime.x11;
    return x.wholePutSerial != 0 && (long)(e.serial - x.wholePutSerial) < 0;
}

int PumpStep(AppContext* ctx)
{
    XEvent event;
    IdleClock clock;
    while (!PollEvent(ctx, &event)) {
        if (ctx->runtime.quitRequested == 1) return 0;
        int wait = ServiceIdle(ctx, &clock, WallClockMicros());
        if (ctx->runtime.quitRequested == 1) return 0;
        // Presenting may have read events off the connection into the queue: look there first.
        if (PollEvent(ctx, &event)) break;
        SleepOnConnection(ctx, wait);
    }
    if (ctx->runtime.quitRequested == 1) return 0;
    DeliverToHook(&ctx->runtime.pump.hook, event.type, &event);
    ctx->interaction.modifiers = ctx->runtime.pump.modifierBits;
    switch (event.type) {
    case KeyPress: HandleKeyPress(ctx, &event.xkey); break;
    case KeyRelease: NoteKeyRelease(KeysymOf(&event.xkey), &ctx->runtime.pump.modifierBits); break;
    case ButtonPress: HandleButtonPress(ctx, &event.xbutton); break;
    case ButtonRelease:
        if (event.xbutton.button != Button1) break;
        if (DispatchPointerUp(ctx, event.xbutton.x, event.xbutton.y) == 7 || ctx->script.scriptError != 0) ShutdownRuntime(ctx);
        break;
    case MotionNotify:
        if (event.xmotion.state & Button1Mask) DispatchPointerDrag(ctx, event.xmotion.x, event.xmotion.y);
        break;
    case Expose:
        if (!ExposureRepaired(ctx, event.xexpose))
            Blit(ctx, event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
        break;
    default: break;
    }
    PaintMarked(ctx);
    PresentMarks(ctx);
    return 1;
}

int WaitForInput(AppContext* ctx, int flags, int* first, int* second)
{
    XEvent event;
    PaintMarked(ctx);
    PresentMarks(ctx);  // the user answers what is on the screen
    for (;;) {
        if (!PollEvent(ctx, &event)) {
            if (ctx->runtime.quitRequested == 1) return 0;
            SleepOnConnection(ctx, 100);
            continue;
        }
        if (event.type == KeyPress) {
            *first = (int)KeysymOf(&event.xkey);
            return 1;
        }
        if (event.type == ButtonPress && (flags & 4)) {
            *first = event.xbutton.x;
            *second = event.xbutton.y;
            return 1;
        }
    }
}

// Event predicate: a key press of the keysym passed in arg (looked up without modifiers).
static Bool IsKeyPressOf(Display*, XEvent* event, XPointer arg)
{
    return event->type == KeyPress && XLookupKeysym(&event->xkey, 0) == (KeySym)(uintptr_t)arg;
}

// Asked by the interpreter every few thousand statements while a script runs: F12 pressed in the
// meantime ends the program (the script's run stops first). Other key presses stay queued for the
// pump in their order.
static int ScriptQuitPending(AppContext* ctx)
{
    X11State& x = ctx->runtime.x11;
    if (!x.display) return 0;
    XEvent kept[64];
    int n = 0;
    int quit = 0;
    XEvent event;
    while (n < 64 && XCheckTypedWindowEvent(x.display, x.window, KeyPress, &event)) {
        int bits = ctx->runtime.pump.modifierBits;
        int code = 0;
        KeyAction action = MapKeysym(KeysymOf(&event.xkey), event.xkey.keycode, (event.xkey.state & ShiftMask) != 0, &bits, &code);
        if (action == KEY_SHUTDOWN)
            quit = 1;
        else
            kept[n++] = event;
    }
    while (n > 0) XPutBackEvent(x.display, &kept[--n]);
    return quit;
}

void InstallScriptQuitCheck(AppContext* ctx) { ctx->script.quitRequestPending = ScriptQuitPending; }


// Called by every network wait: the window stays responsive while a request is in flight. F12
// ends the program at once, as it does between requests; F1 gives the request up and goes back
// to the queue, so the menu (and its Quit) opens as soon as the wait returns; uncovered parts of
// the window are redrawn. Every other event waits in the queue for the pump.
static int NetworkWait(AppContext* ctx)
{
    X11State& x = ctx->runtime.x11;
    XEvent event;
    if (XCheckIfEvent(x.display, &event, IsKeyPressOf, (XPointer)(uintptr_t)XK_F12)) ShutdownRuntime(ctx);
    while (XCheckTypedWindowEvent(x.display, x.window, Expose, &event))
        Blit(ctx, event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
    if (XCheckIfEvent(x.display, &event, IsKeyPressOf, (XPointer)(uintptr_t)XK_F1)) {
        XPutBackEvent(x.display, &event);
        return 0;
    }
    return ctx->runtime.quitRequested ? 0 : 1;
}

void InstallNetworkWaitHook(AppContext* ctx) { ctx->data.http.waitHook = NetworkWait; }

void LoadHookPlugin(AppContext* ctx) { LoadHook(&ctx->runtime.pump.hook, "hook.so", ctx->runtime.bundleFileName); }

void UnloadHookPlugin(AppContext* ctx) { UnloadHook(&ctx->runtime.pump.hook); }
