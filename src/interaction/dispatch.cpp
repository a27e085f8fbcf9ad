// Input dispatch: routes keys and pointer events by overlay mode to the message box, the overlay
// that captured input, the form's script handlers, the page scroll bars, the on-screen keyboard
// or the controls of the page.
#include "interaction/dispatch.h"
#include "base/key_codes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "data/form_escape.h"
#include "forms/control.h"
#include "forms/control_events.h"
#include "forms/control_keys.h"
#include "forms/form_builder.h"
#include "forms/form_objects.h"
#include "forms/page_loader.h"
#include "forms/page_services.h"
#include "forms/paint.h"
#include "forms/repaint_marks.h"
#include "forms/show_message.h"
#include "forms/submit.h"
#include "forms/text_field.h"
#include "graphics/font.h"
#include "forms/focus.h"
#include "interaction/onscreen_keyboard.h"
#include "interaction/scroll_bars.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "graphics/screen_refresh.h"
#include "script/script_errors.h"
#include "base/text_utils.h"

namespace {

constexpr int kGlyphClose = 7;

// Indexes of the form handler flags.
enum FormHandler {
    kFormKeyPress = 0,
    kFormMouseClick = 1,
    kFormRMouseClick = 2,
    kFormMouseUp = 3,
    kFormRMouseUp = 4,
    kFormMouseMove = 5,
};
// The order must match FormHandler: its values index this table and the script's formEventPresent
// flags.
const char* const kFormHandlerNames[] = {"Form_KeyPress", "Form_MouseClick", "Form_RMouseClick",
                                         "Form_MouseUp",  "Form_RMouseUp",   "Form_MouseMove"};

// Handlers that run inside a dispatch leave a result here. The dispatchers clear it at the start
// and let a nonzero value take the place of their own result at the end.
int& Pending(AppContext* ctx) { return ctx->page.nav.pendingResult; }

void Journal(AppContext* ctx, int kind, int a, int b)
{
    InteractionBlock& in = ctx->interaction;
    if (in.journalState == 1 && in.hooks.journalRecord) in.hooks.journalRecord(ctx, kind, a, b);
}

// Runs a form handler; its result word (key or pointer) starts at 0 and keeps what the handler
// left in it until the next event of its kind.
int RunFormHandler(AppContext* ctx, int which)
{
    // A missing handler gives 0, which the callers treat like a handler that returned 0.
    if (!ctx->page.pageHasScript || !ctx->script.formEventPresent[which]) return 0;
    InteractionBlock& in = ctx->interaction;
    (which == kFormKeyPress ? in.keyConsumed : in.pointerConsumed) = 0;
    return RunPageEvent(ctx, kFormHandlerNames[which]);
}

// What a form handler's result r means: -1 go on with the default processing, else the result.
// A handler skips the default processing by leaving 2 in its result word.
int HandlerVerdict(AppContext* ctx, int r, int32_t* consumed)
{
    // A script error ends the event with 0 whatever the handler returned. The results 3 and 2 are
    // final too and become 0 and 1. Callers go on only when the verdict is negative, so -1 must
    // not be used for anything else.
    if (ctx->script.scriptError) return 0;
    if (r == 3) return 0;
    if (r == 2) return 1;
    if (*consumed == 2) return r;
    return -1;
}

// An event from outside (a key, a press, a release) starts with no pending script error: an error
// belongs to the run that raised it. Inside a script's own wait (a message box) the error of the
// waiting run stays.
void BeginOutsideEvent(AppContext* ctx)
{
    if (ctx->script.runDepth == 0) ClearScriptError(ctx);
}

// Returns 2 for a key that does not navigate, so the caller can tell it from one that was used;
// the scroll steps return their own result.
int NavigationKeys(AppContext* ctx, int key)
{
    switch (key) {
    case kKeyEscape: ctx->interaction.overlayMode = kOverlayNone; return 1;
    case kKeyUp:
    case kKeyPreviousControl: FocusNext(ctx, 1); return 1;
    case kKeyDown:
    case kKeyNextControl: FocusNext(ctx, 0); return 1;
    case kKeyShiftUp:
    case kKeyShiftDown: return ScrollStepVertical(ctx, key == kKeyShiftDown);
    case kKeyShiftLeft:
    case kKeyShiftRight: return ScrollStepHorizontal(ctx, key == kKeyShiftRight);
    default: return 2;
    }
}

Control* InnermostFrame(AppContext* ctx)
{
    FormsBlock& page = ctx->page;
    // Open frames form a stack; the last entry is the one that Escape and the close icon act on.
    return page.openFrameCount > 0 ? page.openFrames[page.openFrameCount - 1] : nullptr;
}

// Escape while a modal frame is open: its "_CANCEL" routine, or the frame closes.
int CancelFrame(AppContext* ctx, Control* frame)
{
    char name[64];
    char routine[80];
    CopyText(name, 51, frame->Name);
    // The buffer holds even a full name of 63 characters with the seven of the suffix and the NUL.
    FormatText(routine, "%s_CANCEL", name);
    // A nonzero result leaves the frame to the routine. Without a script, or with a result of 0,
    // the frame is hidden here.
    if (ctx->page.pageHasScript && RunPageEvent(ctx, routine)) return 1;
    SetControlVisible(ctx, frame, 0);
    MarkPage(ctx);
    return 1;
}

int OpenPicker(AppContext* ctx, Control* c)
{
    if (c->Disabled) return NavigationKeys(ctx, kKeyEnter);
    const ControlClass& k = ClassOf(c);
    return k.openPicker ? k.openPicker(ctx, c) : 0;
}

int KeyDispatch(AppContext* ctx, int key, int keyArgument, int synthetic);

// Space or Enter on a control that is not a text field (after the navigation keys): 1 when the
// class acted on it, with the dispatch result in *result.
int PressByKey(AppContext* ctx, Control* c, int* result)
{
    // Returning 1 with a result of 0 uses up the key, so it does not go on to ControlKeyHandler.
    if (c->Disabled) return *result = 0, 1;
    const ControlClass& k = ClassOf(c);
    return k.activate ? k.activate(ctx, c, result) : 0;
}

// Offers a key in a fixed order: message box, overlay or the form's key handler, menu keys,
// journal keys, then the focused control. Whoever takes it ends the search. It is also called from
// within, for the Enter and Escape that pointer events stand for, so it can run nested inside
// another dispatch.
int KeyDispatch(AppContext* ctx, int key, int keyArgument, int synthetic)
{
    InteractionBlock& in = ctx->interaction;
    FormsBlock& page = ctx->page;
    if (ctx->runtime.quitRequested) return 0;
    // Cleared first, so that a value found at the end comes from this key.
    Pending(ctx) = kPendingNone;
    in.lastKey = key;
    in.lastKeyArgument = keyArgument;

    // The box is asked before the overlay mode is looked at, so it gets the keys even while an
    // overlay is open beneath it.
    if (in.messageBoxOpen) {
        const OverlayClass* box = page.overlays.box;
        return box && box->key ? box->key(ctx, key, keyArgument, synthetic) : 0;
    }

    if (in.overlayMode == kOverlayNone) {
        int r = RunFormHandler(ctx, kFormKeyPress);
        if (in.overlayMode != kOverlayNone) {
            // The handler opened an overlay: it has the input now.
            in.keyConsumed = 1;
            return ctx->script.scriptError ? 0 : r;
        }
        int verdict = HandlerVerdict(ctx, r, &in.keyConsumed);
        if (verdict >= 0) return verdict;
        if (key == kKeyEscape)
            if (Control* frame = InnermostFrame(ctx)) return CancelFrame(ctx, frame);
    } else {
        // The mode is kept from before the call because the overlay may close itself while it
        // handles the key.
        int mode = in.overlayMode;
        const OverlayClass* overlay = OverlayOf(ctx, mode);
        int r = overlay && overlay->key ? overlay->key(ctx, key, keyArgument, synthetic) : 0;
        if (mode == kOverlayMenu) {
            if (r == kDispatchQuit) return r;
            // The key closed the menu, so the form's handler sees it now. Its result is not used,
            // but a script error still turns the outcome into 0.
            if (in.overlayMode != kOverlayMenu) {
                RunFormHandler(ctx, kFormKeyPress);
                if (ctx->script.scriptError) return 0;
            }
        }
        return r;
    }

    if (in.menuEnabled) {
        switch (key) {
        case kKeyF1:
            if (in.hooks.openMenu) in.hooks.openMenu(ctx);
            return 0;
        case kKeyF4:
            // The first submit button in the page's list gets the focus and then an Enter, which
            // takes the whole path again, the form's key handler included.
            for (Control* c = page.firstControl; c; c = c->next) {
                if (!HasClassFlag(c, kClassSubmitButton)) continue;
                page.focusControl = c;
                KeyDispatch(ctx, kKeyEnter, 0, 0);
                return 1;
            }
            break;
        case kKeyF5:
            if (in.hooks.toggleKeyboard)
                in.hooks.toggleKeyboard(ctx);
            else
                in.keyboardVisible = !in.keyboardVisible;
            return 1;
        case kKeyF7:
            if (in.hooks.synchronise) in.hooks.synchronise(ctx);
            return 1;
        case kKeyF9: LoadPage(ctx, "?A"); return 1;
        default: break;
        }
    }

    if (key == kKeyF11 || key == kKeyJournalFile) {
        if (in.hooks.journalKey) in.hooks.journalKey(ctx, key, in.modifiers & 1);
        return 0;
    }

    Control* c = page.focusControl;
    // The code 2 for "not a navigation key" is internal to this routing and must not leave it as a
    // result.
    if (!c) return NavigationKeys(ctx, key) == 1 ? 1 : 0;

    int result = 0;
    const ControlClass& k = ClassOf(c);
    if (k.flags & kClassOpensPicker) {
        // Enter opens the picker of an enabled control; other keys can only navigate, since such a
        // control takes no typing.
        if (key == kKeyEnter && !c->Disabled) return OpenPicker(ctx, c);
        return NavigationKeys(ctx, key);
    }
    if (k.flags & kClassTakesKeys) {
        // Classes with this flag give up and down to the focus movement; the other key-taking
        // classes receive these keys themselves.
        if (k.flags & kClassArrowsLeave) {
            if (key == kKeyUp) key = kKeyPreviousControl;
            if (key == kKeyDown) key = kKeyNextControl;
        }
        if (key == kKeyPreviousControl || key == kKeyNextControl) return NavigationKeys(ctx, key);
        int r = ControlKeyHandler(ctx, c, key, synthetic);
        // A synthetic key counts as handled whatever the control's handler returned.
        result = synthetic ? 1 : r;
    } else {
        int nav = NavigationKeys(ctx, key);
        if (nav != 2) return Pending(ctx) ? Pending(ctx) : nav;
        if (key == ' ' || key == kKeyEnter) {
            if (PressByKey(ctx, c, &result)) return Pending(ctx) ? Pending(ctx) : result;
            // A space that the class did not act on continues as Enter, so both keys reach the
            // handler below as the same one.
            if (key == ' ' && k.activate) key = kKeyEnter;
        }
        // The focus may have moved while a click handler ran.
        if (page.focusControl == c) result = ControlKeyHandler(ctx, c, key, synthetic);
    }
    return Pending(ctx) ? Pending(ctx) : result;
}

void ControlRect(AppContext* ctx, const Control* c, int* left, int* top, int* right, int* bottom)
{
    // The wide hit flag adds two columns at the right and leaves the height as it is.
    ControlScreenPosition(ctx, c, left, top);
    *right = *left + c->W + (HasClassFlag(c, kClassWideHit) ? 2 : 0);
    *bottom = *top + c->H;
}


// Looks for the topmost control under the point and gives it the press: the focus moves there, the
// class handles the press, and where it asks for more an Enter follows. Scripts may run at several
// of these steps, so the focus, the page and the pending result are looked at again after them.
int HitTest(AppContext* ctx, int x, int y)
{
    FormsBlock& page = ctx->page;
    int result = 0;
    // Scripts may have added controls since the page was built: the order is taken afresh.
    RebuildControlsTopFirst(ctx);
    // The smaller of both numbers keeps the loop within the array when the page has more controls
    // than it can hold.
    int count = page.controlsTopFirst ? std::min(page.controlCount, page.controlsTopFirstCapacity) : 0;
    for (int i = 0; i < count; i++) {
        Control* c = page.controlsTopFirst[i];
        int focusable = IsFocusable(ctx, c);
        if (focusable == 0) continue;
        int left, top, right, bottom;
        ControlRect(ctx, c, &left, &top, &right, &bottom);
        // The right border is outside and the bottom one inside: a control at 10, 10 of 20 x 20
        // takes x 10 to 29 and y 10 to 30.
        bool inside = x >= left && x < right && y >= top && y <= bottom;
        const ControlClass& k = ClassOf(c);
        if (focusable == kFocusClickOnly) {
            if (!inside) continue;
            // The control has the focus while its click event runs and loses it afterwards, unless
            // the handler moved it elsewhere. The control focused before does not get it back.
            page.focusControl = c;
            RaiseControlEvent(ctx, c, kEventClick);
            if (page.focusControl == c) page.focusControl = nullptr;
            return 1;
        }
        // A hidden control is passed over, so the press can reach one lying beneath it.
        if (!inside || IsHiddenControl(c) || c->Hidden) continue;

        // Event code may load another page, and then c no longer belongs to the current one. The
        // number is compared after such calls, and when it has changed the function returns
        // without touching c.
        uint32_t generation = page.pageGeneration;
        if (page.focusControl != c) {
            Control* old = page.focusControl;
            page.focusControl = c;
            PlaceFocusMark(ctx, c);
            if (page.pageGeneration != generation) return 1;
            MarkControl(ctx, c);
            if (old && !HasClassFlag(old, kClassNoBlurRepaint)) {
                // The control that lost the focus drops its selection, and the new mark repaints
                // it without one.
                old->StartSel = old->EndSel = -1;
                MarkControl(ctx, old);
            }
            result = 1;
        }
        // The class decides how the press continues: kPressDone ends it with the result as set,
        // kPressHandled skips the Enter below but keeps the checks after it, and anything else is
        // treated as Enter on the control.
        int outcome = k.press ? k.press(ctx, c, x, y, &result) : kPressGoOn;
        if (outcome == kPressDone) return result;
        bool handled = outcome == kPressHandled;
        if (!handled) {
            int entered = KeyDispatch(ctx, kKeyEnter, 0, 1);
            // A result of 0 keeps CommonFrame from marking the page for repainting while the
            // signature overlay is open. Otherwise the result of Enter counts only if the focus
            // change has not already set 1.
            if (ctx->interaction.overlayMode == kOverlaySignature)
                result = 0;
            else if (result == 0)
                result = entered;
        }
        if (ctx->runtime.quitRequested) return 0;
        if (page.pageGeneration != generation) return 1;
        int pending = Pending(ctx);
        // These outcomes are reported as a plain 1; past this point a class may replace the
        // pending value with its own.
        if (pending == kPendingButton || pending == kPendingNoPage || !page.focusControl) return 1;
        if (k.pendingOnPress) Pending(ctx) = k.pendingOnPress;
        break;
    }
    return Pending(ctx) ? Pending(ctx) : result;
}

int PointerDownDispatch(AppContext* ctx, int x, int y)
{
    InteractionBlock& in = ctx->interaction;
    FormsBlock& page = ctx->page;
    if (ctx->runtime.quitRequested) return 0;
    // The press point is kept for the drags that follow, and the anchors of both scroll bars are
    // reset so that an earlier drag does not carry on.
    in.pressX = x;
    in.pressY = y;
    in.vDragAnchor = in.hDragAnchor = -1;
    int w = ctx->runtime.screenWidth, h = ctx->runtime.screenHeight;
    // The on-screen keyboard lies below the screen height, so it has to be asked before the bounds
    // check that would drop the press.
    if (in.keyboardVisible && y > h) return in.hooks.keyboardPress ? in.hooks.keyboardPress(ctx, x, y) : 0;
    if (x < 0 || x > w || y < 0 || y > h) return 0;
    Pending(ctx) = kPendingNone;

    // An open box takes the press before the form's handler, the overlays and the page can see it.
    if (in.messageBoxOpen) {
        const OverlayClass* box = page.overlays.box;
        int r = box && box->press ? box->press(ctx, x, y) : 0;
        if (r) Pending(ctx) = kPendingNone;
        return r;
    }

    int mode = in.overlayMode;
    if (mode == kOverlayNone) {
        int r = RunFormHandler(ctx, kFormMouseClick);
        if (in.overlayMode != kOverlayNone) {
            in.keyConsumed = 1;
            return ctx->script.scriptError ? 0 : r;
        }
        int verdict = HandlerVerdict(ctx, r, &in.pointerConsumed);
        if (verdict >= 0) return verdict;
        if (Control* frame = InnermostFrame(ctx)) {
            int fx, fy;
            ControlScreenPosition(ctx, frame, &fx, &fy);
            // The font of the frame is selected just to learn the height of its title row, and the
            // previous one is put back at once because later drawing depends on it.
            int previous = SelectFont(ctx, frame->Font);
            const uint16_t* icon = SymbolBitmap(ctx, kGlyphClose);
            int fh = ctx->graphics.fontHeight;
            SelectFont(ctx, previous);
            int right = fx + frame->W;
            // With the frame at x 100, a width of 200 and an icon 12 wide, x from 288 to 300
            // closes it; the height is one text row from the top of the frame.
            if (x >= right - (icon ? icon[0] : 0) && x <= right && y >= fy && y <= fy + fh) {
                // Closing goes through a synthetic Escape, so the form's key handler and the
                // frame's cancel routine run as they do for the key.
                KeyDispatch(ctx, kKeyEscape, 0, 1);
                return 1;
            }
        }
    } else {
        const OverlayClass* overlay = OverlayOf(ctx, mode);
        int result = overlay && overlay->press ? overlay->press(ctx, x, y) : 0;
        // The menu closed during this press, so the focus mark of the page has to be placed again.
        if (mode == kOverlayMenu && in.overlayMode != kOverlayMenu && page.focusControl)
            PlaceFocusMark(ctx, page.focusControl);
        if (mode == kOverlayMenu) return Pending(ctx) ? Pending(ctx) : result;
        return result;
    }

    int barResult;
    // The page scroll bars come before the controls, so a press on a bar does not reach a control
    // under it.
    if (ScrollBarPress(ctx, x, y, &barResult)) return barResult;
    return HitTest(ctx, x, y);
}

int PointerUpDispatch(AppContext* ctx, int x, int y)
{
    InteractionBlock& in = ctx->interaction;
    FormsBlock& page = ctx->page;
    ctx->runtime.redrawRequest = 0;
    // The drag of a scroll bar ends with the release, even when the rest of the event is dropped
    // below.
    in.scrollDragState = 0;
    if (ctx->runtime.quitRequested) return 0;
    int mode = in.overlayMode;
    const OverlayClass* overlay = OverlayOf(ctx, mode);
    if (mode == kOverlaySignature) {
        if (overlay && overlay->release) overlay->release(ctx, x, y);
        return 0;  // the pad takes the release; the page sees nothing
    }
    if (overlay && overlay->release) return overlay->release(ctx, x, y);
    if (in.keyboardVisible && y > ctx->runtime.screenHeight) {
        return in.hooks.keyboardRelease ? in.hooks.keyboardRelease(ctx, x, y) : 0;
    }
    int r = 0;
    if (mode == kOverlayNone) {
        r = RunFormHandler(ctx, kFormMouseUp);
        int verdict = HandlerVerdict(ctx, r, &in.pointerConsumed);
        if (verdict >= 0) return verdict;
    }
    Control* c = page.focusControl;
    const auto release = c ? ClassOf(c).release : nullptr;
    // Some classes act on release instead of press: they ask for the Enter here, which then takes
    // the usual key path.
    if (release && release(ctx, c, x, y) == kReleaseEnter) return KeyDispatch(ctx, kKeyEnter, 0, 1);
    return r;
}

int DoublePressDispatch(AppContext* ctx, int x, int y)
{
    InteractionBlock& in = ctx->interaction;
    if (ctx->runtime.quitRequested) return 0;
    if (x >= ctx->runtime.screenWidth || y > ctx->runtime.screenHeight) return 0;
    // An overlay with a handler of its own gets the double press; otherwise it goes to the focused
    // control, and only when no overlay is open.
    if (const OverlayClass* overlay = OverlayOf(ctx, in.overlayMode))
        if (overlay->doublePress) return overlay->doublePress(ctx, x, y);
    Control* c = ctx->page.focusControl;
    if (in.overlayMode != kOverlayNone || !c) return 0;
    const auto doublePress = ClassOf(c).doublePress;
    return doublePress ? doublePress(ctx, c, x, y) : 0;
}

int DragDispatch(AppContext* ctx, int x, int y)
{
    InteractionBlock& in = ctx->interaction;
    if (ctx->runtime.quitRequested || x >= ctx->runtime.screenWidth || y > ctx->runtime.screenHeight) return 0;
    int mode = in.overlayMode;
    Control* c = ctx->page.focusControl;
    if (mode != kOverlayNone) {
        const OverlayClass* overlay = OverlayOf(ctx, mode);
        // Overlays also get the point where the press began, as stored by PointerDownDispatch.
        return overlay && overlay->drag ? overlay->drag(ctx, x, y, in.pressX, in.pressY) : 0;
    }
    int barResult;
    // A scroll bar being dragged keeps the pointer; otherwise the focused control gets the drag,
    // even if the point has left its rectangle.
    if (ScrollBarDrag(ctx, x, y, &barResult)) return barResult;
    if (!c) return 0;
    const auto drag = ClassOf(c).drag;
    return drag ? drag(ctx, c, x, y) : 0;
}

// Wraps a dispatch in the steps that the outside events share: store the pointer, clear an old
// script error, dispatch, paint the marked parts, and refresh the screen if asked to. Painting
// must come before the refresh, or old pixels would be shown.
template <typename F>
int CommonFrame(AppContext* ctx, int pointer, int x, int y, F dispatch)
{
    // Key events pass 0 here, so the last known pointer position stays.
    if (pointer) {
        ctx->interaction.pointerX = x;
        ctx->interaction.pointerY = y;
    }
    // Reset before the dispatch, so that a request found afterwards was made by it.
    ctx->runtime.redrawRequest = 0;
    BeginOutsideEvent(ctx);
    int result = dispatch();
    // A dispatch that reports a result repaints the form; what the handlers marked is painted once.
    if (result != 0 && result != kDispatchQuit && !ctx->runtime.quitRequested) MarkPage(ctx);
    PaintMarked(ctx);
    if (ctx->runtime.redrawRequest) {
        RefreshScreen(ctx);
        ctx->runtime.redrawRequest = 0;
    }
    return result;
}

}  // namespace

