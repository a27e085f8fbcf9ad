// InteractionBlock: input routing state: overlay mode, key and pointer state, the page scroll
// bars, the message-box answer and the handlers of the overlays other components supply.
#pragma once
#include <cstdint>

#include "forms/dispatch_results.h"
#include "forms/overlay_class.h"
#include "interaction/journal.h"
#include "interaction/onscreen_keyboard.h"

struct AppContext;
struct Control;

// What other components plug into the dispatch. Every hook is optional; without it the dispatch
// does what a headless program would: nothing opens, nothing is recorded.
struct InteractionHooks {
    // Popup menu: opens it (F1, the corner square). Returns 1 when it opened.
    int (*openMenu)(AppContext* ctx) = nullptr;
    // On-screen keyboard: press and release below the form area, and showing or hiding it.
    int (*keyboardPress)(AppContext* ctx, int x, int y) = nullptr;
    int (*keyboardRelease)(AppContext* ctx, int x, int y) = nullptr;
    void (*toggleKeyboard)(AppContext* ctx) = nullptr;
    // Event journal: appends a record of an event while recording; the F11 and key-12 actions.
    void (*journalRecord)(AppContext* ctx, int kind, int a, int b) = nullptr;
    void (*journalKey)(AppContext* ctx, int key, int shift) = nullptr;
    // Synchronisation with the server (F7).
    void (*synchronise)(AppContext* ctx) = nullptr;
    // Object-bridge (LDO) controls of the page: keys (never synthetic ones) and presses.
    int (*bridgeKey)(AppContext* ctx, Control* c, int key) = nullptr;
    int (*bridgePress)(AppContext* ctx, Control* c, int x, int y) = nullptr;
};

struct InteractionBlock {
    int32_t overlayMode = 0;  // OverlayModeValue

    // Key and pointer state of the last events.
    int32_t lastKey = 0, lastKeyArgument = 0;
    int32_t modifiers = 0;  // 1 Shift, 2 Control, 4 Alt; written by the event pump before dispatching
    int32_t pointerX = 0, pointerY = 0;  // last pointer event of any kind
    int32_t pressX = 0, pressY = 0;      // last pointer-down, handed to drag handlers
    int32_t keyConsumed = 0, pointerConsumed = 0;  // set by a form handler to stop default processing

    // Message box (shown by the message-box component, answered here).
    int32_t messageBoxOpen = 0;
    int32_t yesNo = 0, answer = 0;
    int32_t yesButtonX = 0, buttonRowY = 0, noButtonX = 0;

    int32_t menuEnabled = 0;
    int32_t keyboardVisible = 0;
    OnScreenKeyboardState keyboard;  // the loaded layout (interaction/onscreen_keyboard.h)
    int32_t journalState = 0;  // 0 idle, 1 recording, 2 playing
    JournalState journal;      // recorded events (interaction/journal.h)

    // Page scroll bars.
    int32_t scrollBars = 0;  // bit 0 vertical bar shown, bit 1 horizontal bar shown
    int32_t vThumbTop = 0, vThumbLength = 0;
    int32_t hThumbLeft = 0, hThumbLength = 0;
    int32_t vDragAnchor = -1, hDragAnchor = -1;
    int32_t scrollDragState = 0;  // 1 vertical column, 2 horizontal row, +4 a drag or step taken
    int32_t barPressX = 0, barPressY = 0;

    // The open LIST drop-down: the selection before it opened, restored by Escape; the thumb
    // start at a press on its scroll bar (-1: no drag).
    int32_t dropDownSavedSelection = 0;
    int32_t dropDownThumbAnchor = -1;
    int32_t dropDownThumbTop = 0, dropDownThumbLength = 0;  // its scroll bar's thumb as last painted

    InteractionHooks hooks;
};
