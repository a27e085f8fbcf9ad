// Text fields: the editing of single-line and multi-line fields over their 16-bit edit buffers
// (caret, selection, scrolling, wrapping) and placing the caret from the pointer. The family's
// classes and painter are in forms/controls/text_fields.cpp.
#pragma once
#include <cstdint>

struct AppContext;
struct Control;

// Key of a TEXT, PASSWORD or READONLY field. Results as for the control key handler: 1 the caller
// repaints, 0 the field repainted itself (or a field without buffer ignored the key).
int SingleLineKey(AppContext* ctx, Control* c, int key);
// Key of a MULTILINE field; always 0 (the field repaints itself).
int MultiLineKey(AppContext* ctx, Control* c, int key);

// Recomputes the line starts of a MULTILINE field from its buffer.
void WrapLines(AppContext* ctx, Control* c);
// Text area of a MULTILINE field (without its own bars).
void MultilineTextArea(AppContext* ctx, const Control* c, int* width, int* height);

// Caret from the pointer at screen x (single-line; Shift extends the selection) or at x, y
// (multi-line).
void PlaceCaretFromPointer(AppContext* ctx, Control* c, int x, int y);
// A drag extends the selection to the point.
int DragSelection(AppContext* ctx, Control* c, int x, int y);
// Selects the whole text (double press).
void SelectAllText(AppContext* ctx, Control* c);
// Script caret: plain TEXT only; -1 for an index outside 0..textLength, else the old position.
int SetCaretIndex(AppContext* ctx, Control* c, int index);
// Copies the selected codes of a single-line field (not PASSWORD) as bytes, at most size - 1.
int SelectedText(AppContext* ctx, Control* c, char* buffer, int size);

// Style bit of a right-aligned field whose text is wider than the field (it then scrolls as a
// left-aligned one).
constexpr int kStyleWideText = 0x80;
// End (exclusive) of a MULTILINE field's line, not counting its line feed.
int MultilineLineEnd(const Control* c, int line);
// Codes [from, to) as UTF-8 into text (at most capacity bytes with the NUL).
void CodesToText(const uint16_t* codes, int from, int to, char* text, int capacity);
// Empties the TEXT, PASSWORD, DATE and MULTILINE fields of the page (CANCEL).
void ClearTextFields(AppContext* ctx);

// 1 when the control's handler text names a change or click clause.
int HasChangeOrClickHandler(const Control* c);