int DispatchKey(AppContext* ctx, int code, int keyArgument, int synthetic)
{
    // Synthetic keys are left out of the journal because they arise from other events, and F11
    // because it goes to the journal's own hook.
    if (!synthetic && code != kKeyF11) Journal(ctx, 1, code, keyArgument);
    return CommonFrame(ctx, 0, 0, 0, [&] { return KeyDispatch(ctx, code, keyArgument, synthetic); });
}

int DispatchChar(AppContext* ctx, int character, int synthetic)
{
    InteractionBlock& in = ctx->interaction;
    if (!synthetic) Journal(ctx, 2, character, 0);
    BeginOutsideEvent(ctx);
    Control* c = ctx->page.focusControl;
    int result = 0;
    // Characters count only for text controls. While a message box is open they are dropped here;
    // the box gets its input through DispatchKey.
    if (c && IsTextFamily(c) && !in.messageBoxOpen) {
        // A line feed typed into a multiline field becomes Enter; elsewhere it falls to the test
        // below, which lets through 0, Enter and codes from 32 up.
        if (ClassOf(c).tagCode == kTagMultiline && character == 10) character = kKeyEnter;
        if (character == 0 || character >= 32 || character == kKeyEnter)
            result = KeyDispatch(ctx, character, 0, synthetic);
    }
    // Unlike in CommonFrame, an open overlay keeps the page from being marked.
    if (result != 0 && in.overlayMode == kOverlayNone) MarkPage(ctx);
    PaintMarked(ctx);
    if (character == 0 || in.messageBoxOpen) RefreshScreen(ctx);
    return result;
}

