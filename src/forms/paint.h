// Painting of the page into the pixel buffer: controls, text runs, the failed-build display and
// the focus mark.
#pragma once

struct AppContext;
struct Control;

// Paints the whole page (after loading, scrolling or script changes) and brings it to the window.
void PaintPage(AppContext* ctx);
// Paints every control in page order; with focusMarks the focused one gets its focus mark. Also
// widens the page extent to cover each control.
void PaintControls(AppContext* ctx, int focusMarks);
// Paints one control at its screen position (then the page scroll bars when no overlay is open).
void PaintControl(AppContext* ctx, Control* c);
// Paints the static text runs over the controls.
void PaintTextRuns(AppContext* ctx);
// Places the focus mark and the caret rectangle on the control (or switches it off for null) and
// raises the blur and focus events when the focus moved.
void PlaceFocusMark(AppContext* ctx, Control* c);
// The open drop-down of a LIST, below its box (above it when it would pass the bottom).
void PaintListDropDown(AppContext* ctx, Control* c);

// Painters that other pieces of the program supply: the page scroll bars, the full-screen
// overlays and the parts of a page that belong to other components. Each is called with the
// context (and the control for the per-control ones) and draws only when it has something to
// show; an unregistered painter draws nothing.
enum PainterSlot : int {
    kPainterScrollBars = 0,  // page scroll bars and their corner square
    kPainterDataGrid,        // the data grid view (overlay 5), painted alone
    kPainterSignaturePad,    // overlay 4
    kPainterCalendar,        // overlay 7
    kPainterCalculator,      // overlay 9
    kPainterLookupList,      // overlay 3
    kPainterKeyboard,        // the on-screen keyboard when shown
    kPainterPopupMenu,       // overlay 2
    kPainterSlotCount,
};
enum ControlPainterSlot : int {
    kPainterTextField = 0,  // the TEXT family (replaces the plain box painter)
    kPainterEditGrid,       // EGRID
    kPainterBridge,         // LDO
    kPainterImageContent,   // the picture of an IMAGE (its file decoded into the buffer)
    kPainterKeyboardField,  // tells the on-screen keyboard of a newly focused text field
    kPainterImageMeasure,   // sizes a hidden IMAGE whose W or H is 0 from its file (draws nothing)
    kControlPainterSlotCount,
};
using Painter = void (*)(AppContext* ctx);
using ControlPainter = void (*)(AppContext* ctx, Control* c, int x, int y, int focused);
void SetPainter(int slot, Painter painter);
void SetControlPainter(int slot, ControlPainter painter);
