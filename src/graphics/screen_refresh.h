// What the window must be shown. Drawing code marks the rectangles of the pixel buffer it changed
// (or the whole screen); the marks gather and are presented together, converted and sent rectangle
// by rectangle: by the event pump once per event and in every step of a modal box's nested loop,
// at once by PresentNow, and by the next mark when the oldest has waited 40 ms (so a long script
// that updates the screen still shows its progress). The window layer installs the presenter.
#pragma once
#include "graphics/graphics_block.h"

// Marks the rectangle as changed; it is clipped to the pixel buffer, an empty one marks nothing.
void RefreshRect(AppContext* ctx, int x, int y, int w, int h);
// Marks the whole screen as changed.
void RefreshScreen(AppContext* ctx);
// Presents the marks now (for example before long work that shows a busy sign).
void PresentNow(AppContext* ctx);
// Sets the window's title (nothing happens without a window).
void SetWindowTitle(AppContext* ctx, const char* text);

// Installed by the window layer at start-up.
void SetScreenPresenter(AppContext* ctx, void (*present)(AppContext* ctx), void (*setTitle)(AppContext* ctx, const char* text));
// Moves the marks into out (at most kMaxMarks) and clears them; returns how many there were.
int TakeMarks(AppContext* ctx, MarkedRect* out);
