// Defines a popup menu from the input and drives it: byte 0 is the field separator, byte 1 the
// width of the menu frame, bytes 2 and 3 the requested position (scaled; 255 centres), byte 4 bit 0
// grows upwards; the definition runs to the first NUL and every byte after it is a key, or, with
// the top bit set, a press at a point the next two bytes choose. A message box shows the rest of
// the input. Nothing may crash, hang or draw outside the buffer.
#include <cstdint>
#include <cstring>
#include <string>

#include "forms/message_box.h"
#include "forms/popup_menu.h"
#include "forms/styles.h"
#include "graphics/font.h"
#include "base/app_context.h"

static AppContext* FuzzContext()
{
    static AppContext* ctx = [] {
        AppContext* c = CreateAppContext();
        c->runtime.screenWidth = 320;
        c->runtime.screenHeight = 240;
        CreateFramebuffer(c);
        InstallBuiltinFonts(c);
        SelectFont(c, 3);
        return c;
    }();
    return ctx;
}

// Menu commands that load pages have nothing to load here: the menu is driven with script menus,
// whose ids are choices, and with the default menu's movement keys only.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AppContext* ctx = FuzzContext();
    if (size < 5) return 0;
    char separator = (char)data[0];
    SetStyleItem(ctx, 191, data[1], 0);
    int x = data[2] == 255 ? -1 : data[2] * 2, y = data[3] == 255 ? -1 : data[3];
    int up = data[4] & 1;
    const char* text = (const char*)data + 5;
    size_t length = size - 5;
    const char* nul = (const char*)std::memchr(text, 0, length);
    std::string definition(text, nul ? (size_t)(nul - text) : length);
    if (definition.empty()) definition = "1,0,x";  // the default menu's commands need a page
    SetMenu(ctx, definition.c_str(), data[1] % 20, 0, separator);
    OpenMenu(ctx, 0, x, y, up);
    if (nul) {
        const uint8_t* keys = (const uint8_t*)nul + 1;
        size_t count = size - (size_t)(keys - data);
        for (size_t i = 0; i < count && MenuIsOpen(ctx); i++) {
            if (keys[i] & 0x80 && i + 2 < count) {
                MenuPress(ctx, keys[i + 1] * 2 - 100, keys[i + 2] - 10);
                i += 2;
            } else {
                MenuKey(ctx, keys[i] & 0x7f);
            }
        }
    }
    CloseMenu(ctx);
    ShowMessageBox(ctx, definition.c_str(), "Fuzz", data[4] & 2);
    ShowMessageBox(ctx, definition.c_str(), "Fuzz", data[4] & 2);
    ResetStyles(ctx);
    return 0;
}
