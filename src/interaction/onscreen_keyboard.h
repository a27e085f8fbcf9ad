// The on-screen keyboard: a picture of a keyboard along the bottom of the window whose keys send
// key codes through the normal key dispatch. A layout is two bundle files with one stem: the
// picture (stem + ".bin", an image file) and the key rectangles (stem + ".xml").
//
// Layout text: plain text scanned for attribute keys. "keycount=" and a quoted decimal count
// (1..1024); then for each key "x=", "y=", "w=", "h=" with quoted decimals (relative to the
// picture's corner) and, up to the next ">", any "c=" items (the character after the quote is
// the code), "a=" items (a quoted decimal code) and one "i=" item (a quoted layout name to switch
// to). A key sends its "c=" codes first, then its "a=" codes.
//
// While shown, the form area (runtime.screenHeight) is the window less the picture's height.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AppContext;
struct Control;

constexpr int kKeyboardMaxKeys = 1024;
constexpr int kKeyboardMaxCodes = 255;        // codes of one key
constexpr int kKeyboardMaxNameLength = 48;    // layout names
constexpr int kKeyboardPressFill = 189;       // style items of a pressed key
constexpr int kKeyboardPressBorder = 190;

struct KeyboardKey {
    int32_t x = 0, y = 0, w = 0, h = 0;
    std::vector<int32_t> codes;
    std::string layout;  // layout to switch to; empty: none
};

// A parsed layout and its decoded picture.
struct KeyboardLayout {
    std::string name;
    std::vector<KeyboardKey> keys;
    int32_t pictureW = 0, pictureH = 0;
    std::vector<uint16_t> picture;  // pictureW x pictureH RGB565
};

struct OnScreenKeyboardState {
    int32_t loaded = 0;
    KeyboardLayout layout;
    int32_t autoShow = 0;      // 1: show the keyboard when a text field gets the focus
    int32_t pressedKey = -1;
    Control* target = nullptr;  // text field last served; valid while the page generation holds
    uint32_t targetGeneration = 0;
    uint32_t mainTriedGeneration = 0;  // page on which loading "KB_MAIN" was last tried
    int32_t mainTried = 0;
};

// Parses a layout text. Keys before the first incomplete one are kept. Returns 1 when the count
// was found and within bounds and at least one key was read, else 0.
int ParseKeyboardLayout(const char* text, size_t length, KeyboardLayout* out);

// Loads a layout when none is loaded: 1, or 0 (one is loaded already, a file is missing, the
// picture is taller than the window, or the text holds no keys).
int KeyboardLoad(AppContext* ctx, const char* name, int autoShow);
void KeyboardFree(AppContext* ctx);
// Replaces the loaded layout with the named one; the old one stays when the new one cannot be
// loaded. Keeps the keyboard shown when it was. Returns 1 or 0.
int KeyboardSwitch(AppContext* ctx, const char* name, int autoShow);
int KeyboardShow(AppContext* ctx);  // 1 when it changed something
int KeyboardHide(AppContext* ctx);
int KeyboardPress(AppContext* ctx, int x, int y);
int KeyboardRelease(AppContext* ctx, int x, int y);
// A text field got the focus (or a lookup list opened): shows the keyboard when loaded with
// auto-show and hidden.
void KeyboardAutoShow(AppContext* ctx);
// Window coordinates of the picture.
int KeyboardPictureX(AppContext* ctx);
int KeyboardPictureY(AppContext* ctx);

// Connects the keyboard to the dispatch and the page painter.
void InstallOnScreenKeyboard(AppContext* ctx);
