// What must be painted again. Key and pointer handlers change control state and mark what it
// changed (a control, the whole page, the open overlay); PaintMarked paints the marks once and
// clears them: the whole page when it is marked, otherwise each marked control once in the order
// of its last mark, then the open overlay on top. The dispatch entry points, the modal waits, the
// timer service and the pump paint the marks before the window is shown; so does everything that
// draws over the page outside the marks (a script, a message box, a saved-under menu), so the
// pending paints land under what it draws. What a script asks to see at once is marked and painted
// at once.
#pragma once
#include <cstdint>

struct AppContext;
struct Control;

constexpr int kMaxMarkedControls = 16;  // one more control marks the whole page

struct RepaintMarks {
    int32_t page = 0;
    int32_t overlay = 0;
    int32_t controlCount = 0;
    Control* controls[kMaxMarkedControls] = {};
    uint8_t show[kMaxMarkedControls] = {};  // the control's area is brought to the window
    uint32_t generation = 0;  // page the control marks belong to (a new page drops them)
    // Called with each control painted (null for a whole page), for tests and benchmarks.
    void (*paintObserver)(AppContext* ctx, const Control* c) = nullptr;
};

// Marks the control for painting; with show its area (2 pixels around it) is brought to the
// window after painting. Marking it again moves it last.
void MarkControl(AppContext* ctx, Control* c, int show = 1);
// Marks the whole page (with the open overlay).
void MarkPage(AppContext* ctx);
// Marks the open overlay to be painted over the page.
void MarkOverlay(AppContext* ctx);
// 1 when something is marked.
int HasMarks(const AppContext* ctx);
// Paints what is marked, once, and clears the marks.
void PaintMarked(AppContext* ctx);
// Drops every mark (the page they belong to is gone).
void ClearMarks(AppContext* ctx);
// Marks and paints at once: what a script or a modal wait needs to see now.
void PaintControlNow(AppContext* ctx, Control* c, int show = 1);
void PaintPageNow(AppContext* ctx);
