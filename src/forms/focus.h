// Keyboard focus: the focusable test, traversal with the arrow and Tab keys and focusing by index;
// the page's scroll offsets that follow the focus.
#pragma once

struct AppContext;
struct Control;

// 0 not focusable, 1 a focus stop, 2 a LABEL (takes clicks, never a focus stop).
int IsFocusable(AppContext* ctx, const Control* c);
// Moves the focus to the next focus stop (previous with the flag); wraps from the last stop to
// the first, never from the first to the last. Returns 1 when it ran.
int FocusNext(AppContext* ctx, int previous);
// Focuses the n-th control of the page (from 0); 0 when the page has fewer controls.
int FocusByIndex(AppContext* ctx, int n);

// Keeps the page's scroll offsets within the page.
void ClampVerticalScroll(AppContext* ctx);
void ClampHorizontalScroll(AppContext* ctx);
// Scrolls the page so that the focused control is visible (along the bars shown); 1 when an
// offset changed.
int ScrollFocusedIntoView(AppContext* ctx);
