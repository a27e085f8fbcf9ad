// The reaction of the focused control to a key the input dispatch hands it: the common rules
// (hidden and disabled controls, the event the key raises, moving on after Enter), the rest by
// the control's class.
#include "forms/control_keys.h"
#include "base/key_codes.h"

#include "forms/control.h"
#include "forms/control_events.h"
#include "forms/focus.h"
#include "base/app_context.h"

namespace {


bool IsNavigationKey(int key)
{
    return (key >= kKeyPageUp && key <= kKeyRight) || (key >= kKeyUp && key <= kKeyShiftDown);
}

}  // namespace

int ControlKeyHandler(AppContext* ctx, Control* c, int key, int synthetic)
{
    if (!c) return 0;
    const ControlClass& k = ClassOf(c);
    if (k.flags & kClassHiddenField) return 0;
    if (c->Hidden) return 1;
    // A disabled text field still lets the caret move.
    if (c->Disabled && !((k.flags & kClassTextFamily) && IsNavigationKey(key))) return 0;
    if ((k.flags & kClassSpaceIsEnter) && key == ' ') key = kKeyEnter;
    int event = key == kKeyEnter ? kEventClick : kEventChange;
    int result = k.key ? k.key(ctx, c, key, synthetic, &event) : 0;
    if (event < 0) return result;
    uint32_t generation = ctx->page.pageGeneration;
    int ran = RaiseControlEvent(ctx, c, event);
    if (ctx->page.pageGeneration != generation) return 1;  // a handler left the page
    if (ran > 0) return 1;
    if (ctx->script.scriptError) return 0;
    if (!synthetic && key == kKeyEnter && event == kEventClick) {
        FocusNext(ctx, 0);
        return 1;
    }
    return result;
}
