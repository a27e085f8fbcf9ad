// Presentation of the pixel buffer: conversion of the marked rectangles into the window's format
// and their copies to the window. The window itself is reached through the calls the X11 layer
// installs in PresentationState; without a window (tests, headless use) presenting converts and
// counts but copies nothing. Drawing code marks what changed through graphics/screen_refresh.h.
#pragma once
#include "runtime/pixel_convert.h"
#include "runtime/runtime_block.h"

// Chooses the window format and the conversion buffer for the screen size: the window layer may
// lend a buffer (its shared-memory image) of ConversionBufferSize bytes, otherwise one is
// allocated. Depths 4 and 8 build the grey tables first. Installs the presenter of the screen
// marks. Returns 1, or 0 when the buffer cannot be allocated.
int SetUpPresentation(AppContext* ctx, WindowFormatKind format, void* lentBuffer = nullptr);
// Frees the conversion buffer and returns the presentation to its defaults.
void ReleasePresentation(AppContext* ctx);

// Converts and copies every marked rectangle (clipped to the view), then clears the marks.
// Returns the number of rectangles copied.
int PresentMarks(AppContext* ctx);
// PresentMarks with the caret bar drawn in before anything is sent: the start-up frame reaches the
// window whole, caret included, in one copy (the caret then counts as shown by the idle wait).
int PresentMarksWithCaret(AppContext* ctx);
// Copies the rectangle of the window-format image to the same place in the window (no conversion).
void Blit(AppContext* ctx, int x, int y, int w, int h);
void BlinkCaret(AppContext* ctx);
