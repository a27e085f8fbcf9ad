// Control and form events: which subs an event runs, and raising them into the page's script.
#include "forms/control_events.h"

#include <cstring>

#include "forms/control.h"
#include "forms/page_services.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"

// Appends one target line; returns 1 when it fitted.
static int AddTarget(char* targets, int capacity, int* used, const char* target, size_t length)
{
    // The 2 extra bytes are the newline and the closing NUL, which used does not count. With a
    // capacity of 1024 and used 0, the longest name that fits has 1022 bytes; a longer one is left
    // out whole and the earlier lines stay intact.
    if (*used + (int)length + 2 > capacity) return 0;
    std::memcpy(targets + *used, target, length);
    *used += (int)length;
    targets[(*used)++] = '\n';
    targets[*used] = 0;
    return 1;
}

// Finds needle (ignoring case) within [from, to).
static const char* FindInSpan(const char* from, const char* to, const char* needle)
{
    size_t n = std::strlen(needle);
    // The whole match must end by to, so a word of the next clause is never credited to this one.
    for (const char* p = from; p + n <= to; p++)
        if (strncasecmp(p, needle, n) == 0) return p;
    return nullptr;
}

// Walks the clauses between semicolons and collects the call names of those that match the event.
// For a click, "onclick call Save; onchange call Check" gives the single line "Save" and returns
// 1.
static int HandlerTargets(AppContext* ctx, const char* handler, int event, int canChange, char* targets,
                          int capacity)
{
    int used = 0, count = 0;
    const char* clause = handler;
    while (*clause && !ctx->runtime.quitRequested) {
        const char* stop = std::strchr(clause, ';');
        if (!stop) stop = clause + std::strlen(clause);
        int isClick = FindInSpan(clause, stop, "onclick ") != nullptr;
        int isChange = FindInSpan(clause, stop, "onchange ") != nullptr;
        // A clause with neither word ends the scan, an empty one included: in "onclick call
        // A;;onclick call B" only A is reached.
        if (!isClick && !isChange) break;
        if ((isClick && event == kEventClick) || (isChange && event == kEventChange && canChange)) {
            if (const char* call = FindInSpan(clause, stop, "call ")) {
                const char* target = call + 5;
                while (target < stop && *target == ' ') target++;
                const char* targetEnd = stop;
                while (targetEnd > target && (unsigned char)targetEnd[-1] <= ' ') targetEnd--;
                // Only stored names are counted, so the result equals the number of lines in
                // targets, which RaiseControlEvent relies on.
                if (targetEnd > target && AddTarget(targets, capacity, &used, target, (size_t)(targetEnd - target)))
                    count++;
            }
        }
        if (!*stop) break;
        clause = stop + 1;
    }
    return count;
}

int ControlEventTargets(AppContext* ctx, Control* c, int event, char* targets, int capacity)
{
    if (capacity <= 0) return 0;
    targets[0] = 0;
    int capabilities = CapabilitiesOf(c);
    if (!(capabilities & kCapFocus)) return 0;  // LABEL and the classes without events
    // A non-empty Handler replaces the name-based sub for click and change even when no clause
    // matches; focus, blur and right click still go by Name.
    if (c->Handler && c->Handler[0] && (event == kEventClick || event == kEventChange))
        return HandlerTargets(ctx, c->Handler, event, (capabilities & kCapChange) != 0, targets, capacity);
    const char* suffix = nullptr;
    switch (event) {
    case kEventClick: suffix = "_Click"; break;
    case kEventChange: suffix = (capabilities & kCapChange) ? "_Change" : nullptr; break;
    case kEventFocus: suffix = (capabilities & kCapFocus) ? "_Focus" : nullptr; break;
    case kEventBlur: suffix = (capabilities & kCapBlur) ? "_Blur" : nullptr; break;
    case kEventRightClick: suffix = "_RClick"; break;
    default: break;
    }
    if (!suffix) return 0;
    // Name holds at most 59 characters and the longest suffix has 7, so 67 bytes with the NUL are
    // enough.
    char sub[80];
    int length = FormatText(sub, "%s%s", c->Name, suffix);
    int used = 0;
    return AddTarget(targets, capacity, &used, sub, (size_t)length);
}

int RaiseControlEvent(AppContext* ctx, Control* c, int event)
{
    if (!ctx->page.pageHasScript) return 0;
    char targets[1024];
    int count = ControlEventTargets(ctx, c, event, targets, sizeof targets);
    int ran = 0;
    char* line = targets;
    // Taken before the first sub runs; the names are already copied into targets, so the loop no
    // longer reads the control.
    uint32_t generation = ctx->page.pageGeneration;
    // Stop when a sub left the page: the control and its page are gone.
    for (int i = 0; i < count && !ctx->runtime.quitRequested && ctx->page.pageGeneration == generation; i++) {
        char* newline = std::strchr(line, '\n');
        if (!newline) break;
        *newline = 0;
        ran += RunPageEvent(ctx, line);
        line = newline + 1;
    }
    return ran;
}

int RaiseFormEvent(AppContext* ctx, const char* name)
{
    if (!ctx->page.pageHasScript) return 0;
    return RunPageEvent(ctx, name);
}

void ChangeFocus(AppContext* ctx, Control* to)
{
    FormsBlock& page = ctx->page;
    Control* from = page.focusControl;
    if (from == to) return;
    page.previousFocus = from;
    // The focus fields change before either event is raised, so the blur sub already runs with the
    // new control as focusControl.
    page.focusControl = to;
    page.focusMarkOn = to != nullptr;
    uint32_t generation = page.pageGeneration;
    if (from) RaiseControlEvent(ctx, from, kEventBlur);
    // The blur sub may have replaced the page, and to would then point to a control of the old
    // one.
    if (to && page.pageGeneration == generation) RaiseControlEvent(ctx, to, kEventFocus);
}
