// The modal message box ("Ok", or "&Yes" and "&No") and the about box.
//
// Routing (input dispatch): while MessageBoxIsOpen, keys go to MessageBoxKey and pointer-downs to
// MessageBoxPress, and nothing else reaches the page. The box waits in a nested loop that runs the
// installed modal pump (SetModalPump) until it is closed or the program quits.
#pragma once
#include "forms/menu_state.h"

// Installs the pump step a modal box runs while it waits (see MenuBoxState::modalPump).
void SetModalPump(AppContext* ctx, int (*pump)(AppContext* ctx));

// Shows a box with a title, text lines separated by line feeds and an "Ok" button (yesNo 0) or
// "&Yes" and "&No" buttons, and waits until it is closed. Fonts: 0 for the current font; textFont
// for the lines, titleFont for the title and the margins, buttonFont for the buttons. Returns 1
// when the box was shown, 0 when a box is already open or text or title is missing. The answer of
// a Yes/No box is MessageBoxAnswer afterwards.
int ShowMessageBox(AppContext* ctx, const char* text, const char* title, int yesNo = 0, int textFont = 0,
                   int titleFont = 0, int buttonFont = 0);
// Closes the open box (the waiting loop then returns).
void CloseMessageBox(AppContext* ctx);
int MessageBoxIsOpen(AppContext* ctx);
// 1 Yes, 0 No: the answer of the last Yes/No box.
int MessageBoxAnswer(AppContext* ctx);

// A key while a box is open: Space, Enter (13), Escape (15), 'y' and 'n' in either case. In a
// Yes/No box Escape and 'n' answer No, the others Yes; a plain box ignores 'y' and 'n'. Returns 1
// when the box closed, 0 when the key was not taken.
int MessageBoxKey(AppContext* ctx, int key);
// A pointer-down while a box is open: on a Yes or No button it answers and closes a Yes/No box;
// anywhere closes a plain box. Returns 1 when the box closed, 0 otherwise.
int MessageBoxPress(AppContext* ctx, int x, int y);

// The about box: the product line as title over the two about lines.
int ShowAboutBox(AppContext* ctx);
