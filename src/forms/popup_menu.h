// The popup menu: the default command menu (Home, Back, Sync, About, Quit), menus defined by
// scripts with submenus, its layout and painting, and its keys and presses.
//
// InitMenus connects it to the input dispatch: while the overlay mode is 2, keys go to MenuKey and
// pointer-downs to MenuPress (no drags; pointer-ups follow the form path); F1 (while MenuEnabled)
// and the page's corner square open it with OpenPopupMenu.
#pragma once
#include "forms/menu_state.h"

// Start-up: installs the default menu, registers the menu painter, the menu's input handlers
// (overlay 2 keys and presses, F1 and the corner square) and the script hooks (showmenu, hidemenu,
// interpreter errors in the message box).
void InitMenus(AppContext* ctx);

// Installs the default menu (font 3, ids 1..5) and sets the menu-enabled flag.
void InstallDefaultMenu(AppContext* ctx);
// Defines the menu from triples "id<sep>parent<sep>text<sep>..." (the last text runs to the end;
// trailing line ends are dropped). An empty text installs the default menu. Clears the
// menu-enabled flag. Returns 1, or 0 when a triple has id 0 or fewer than three fields are left
// (the items read so far stay). Without keepLevel the menu returns to the top level.
int SetMenu(AppContext* ctx, const char* text, int font, int keepLevel, char separator);
// 1 while the default menu is installed (F1 and the function keys act).
int MenuEnabled(AppContext* ctx);

// Opens the menu (overlay mode 2) at the requested position: x or y -1 centres; growUp lists the
// entries from the bottom with the box's bottom edge at y. Returns 1, or 0 when the menu has no
// items.
int OpenMenu(AppContext* ctx, int keepLevel, int x, int y, int growUp);
// The menu as F1 and the corner square open it: top level, centred.
int OpenPopupMenu(AppContext* ctx);
// 1 while the menu is open.
int MenuIsOpen(AppContext* ctx);
// Paints the open menu and brings its area to the window (also the painter of overlay 2).
void PaintMenu(AppContext* ctx);
// Closes the menu without reporting: puts back the pixels under it and restores the overlay mode.
void CloseMenu(AppContext* ctx);

// A key while the menu is open. Returns 0 (menu still open), 1 (closed or a command ran),
// 7 (Quit: the caller runs the orderly shutdown).
int MenuKey(AppContext* ctx, int key);
// A pointer-down while the menu is open: inside the box chooses the entry under the point, outside
// cancels. Results as MenuKey.
int MenuPress(AppContext* ctx, int x, int y);

// The id reported last (-1 after hidemenu or before any report).
int MenuChosenId(AppContext* ctx);
// Sets the reported id (scripts' hidemenu sets -1, which closes the menu after the report).
void SetMenuChosenId(AppContext* ctx, int id);
