// Small parts the pickers (calendar, calculator, lookup list) share.
#pragma once
#include <cstdint>

#include "base/app_context.h"
#include "graphics/font.h"

// Selects a font for the lifetime of the scope: the pickers draw and measure in the font they
// were opened with, whatever the page selected since.
struct PickerFont {
    AppContext* ctx;
    int previous;
    PickerFont(AppContext* c, int font) : ctx(c), previous(c->graphics.currentFont) { SelectFont(c, font); }
    ~PickerFont() { SelectFont(ctx, previous); }
    PickerFont(const PickerFont&) = delete;
    PickerFont& operator=(const PickerFont&) = delete;
};

// The field a picker was opened for, while the page it belongs to is still the one on screen
// (a script run from the picker may have loaded another page); null otherwise.
inline Control* PickerOwner(AppContext* ctx, Control* owner, uint32_t generation)
{
    return owner && generation == ctx->page.pageGeneration ? owner : nullptr;
}
