// The modal message box ("Ok", or "&Yes" and "&No") and the about box.
//
// While a box is open the input dispatch answers and closes it (Space, Enter, Escape, 'y', 'n',
// presses on its buttons) and nothing else reaches the page. The box waits in a nested loop that
// runs the installed modal pump (SetModalPump) until it is closed or the program quits.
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

// The about box: the product line as title over the two about lines.
int ShowAboutBox(AppContext* ctx);
