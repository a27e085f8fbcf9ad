// The system's key codes: what the event pump delivers for the special keys of the window and
// what controls, overlays and scripts compare keys against. Printable keys arrive as their
// character codes; codes 29 and 30 are the focus moves the dispatch makes of its own.
#pragma once

enum KeyCode : int {
    kKeyF1 = 1, kKeyF2 = 2, kKeyF3 = 3, kKeyF4 = 4, kKeyF5 = 5, kKeyF6 = 6, kKeyF7 = 7, kKeyF8 = 8,
    kKeyF9 = 9, kKeyF10 = 10, kKeyF11 = 11,
    kKeyJournalFile = 12,  // saves the journal (with Shift: loads it)
    kKeyEnter = 13,
    kKeyBackspace = 14,
    kKeyEscape = 15,
    kKeyPageUp = 16,
    kKeyPageDown = 17,
    kKeyHome = 18,
    kKeyEnd = 19,
    kKeyLeft = 20,
    kKeyRight = 21,
    kKeyDelete = 22,
    kKeyUp = 23,  // also Shift+Tab
    kKeyDown = 24,  // also Tab
    kKeyShiftUp = 25,
    kKeyShiftDown = 26,
    kKeyShiftLeft = 27,
    kKeyShiftRight = 28,
    kKeyPreviousControl = 29,
    kKeyNextControl = 30,
};
