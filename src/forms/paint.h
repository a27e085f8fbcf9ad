// Painting of the page into the pixel buffer: controls, text runs, the failed-build display and
// the focus mark.
#pragma once
#include "forms/paint_slots.h"

struct AppContext;
struct Control;

// Brings a rectangle of the pixel buffer, or all of it, to the window. The forms code reaches the
// presentation only through these.
void ShowRect(AppContext* ctx, int x, int y, int w, int h);
void ShowScreen(AppContext* ctx);
// Names the window.
void ShowWindowTitle(AppContext* ctx, const char* text);

// Paints the whole page and brings it to the window. Handlers do not call it: they mark the page
// (forms/repaint_marks.h) and PaintMarked calls it once.
void PaintPage(AppContext* ctx);
// Paints every control in page order; with focusMarks the focused one gets its focus mark. Also
// widens the page extent to cover each control.
void PaintControls(AppContext* ctx, int focusMarks);
// Paints one control at its screen position (then the page scroll bars when no overlay is open).
// Handlers mark the control instead (MarkControl).
void PaintControl(AppContext* ctx, Control* c);
// Paints the static text runs over the controls.
void PaintTextRuns(AppContext* ctx);
// Places the focus mark and the caret rectangle on the control (or switches it off for null) and
// raises the blur and focus events when the focus moved.
void PlaceFocusMark(AppContext* ctx, Control* c);
// The open drop-down of a LIST, below its box (above it when it would pass the bottom): its rows
// are brought in step with the selection, then drawn (SettleListDropDown, DrawListDropDown).
void PaintListDropDown(AppContext* ctx, Control* c);
void SettleListDropDown(AppContext* ctx, Control* c);
void DrawListDropDown(AppContext* ctx, Control* c);
