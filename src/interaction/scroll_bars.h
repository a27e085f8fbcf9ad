// Page scrolling and the scroll bars: stepping and paging, keeping the focused control in view,
// the bars' hit zones, thumb dragging and the bar drawer shared with lists, multi-line fields and
// grids.
#pragma once

struct AppContext;

int ScrollStepVertical(AppContext* ctx, int down);
int ScrollStepHorizontal(AppContext* ctx, int right);
void ClampVerticalScroll(AppContext* ctx);
void ClampHorizontalScroll(AppContext* ctx);
// Scrolls the page so that the focused control is visible; 1 when an offset changed.
int ScrollFocusedIntoView(AppContext* ctx);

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

// Thumb of a bar of the given length with arrow boxes of the thickness at both ends.
struct ThumbGeometry {
    int length;    // H
    int position;  // P, from the start of the track
};
ThumbGeometry VerticalThumb(int length, int thickness, int visible, int content, int offset);
ThumbGeometry HorizontalThumb(int length, int thickness, int visible, int content, int offset);
// Draw one bar; report the thumb's length and start (absolute screen coordinate).
void DrawVerticalScrollBar(AppContext* ctx, int x, int y, int length, int thickness, int visible, int content,
                           int offset, int* thumbLength, int* thumbTop);
void DrawHorizontalScrollBar(AppContext* ctx, int x, int y, int length, int thickness, int visible, int content,
                             int offset, int* thumbLength, int* thumbLeft);
// The offset for a thumb dragged to start (measured from the bar's start, first arrow box included).
int VerticalThumbToOffset(int barStart, int length, int thickness, int visible, int content, int start);
int HorizontalThumbToOffset(int barStart, int length, int thickness, int visible, int content, int start);