int DispatchPointerDown(AppContext* ctx, int x, int y)
{
    Journal(ctx, 3, x, y);
    // The scroll bars learn of the press before the dispatch, because a handler may change the
    // page during it; a press meant for the message box is not noted.
    if (!ctx->interaction.messageBoxOpen) NoteScrollBarPress(ctx, x, y);
    return CommonFrame(ctx, 1, x, y, [&] { return PointerDownDispatch(ctx, x, y); });
}

int DispatchDoublePress(AppContext* ctx, int x, int y)
{
    Journal(ctx, 4, x, y);
    return CommonFrame(ctx, 1, x, y, [&] { return DoublePressDispatch(ctx, x, y); });
}

int DispatchPointerUp(AppContext* ctx, int x, int y)
{
    Journal(ctx, 5, x, y);
    return CommonFrame(ctx, 1, x, y, [&] { return PointerUpDispatch(ctx, x, y); });
}

int DispatchPointerDrag(AppContext* ctx, int x, int y)
{
    // The journal gets the point as it came in; the dispatch gets the one that PinDragPoint may
    // have changed.
    Journal(ctx, 6, x, y);
    PinDragPoint(ctx, &x, &y);
    return CommonFrame(ctx, 1, x, y, [&] { return DragDispatch(ctx, x, y); });
}

