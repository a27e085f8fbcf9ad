// Pixel buffer primitives: pixels, lines, rectangles, fills, bevelled boxes, buttons, the busy
// sign, rectangle copies, image blits, the drawing colour and the caret rectangle.
// Every operation clips to the buffer and does nothing when there is no buffer.
#pragma once
#include <cstdint>

struct AppContext;

void ClearScreen(AppContext* ctx);
int SetPixel(AppContext* ctx, int x, int y, int colour);  // 1 drawn, 0 outside or no buffer
void PlotPixel(AppContext* ctx, int x, int y, int colour);
void PlotDot(AppContext* ctx, int x, int y, int size, int colour);  // size 1 or 2 (2x2 block)
int DrawVLine(AppContext* ctx, int x, int y1, int y2, int width, int colour);  // 0 nothing drawn
int DrawHLine(AppContext* ctx, int x1, int y, int x2, int width, int colour);  // 0 nothing drawn
int DrawLine(AppContext* ctx, int x1, int y1, int x2, int y2, int width, int colour);
int FillRect(AppContext* ctx, int x, int y, int w, int h, int colour);  // colour 3: dither
int DrawRect(AppContext* ctx, int x, int y, int w, int h, int borderWidth, int fill, int borderColour,
             int fillColour);
int DrawBox(AppContext* ctx, int x, int y, int w, int h, int borderColour, int fillColour);
int DrawBevelBox(AppContext* ctx, int x, int y, int w, int h, int face, int innerShadow, int outerShadow);
int DrawButton(AppContext* ctx, int x, int y, const char* caption, int* widthOut, int* heightOut, int face,
               int border, int focusedFace, int focused, int minWidth, int textFlags, int pressed,
               int highlight, int shadow);
// The same button at a width already measured (at least the caption's width plus two digits).
int DrawButtonAtWidth(AppContext* ctx, int x, int y, const char* caption, int width, int face, int border,
                      int focusedFace, int focused, int textFlags, int pressed, int highlight, int shadow);
int DrawBusyIndicator(AppContext* ctx);
int CopyScreenRect(AppContext* ctx, int x, int y, int w, int h, uint16_t* destination);
int BlitImage16(AppContext* ctx, int x, int y, int w, int h, int transparent, int transparentColour,
                const uint16_t* pixels, int scaledW, int scaledH);
int FillPixels16(uint16_t* destination, int count, int rows, int colour);
int FillPixels24(uint8_t* destination, int count, int rows, int colour);
int ReadPixelBits(AppContext* ctx, int x, int y);
int DrawPixelBits(AppContext* ctx, int x, int y, int bits);
int SetDrawColour(AppContext* ctx, int colour);  // returns the previous colour
int GetDrawColour(AppContext* ctx);
int GetCaretRect(AppContext* ctx, int* x, int* y, int* w, int* h);
int SetCaretRect(AppContext* ctx, int x, int y, int w, int h);
int ResetCaret(AppContext* ctx);
int SetFocusFrameMode(AppContext* ctx, int mode);
// Keeps the colours of ClearScreen and DrawBevelBox in step with the style (items 148, 65, 66).
void SetScreenColours(AppContext* ctx, int background, int bevelLight, int bevelDark);
