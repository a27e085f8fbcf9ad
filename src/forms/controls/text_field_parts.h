// Parts the text-field classes share: completion, the value as text, the one-line key handler,
// select-all on a double press and the painted box of a field. The classes are in
// text_fields.cpp (TEXT, PASSWORD, READONLY, MULTILINE, HIDDEN, SIGNATURE, GRID, POPUP) and in
// date_field.cpp, lookup_field.cpp and calc_field.cpp.
#pragma once
#include <cstdint>

#include "forms/control_class.h"

struct AppContext;
struct Control;

// Completion: the text length from the value, the caret at the start.
void FinishField(AppContext* ctx, Control* c);
const char* FieldValue(AppContext* ctx, Control* c);
void SetFieldValue(AppContext* ctx, Control* c, const char* text);
// A one-line field; an Enter sent by a press does nothing but raise the click.
int FieldKey(AppContext* ctx, Control* c, int key, int synthetic, int* event);
int FieldDoublePress(AppContext* ctx, Control* c, int x, int y);
// The field's box (the text area of a MULTILINE) and the text colour; returns the text flags:
// the Style plus right alignment for Validate bit 4 (Validate below 17), unless a right-aligned
// text is wider than the field.
int PaintFieldBox(AppContext* ctx, Control* c, int x, int y, int focused, int boxW, int boxH, int focusedColour);

// Flags of the fields that open a picker on Enter.
constexpr uint32_t kPickerFieldFlags =
    kClassTextFamily | kClassFormField | kClassFontHeight | kClassTakesKeys | kClassArrowsLeave | kClassOpensPicker;