bool InFormArea(AppContext* ctx, int x, int y)
{
    // Both far borders count as inside, so x equal to the screen width is accepted.
    return x >= 0 && y >= 0 && x <= ctx->runtime.screenWidth && y <= ctx->runtime.screenHeight;
}

int DispatchHover(AppContext* ctx, int x, int y)
{
    return CommonFrame(ctx, 1, x, y, [&] {
        InteractionBlock& in = ctx->interaction;
        if (ctx->runtime.quitRequested || !InFormArea(ctx, x, y) || in.overlayMode != kOverlayNone) return 0;
        int r = RunFormHandler(ctx, kFormMouseMove);
        int verdict = HandlerVerdict(ctx, r, &in.pointerConsumed);
        // Hovering has no default processing, so without a verdict the handler's own result is
        // returned.
        return verdict >= 0 ? verdict : r;
    });
}

int DispatchSecondaryPress(AppContext* ctx, int x, int y)
{
    return CommonFrame(ctx, 1, x, y, [&] {
        InteractionBlock& in = ctx->interaction;
        if (ctx->runtime.quitRequested || !InFormArea(ctx, x, y)) return 0;
        if (in.overlayMode == kOverlayNone) {
            int r = RunFormHandler(ctx, kFormRMouseClick);
            int verdict = HandlerVerdict(ctx, r, &in.pointerConsumed);
            if (verdict >= 0) return verdict;
        }
        // The search follows the page's list and not the top-first order. The first focusable
        // control that contains the point gets the right-click event; the focus is not moved.
        for (Control* c = ctx->page.firstControl; c; c = c->next) {
            if (IsFocusable(ctx, c) == 0 || !ControlContains(ctx, c, x, y)) continue;
            RaiseControlEvent(ctx, c, kEventRightClick);
            break;
        }
        return 1;
    });
}

