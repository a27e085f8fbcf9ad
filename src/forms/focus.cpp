// Keyboard focus and its traversal.
#include "forms/focus.h"

#include "forms/control.h"
#include "forms/paint.h"
#include "base/app_context.h"

// Moves the page's keyboard focus along the linked control list, by step or by index. FocusNext
// stops only at controls whose FocusTest gives 1, while FocusByIndex takes any control that
// exists. Both store the focus before scrolling to it.
int IsFocusable(AppContext* ctx, const Control* c)
{
    if (!c) return 0;
    return FocusTest(ctx, c);
}

int FocusNext(AppContext* ctx, int previous)
{
    FormsBlock& page = ctx->page;
    if (ctx->runtime.quitRequested || ctx->script.scriptError || !page.firstControl) return 0;
    Control* found = nullptr;
    if (!page.focusControl) {
        // Without a focus the first stop of the page is the next one.
        page.focusControl = page.firstControl;
        if (!previous && IsFocusable(ctx, page.firstControl) == 1) found = page.firstControl;
    }
    Control* focus = page.focusControl;
    if (found) {
    } else if (previous) {
        // Going back, the last stop met before the focus wins. There is no wrap, so nothing is
        // found from the first stop.
        for (Control* c = page.firstControl; c && c != focus; c = c->next)
            if (IsFocusable(ctx, c) == 1) found = c;
    } else {
        for (Control* c = focus->next; c && !found; c = c->next)
            if (IsFocusable(ctx, c) == 1) found = c;
        // Going forward wraps round and tests the focus itself last.
        for (Control* c = page.firstControl; c && !found && c != focus->next; c = c->next)
            if (IsFocusable(ctx, c) == 1) found = c;
    }
    if (found) page.focusControl = found;
    // Also drops a focus that stopped being focusable when no other stop was found.
    if (IsFocusable(ctx, page.focusControl) != 1) {
        PlaceFocusMark(ctx, nullptr);
        page.focusControl = nullptr;
    }
    ScrollFocusedIntoView(ctx);
    if (page.focusControl) PlaceFocusMark(ctx, page.focusControl);
    return 1;
}

int FocusByIndex(AppContext* ctx, int n)
{
    Control* c = ctx->page.firstControl;
    for (int i = 0; c && i < n; i++) c = c->next;
    if (!c || n < 0) return 0;
    ctx->page.focusControl = c;
    ScrollFocusedIntoView(ctx);
    PlaceFocusMark(ctx, c);
    return 1;
}
