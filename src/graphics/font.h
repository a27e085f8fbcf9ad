// Font slots: the three built-in cell-table fonts, fonts loaded from font files, selection and
// metrics, glyph advances, and the symbol bitmaps of the codes 0..31 (built-in and icon strips).
#pragma once
#include <cstddef>
#include <cstdint>

struct AppContext;

// Text flags, combinable.
enum TextFlags {
    kTextInverse = 0x01,
    kTextUnderline = 0x02,
    kTextDottedUnderline = 0x04,
    kTextBold = 0x08,
    kTextRightAligned = 0x10,
    kTextRightToLeft = 0x20,
    kTextCentred = 0x40,
    kTextNoAlign = 0x80,  // cancels right alignment and centring
};

int InstallBuiltinFonts(AppContext* ctx);  // empties all 20 slots, then installs slots 3, 4, 5
// Loads a font file into a slot: the bundle file of that name first, then the host file. 1 or 0.
int LoadFont(AppContext* ctx, const char* fileName, int slot);
// Loads a font file image already in memory. 1 loaded; 0 not loaded or cut short (the glyphs read
// before the cut stay in the slot).
int LoadFontFromMemory(AppContext* ctx, const uint8_t* data, size_t size, int slot);
int FreeFont(AppContext* ctx, int slot);  // frees a loaded font; built-in slots stay
int FreeAllFonts(AppContext* ctx);
int SelectFont(AppContext* ctx, int slot);  // the previous slot; 0 (no change) when out of range
int FontHeightOf(AppContext* ctx, int slot);  // 14 for an empty slot
int GlyphWidth(AppContext* ctx, int code, int flags);
int GlyphWidthMasked(AppContext* ctx, int code, int flags, int password, int showSpaces);

// The symbol bitmap (width, height, reserved, pixels) drawn for code 0..31 in the current font:
// the custom one when present, else the built-in one.
const uint16_t* SymbolBitmap(AppContext* ctx, int code);
const uint16_t* BuiltinSymbol(int code);
// Installs a copy of a symbol bitmap image (width, height, reserved, pixels; size in bytes) as
// the custom symbol code of a font slot. 1 or 0 (bad slot, code or a short image).
int InstallCustomSymbol(AppContext* ctx, int slot, int code, const uint8_t* image, size_t size);
// Installs one icon strip file named "CIC<f><n>.bin" (f the font slot 0..9, n the symbol code);
// files shorter than 100 bytes, other names and the codes 0, 1 and 10..13 are skipped (result 0).
int InstallIconStrip(AppContext* ctx, const char* name, const uint8_t* data, size_t size);
int LoadIconStrips(AppContext* ctx);  // every "CIC*.bin" file of the bundle
int FreeSymbols(AppContext* ctx);
