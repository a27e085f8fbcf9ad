// Page scrolling and the page scroll bars: stepping and paging, the bars' hit zones, thumb
// dragging and painting (the drawer itself is forms/scroll_bar_draw.h, the offsets that follow
// the focus forms/focus.h).
#pragma once
#include "forms/focus.h"
#include "forms/scroll_bar_draw.h"

struct AppContext;

int ScrollStepVertical(AppContext* ctx, int down);
int ScrollStepHorizontal(AppContext* ctx, int right);

// Remembers a press and which bar it lies in (before the press is dispatched).
void NoteScrollBarPress(AppContext* ctx, int x, int y);
// Holds a drag that started in a bar on the bar's line.
void PinDragPoint(AppContext* ctx, int* x, int* y);
// The bars' reaction to a press: returns 1 when a bar or the corner square took it, with the
// dispatch result in *result.
int ScrollBarPress(AppContext* ctx, int x, int y, int* result);
// The reaction to a drag in a bar's row or column: 1 when it took the drag, with *result.
int ScrollBarDrag(AppContext* ctx, int x, int y, int* result);

// Draws the page bars and the corner square (registered as the page painter of the bars).
void PaintScrollBars(AppContext* ctx);
