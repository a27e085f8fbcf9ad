// The reaction of every control to a key the input dispatch hands it, the LIST drop-down
// (forms/controls/list.cpp), and the pointer on SLIDER and SPIN (forms/controls/range.cpp).
#pragma once

struct AppContext;
struct Control;

// Results: 0 the control repainted itself (or ignored the key), 1 the caller refreshes the form.
int ControlKeyHandler(AppContext* ctx, Control* c, int key, int synthetic);

// A press while the drop-down of the focused LIST is open (overlay 8).
int ListDropDownPress(AppContext* ctx, Control* c, int x, int y);
// Paints the open drop-down of the list with its scroll bar (when it holds more items than rows).
void PaintDropDown(AppContext* ctx, Control* c);
// A drag while the drop-down is open: moves its thumb after a press on it, else follows the rows.
int ListDropDownDrag(AppContext* ctx, Control* c, int x, int y, int pressY);
// Row of the open drop-down under the point, -1 when the point is not on a row.
int ListDropDownRowAt(AppContext* ctx, Control* c, int x, int y);

// SLIDER press or drag, SPIN press at a screen point.
int SliderPointer(AppContext* ctx, Control* c, int x, int y);
int SpinPress(AppContext* ctx, Control* c, int x, int y);
