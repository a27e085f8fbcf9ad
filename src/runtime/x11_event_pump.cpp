// The event pump: waits for a window event while servicing the script timer and the caret, hands
// events to the hook plug-in, translates keys and delivers keys and pointer events to the input
// dispatch. The wait sleeps on the connection until an event arrives or a service is due, so the
// idle program uses no CPU.
#include <poll.h>

#include "interaction/dispatch.h"
#include "base/app_context.h"
#include "runtime/hook_plugin.h"
#include "runtime/idle_clock.h"
#include "runtime/key_translate.h"
#include "runtime/presentation.h"
#include "runtime/runtime_init.h"
#include "runtime/x11_host.h"
#include "runtime/x11_state.h"

static int modifierBits = 0;
static uint32_t lastPressTime = 0;
static HookPlugin hook;

int ModifierState() { return modifierBits; }

static unsigned long LookupFromEvent(void* data, int index) { return XLookupKeysym((XKeyEvent*)data, index); }

static unsigned long KeysymOf(XKeyEvent* key) { return TranslateKeysym((key->state & ShiftMask) != 0, LookupFromEvent, key); }

// Next event of the window without blocking; 0 when none is pending.
static int PollEvent(XEvent* event)
{
    X11State& x = X11();
    return XCheckWindowEvent(x.display, x.window, ~0L, event) ? 1 : 0;
}

static void SleepOnConnection(int milliseconds)
{
    pollfd fd = {ConnectionNumber(X11().display), POLLIN, 0};
    poll(&fd, 1, milliseconds);
}

static void HandleKeyPress(AppContext* ctx, XKeyEvent* key)
{
    unsigned long keysym = KeysymOf(key);
    int code = 0;
    KeyAction action = MapKeysym(keysym, key->keycode, (key->state & ShiftMask) != 0, &modifierBits, &code);
    if (action == KEY_SHUTDOWN) ShutdownRuntime(ctx);
    if (action == KEY_IGNORE) return;
    ctx->interaction.modifiers = modifierBits;
    if (DispatchKey(ctx, code, (int)key->keycode, 0) == 7) ShutdownRuntime(ctx);
}

static void HandleButtonPress(AppContext* ctx, XButtonEvent* button)
{
    if (button->button != Button1) return;
    uint32_t time = (uint32_t)button->time;
    int result = IsDoublePress(time, lastPressTime) ? DispatchDoublePress(ctx, button->x, button->y)
                                                     : DispatchPointerDown(ctx, button->x, button->y);
    if (result == 7) ShutdownRuntime(ctx);
    if (result == 1) RefreshScreen(ctx);
    if (ctx->script.scriptError != 0) ShutdownRuntime(ctx);
    lastPressTime = time;
}

int PumpStep(AppContext* ctx)
{
    XEvent event;
    IdleClock clock;
    while (!PollEvent(&event)) {
        if (ctx->runtime.quitRequested == 1) return 0;
        int wait = ServiceIdle(ctx, &clock, WallClockMicros());
        if (ctx->runtime.quitRequested == 1) return 0;
        SleepOnConnection(wait);
    }
    if (ctx->runtime.quitRequested == 1) return 0;
    DeliverToHook(&hook, event.type, &event);
    ctx->interaction.modifiers = modifierBits;
    switch (event.type) {
    case KeyPress: HandleKeyPress(ctx, &event.xkey); break;
    case KeyRelease: NoteKeyRelease(KeysymOf(&event.xkey), &modifierBits); break;
    case ButtonPress: HandleButtonPress(ctx, &event.xbutton); break;
    case ButtonRelease:
        if (event.xbutton.button != Button1) break;
        if (DispatchPointerUp(ctx, event.xbutton.x, event.xbutton.y) == 7 || ctx->script.scriptError != 0) ShutdownRuntime(ctx);
        break;
    case MotionNotify:
        if (event.xmotion.state & Button1Mask) DispatchPointerDrag(ctx, event.xmotion.x, event.xmotion.y);
        break;
    case Expose: Blit(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height); break;
    default: break;
    }
    return 1;
}

int WaitForInput(AppContext* ctx, int flags, int* first, int* second)
{
    X11State& x = X11();
    XEvent event;
    for (;;) {
        if (!PollEvent(&event)) {
            if (ctx->runtime.quitRequested == 1) return 0;
            SleepOnConnection(100);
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
        (void)x;
    }
}

void LoadHookPlugin() { LoadHook(&hook, "hook.so"); }

void UnloadHookPlugin() { UnloadHook(&hook); }
