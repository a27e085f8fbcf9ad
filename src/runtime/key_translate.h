// Translation of window-system key symbols into the system's key codes, the modifier bits and the
// double-press rule. Pure functions: the X layer supplies the keysym look-up.
#pragma once
#include <cstdint>

// Looks up the keysym of the pressed key at a keymap index (0 plain, 1 shifted).
using KeysymLookup = unsigned long (*)(void* data, int index);

// The keysym used for a key press. With Shift, upper-case letters and printable Latin-1 characters
// (and the back-tab key) come from the shifted column; every other key is looked up unshifted.
unsigned long TranslateKeysym(bool shiftHeld, KeysymLookup lookup, void* data);

enum KeyAction {
    KEY_DELIVER,   // deliver code to the input dispatch
    KEY_SHUTDOWN,  // F12: the orderly shutdown
    KEY_IGNORE,    // modifier or lock key: nothing is delivered
};

// Maps a keysym to a key code; modifier keys set their bit in *modifierBits.
KeyAction MapKeysym(unsigned long keysym, unsigned int keycode, bool shiftHeld, int* modifierBits, int* code);
// Releasing any Shift, Control or Alt key clears all three modifier bits.
void NoteKeyRelease(unsigned long keysym, int* modifierBits);
// A button-1 press within 300 ms of the previous accepted press is a double press.
inline bool IsDoublePress(uint32_t eventTime, uint32_t lastPressTime) { return (uint32_t)(eventTime - lastPressTime) <= 299; }

enum ModifierBit { MOD_SHIFT = 1, MOD_CONTROL = 2, MOD_ALT = 4 };