int DispatchSecondaryRelease(AppContext* ctx, int x, int y)
{
    return CommonFrame(ctx, 1, x, y, [&] {
        InteractionBlock& in = ctx->interaction;
        // No bounds check here: a release outside the form still reaches the handler.
        if (ctx->runtime.quitRequested || in.overlayMode != kOverlayNone) return 0;
        int r = RunFormHandler(ctx, kFormRMouseUp);
        int verdict = HandlerVerdict(ctx, r, &in.pointerConsumed);
        return verdict >= 0 ? verdict : r;
    });
}

// Form data -------------------------------------------------------------------------------------

namespace {

constexpr int kFormValueLimit = 250;

void ApplyFormPair(AppContext* ctx, const char* name, const char* raw)
{
    char value[kFormValueLimit + 2];
    // The value arrives still escaped; it is decoded into a local buffer whose size limits the
    // result.
    UnescapeFormValue(value, sizeof value, raw);
    for (Control* c = ctx->page.firstControl; c; c = c->next) {
        if (CompareNoCase(c->Name, name) != 0) continue;
        // Several controls may share a name. One that does not accept the value lets the search go
        // on to the next, and the first that accepts it ends it.
        if (SetControlFormValue(ctx, c, value)) return;
    }
}

}  // namespace

// Splits a query such as "?a=1&b=2" into pairs and hands them to the controls with those names:
// the "&" applies a = 1, the end of the text b = 2. A name without "=" sets an empty value. A null
// query changes nothing, and the result is 1 in any case.
int SetFormData(AppContext* ctx, const char* query)
{
    char name[kNameCapacity] = {};
    char value[kFormValueLimit + 1] = {};
    int nameLength = 0, valueLength = 0;
    bool inValue = false, havePair = false;
    auto apply = [&] {
        // A pair without a name, as in "&&" or "=5", is dropped.
        if (havePair && nameLength > 0) ApplyFormPair(ctx, name, value);
        nameLength = valueLength = 0;
        name[0] = value[0] = 0;
        inValue = false;
        havePair = false;
    };
    for (const char* p = query ? query : ""; *p; p++) {
        char ch = *p;
        if (ch == '?' || ch == '&') {
            // A "?" discards what was collected before it without applying it, so "form?x=1" sets
            // x alone.
            if (ch == '&') apply();
            nameLength = valueLength = 0;
            name[0] = value[0] = 0;
            inValue = false;
            havePair = true;
        } else if (ch == '=' && !inValue) {
            // Only the first "=" separates; in "a=b=c" the value is "b=c".
            inValue = true;
            havePair = true;
        } else if (inValue) {
            if (valueLength < kFormValueLimit)
                value[valueLength++] = ch;
            else
                value[kFormValueLimit - 1] = ch;
            value[valueLength] = 0;
        } else if (nameLength < kNameCapacity - 1) {
            // Characters beyond the capacity are dropped, and the name stays terminated after each
            // step.
            name[nameLength++] = ch;
            name[nameLength] = 0;
            havePair = true;
        }
    }
    // The last pair has no "&" behind it, so it is applied here.
    apply();
    return 1;
}

void InstallInteraction(AppContext* ctx)
{
    // The scroll bars are painted through this registration, so it must be made before the first
    // page is painted.
    SetPainter(ctx, kPainterScrollBars, PaintScrollBars);
    InstallOnScreenKeyboard(ctx);
}
