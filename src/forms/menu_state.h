// State of the two small windows drawn over any page: the popup menu and the modal message box,
// with the ten interface texts they and other overlays show. Lives in FormsBlock::menus.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AppContext;

constexpr int kMenuMaxEntries = 50;
constexpr int kMenuMaxLevels = 16;
constexpr int kUiTextCount = 10;
constexpr int kUiTextCapacity = 128;

// Slots of the interface texts (scripts replace them through "*GL_" plus the slot number).
enum UiTextSlot : int {
    kUiTextOk = 0,
    kUiTextYes = 1,
    kUiTextNo = 2,
    kUiTextCancel = 3,
    kUiTextClear = 4,
    kUiTextReset = 5,
    kUiTextEsc = 6,
    kUiTextProduct = 7,
    kUiTextAbout1 = 8,
    kUiTextAbout2 = 9,
};

// One menu item in definition order. The text may begin with a symbol code below 32 (drawn as an
// icon); an '&' marks the accelerator letter.
struct MenuItem {
    std::string text;
    int32_t id = 0;      // never 0
    int32_t parent = 0;  // 0 for the top level
};

// One line of the open menu: the item it shows and its indentation level.
struct MenuEntry {
    int32_t item = 0;
    int32_t indent = 0;
    int32_t chain = 0;  // 1 for a parent chosen on the way down (not a child of the current level)
};

// Saved pixels under a box, put back when the box goes away.
struct SavedArea {
    std::vector<uint16_t> pixels;
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint32_t generation = 0;  // page generation when saved; a new page makes the copy stale
};

struct PopupMenuState {
    std::vector<MenuItem> items;
    int32_t font = 3;
    int32_t level = 0;    // submenu depth
    int32_t chain[kMenuMaxLevels + 1] = {};  // chain[l]: id of the item opened at level l (1..level)
    MenuEntry entries[kMenuMaxEntries] = {};
    int32_t entryCount = 0;
    int32_t menuSelection = 0;  // highlighted entry
    int32_t x = 0, y = 0;       // box top-left
    int32_t width = 0, height = 0;
    int32_t growUp = 0;  // entries are listed from the bottom
    int32_t requestX = -1, requestY = -1;  // remembered request, -1 where centred
    uint32_t requestGeneration = 0;
    int32_t chosenId = -1;  // id reported to scripts
    int32_t menuWaiting = 0;  // a script is suspended until a choice or a cancel
    uint32_t waitGeneration = 0;
    int32_t previousOverlay = 0;
    SavedArea under;
    // Delivers a highlight, choice or cancel to the page. Null: RaiseNotify with code 3.
    void (*notify)(AppContext* ctx) = nullptr;
};

// Layout of the last box drawn. Whether a box is open, its Yes/No flag, the answer and the button
// positions the pointer hits are tested against live in the input state (InteractionBlock).
struct MessageBoxState {
    int32_t yesNo = 0;  // the box drawn has "&Yes" and "&No"
    int32_t yesX = 0, buttonY = 0, noX = 0;
    int32_t yesWidth = 0, noWidth = 0, buttonHeight = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t depth = 0;  // boxes shown so far (for tests and diagnostics)
    SavedArea under;
    std::string lastTitle;  // the last box shown
    std::string lastText;
};

struct MenuBoxState {
    PopupMenuState menu;
    MessageBoxState box;
    char uiTexts[kUiTextCount][kUiTextCapacity] = {
        "Ok", "&Yes", "&No", "Cancel", "Clear", "Reset", "Esc", "Lumo Version 3.6",
        "Runtime for hand-held database applications", "Desktop edition for X11"};
    // Runs one step of the event pump for a modal box: waits for one event and delivers it.
    // Returns 0 when no further event can come. The X11 host installs its pump step; tests install
    // a scripted queue. Null: boxes are drawn and return at once (headless runs).
    int (*modalPump)(AppContext* ctx) = nullptr;
    int32_t modalWaits = 0;  // scripts waiting in a modal overlay loop (RunOverlayModal)
};

// Saves the pixels of the area (clipped by the copy) under a box about to be drawn.
void SaveArea(AppContext* ctx, SavedArea* area, int x, int y, int w, int h);
// Puts saved pixels back and brings the area to the window, unless the page was replaced since
// (the new page has been painted) or nothing is saved. Forgets the copy.
void RestoreArea(AppContext* ctx, SavedArea* area);
