// The scroll-bar drawer and its thumb geometry, shared by the page bars, LIST drop-downs,
// multi-line fields and grids.
#pragma once

struct AppContext;

// Thumb of a bar of the given length with arrow boxes of the thickness at both ends.
struct ThumbGeometry {
    int length;    // H
    int position;  // P, from the start of the track
};
ThumbGeometry VerticalThumb(int length, int thickness, int visible, int content, int offset);
ThumbGeometry HorizontalThumb(int length, int thickness, int visible, int content, int offset);
// Draw one bar; report the thumb's length and start (absolute screen coordinate) where asked.
void DrawVerticalScrollBar(AppContext* ctx, int x, int y, int length, int thickness, int visible, int content,
                           int offset, int* thumbLength, int* thumbTop);
void DrawHorizontalScrollBar(AppContext* ctx, int x, int y, int length, int thickness, int visible, int content,
                             int offset, int* thumbLength, int* thumbLeft);
// The offset for a thumb dragged to start (measured from the bar's start, first arrow box included).
int VerticalThumbToOffset(int barStart, int length, int thickness, int visible, int content, int start);
int HorizontalThumbToOffset(int barStart, int length, int thickness, int visible, int content, int start);
