// Pieces the control class files share: the property-list macros, the extension-record helper
// and the painting helpers of paint_controls.cpp.
#pragma once
#include <cstddef>

#include "forms/control.h"
#include "base/key_codes.h"
#include "forms/control_class.h"
#include "forms/properties.h"

#define CTL_INT(n, f, m) {n, kKindInteger, m, kInControl, kStoreInt32, offsetof(Control, f), 0}
#define CTL_COL(n, f, m) {n, kKindColour, m, kInControl, kStoreInt32, offsetof(Control, f), 0}
#define CTL_ARR(n, f, cap, m) {n, kKindText, m, kInControl, kStoreTextArray, offsetof(Control, f), cap}
#define CTL_PTR(n, f, cap, m) {n, kKindText, m, kInControl, kStoreTextPointer, offsetof(Control, f), cap}
#define VALUE_TEXT(n, cap, m) {n, kKindText, m, kInControl, kStoreValue, 0, cap}
#define EXT_INT(n, T, f, m) {n, kKindInteger, m, kInExtension, kStoreInt32, offsetof(T, f), 0}
#define EXT_COL(n, T, f, m) {n, kKindColour, m, kInExtension, kStoreInt32, offsetof(T, f), 0}
#define EXT_REAL(n, T, f, m) {n, kKindReal, m, kInExtension, kStoreReal, offsetof(T, f), 0}
#define EXT_ARR(n, T, f, cap, m) {n, kKindText, m, kInExtension, kStoreTextArray, offsetof(T, f), cap}
#define EXT_PTR(n, T, f, cap, m) {n, kKindText, m, kInExtension, kStoreTextPointer, offsetof(T, f), cap}
#define SPECIAL(n, kind, m) {n, kind, (uint8_t)((m) | kMarkSpecial), kInControl, kStoreNone, 0, 0}
#define PROPERTIES_END {nullptr, 0, 0, 0, 0, 0, 0}

constexpr uint8_t kRO = kMarkReadOnly, kMO = kMarkMarkupOnly, kFU = kMarkFollowUp;

#define H_READONLY CTL_INT("H", H, kRO)
#define H_SETTABLE CTL_INT("H", H, 0)
#define HANDLER CTL_PTR("Handler", Handler, 0, 0)
#define LUT_FIELDS CTL_ARR("LutBind", LutBind, 50, 0), CTL_ARR("LutSrcField", LutSrcField, 50, 0)
#define SELECTION CTL_INT("StartSel", StartSel, 0), CTL_INT("EndSel", EndSel, 0)

// Key codes the control classes react to.

// Symbol glyphs of the controls.
constexpr int kGlyphSpinUp = 4, kGlyphSpinDown = 9, kGlyphSpinLeft = 29, kGlyphSpinRight = 30, kGlyphClose = 7,
              kGlyphDropDown = 14, kGlyphBox = 15, kGlyphBoxChecked = 16, kGlyphRadio = 17, kGlyphRadioOn = 18;

// A zero-filled extension record from page memory, hung on the control.
template <typename T>
T* NewExt(AppContext* ctx, Control* c)
{
    T* e = (T*)PageAlloc(ctx, sizeof(T));
    c->ext = e;
    return e;
}

// Painting helpers (paint_controls.cpp).
int SymbolWidth(AppContext* ctx, int code);
int SymbolHeight(AppContext* ctx, int code);
// A symbol standing on a text line of the current font: centred in the line's height.
void DrawLineGlyph(AppContext* ctx, int x, int y, int code);
// A glyph centred in a box unless it is 5 or more pixels larger, then from the box's edge.
void DrawGlyphInBox(AppContext* ctx, int bx, int by, int bw, int bh, int code);
// Text of a control from x, clipped at right (stop: a byte that ends the text, 0 none).
void DrawClipped(AppContext* ctx, int x, int y, const char* text, int flags, int right, int stop = 0);
// The box of a focusable control: SelBrdr/SelBG and the text colour SelFG when focused (the box
// one pixel lower then), Brdr/BG otherwise.
void DrawFocusBox(AppContext* ctx, Control* c, int x, int y, int focused);

// Caret rectangles shared by several classes.
void CaretOverControl(AppContext* ctx, Control* c, int x, int y);     // x, y, W, H
void CaretOverLine(AppContext* ctx, Control* c, int x, int y);        // x, y, W, one line
// Handlers shared by several classes.
int IgnoreKey(AppContext* ctx, Control* c, int key, int synthetic, int* event);
int UnrepaintedKey(AppContext* ctx, Control* c, int key, int synthetic, int* event);  // Enter: result 1; others: nothing
// Raises the click of a control pressed by key: 1 when a sub ran, 0 go on, -1 the program is
// ending or a script failed.
int RaiseClickOf(AppContext* ctx, Control* c);
