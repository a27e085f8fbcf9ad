// The key code table: function and editing keys become small codes, characters pass through.
#include "runtime/key_translate.h"

// Turns a key press into a key code in two steps. TranslateKeysym picks a keysym from the plain or
// shifted column through the caller's look-up, and MapKeysym turns it into a code, a shutdown
// request or a modifier bit. NoteKeyRelease clears those bits again. The bits and the code belong
// to the caller; nothing is remembered here between calls.
static bool IsUpperLetter(unsigned long ks)
{
    return (ks >= 0x41 && ks <= 0x5A) || (ks >= 0xC0 && ks <= 0xD6) || (ks >= 0xD8 && ks <= 0xDE);
}

static bool IsPrintableLatin1(unsigned long ks) { return (ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF); }

static const unsigned long KEYSYM_ISO_LEFT_TAB = 0xFE20;

unsigned long TranslateKeysym(bool shiftHeld, KeysymLookup lookup, void* data)
{
    if (!shiftHeld) return lookup(data, 0);
    unsigned long shifted = lookup(data, 1);
    // Shifted symbols are kept so that "@", "!", "?" and the like can be typed on a desktop keyboard.
    if (IsUpperLetter(shifted) || IsPrintableLatin1(shifted) || shifted == KEYSYM_ISO_LEFT_TAB) return shifted;
    // Shift with an arrow key ends up here with the plain keysym; MapKeysym then applies shiftHeld
    // itself.
    return lookup(data, 0);
}

KeyAction MapKeysym(unsigned long ks, unsigned int keycode, bool shiftHeld, int* modifierBits, int* code)
{
    if (ks == 0) {
        *code = (int)keycode;
        return KEY_DELIVER;
    }
    // 0xFFBE gives 1 and 0xFFC8 gives 11; the next keysym, 0xFFC9, is the shutdown key.
    if (ks >= 0xFFBE && ks <= 0xFFC8) {
        *code = (int)(ks - 0xFFBE + 1);
        return KEY_DELIVER;
    }
    switch (ks) {
    case 0xFFC9: return KEY_SHUTDOWN;
    case 0xFF0D: *code = 13; return KEY_DELIVER;
    case 0xFF08: *code = 14; return KEY_DELIVER;
    case 0xFF1B: *code = 15; return KEY_DELIVER;
    case 0xFF55: *code = 16; return KEY_DELIVER;
    case 0xFF56: *code = 17; return KEY_DELIVER;
    case 0xFF50: *code = 18; return KEY_DELIVER;
    case 0xFF57: *code = 19; return KEY_DELIVER;
    case 0xFF51: *code = shiftHeld ? 27 : 20; return KEY_DELIVER;
    case 0xFF53: *code = shiftHeld ? 28 : 21; return KEY_DELIVER;
    case 0xFFFF: *code = 22; return KEY_DELIVER;
    case 0xFF52: *code = shiftHeld ? 25 : 23; return KEY_DELIVER;
    // Back-tab shares code 23 with unshifted 0xFF52, as Tab shares 24 with 0xFF54.
    case 0xFE20: *code = 23; return KEY_DELIVER;
    case 0xFF54: *code = shiftHeld ? 26 : 24; return KEY_DELIVER;
    case 0xFF09: *code = 24; return KEY_DELIVER;
    case 0xFFE1:
    case 0xFFE2: *modifierBits |= MOD_SHIFT; return KEY_IGNORE;
    case 0xFFE3:
    case 0xFFE4: *modifierBits |= MOD_CONTROL; return KEY_IGNORE;
    case 0xFFE9:
    case 0xFFEA: *modifierBits |= MOD_ALT; return KEY_IGNORE;
    default: break;
    }
    // This test must follow the switch, because 0xFFFF and the modifier keysyms also lie above
    // 0xFFE0.
    if (ks > 0xFFE0) return KEY_IGNORE;
    *code = (int)ks;
    return KEY_DELIVER;
}

void NoteKeyRelease(unsigned long ks, int* modifierBits)
{
    if ((ks >= 0xFFE1 && ks <= 0xFFE4) || ks == 0xFFE9 || ks == 0xFFEA) *modifierBits = 0;
}
