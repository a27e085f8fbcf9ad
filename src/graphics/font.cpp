// Font slots: installing the built-in fonts, reading font files into paged glyph tables, font
// selection and metrics, glyph advances, and custom symbols from icon strips.
#include "graphics/font.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/builtin_fonts.h"
#include "base/app_context.h"
#include "storage/bundle_store.h"

// Metrics reported for a slot that holds no font, and the slot whose glyphs then stand in;
// InstallBuiltinFonts puts the 14-row font there.
enum { kEmptySlotHeight = 14, kEmptySlotAdvance = 8, kFallbackSlot = 3 };

// 64 MiB. The bundle reader checks it before allocating, the host reader before appending each
// chunk.
enum { kLargestFontFile = 64 << 20 };

// Reads a whole bundle file; false when the bundle has no such file or it cannot be read whole.
static bool ReadWholeBundleFile(AppContext* ctx, const char* name, std::vector<uint8_t>* out)
{
    int handle = OpenBundleFile(ctx, name, kBundleOpenRead);
    if (handle < 0) return false;
    int32_t size = BundleFileSize(ctx, handle);
    bool ok = size >= 0 && size <= kLargestFontFile;
    if (ok) {
        out->resize((size_t)size);
        SeekBundleFile(ctx, handle, 0, 0);
        // An empty file counts as read without a read call; a short read fails the whole load, but
        // leaves out at its full size.
        ok = size == 0 || ReadBundleFile(ctx, handle, out->data(), size) == size;
    }
    CloseBundleFile(ctx, handle);
    return ok;
}

static bool SlotInRange(int slot) { return slot >= 0 && slot < kFontSlotCount; }

// Judged by the pointers, not by the kind, so a loaded font with no glyphs still counts as
// present.
static bool SlotEmpty(const FontSlot& f) { return !f.cells && !f.pages; }

// Frees the pages and glyphs of a kind 3 slot and empties it.
static void ReleaseGlyphPages(FontSlot& f)
{
    // Cell tables are the built-in static arrays and must not reach free; this test makes a
    // release of slots 3 to 5 a no-op while they hold them.
    if (f.kind != kFontGlyphPages) return;
    if (f.pages) {
        for (int p = 0; p < 256; p++) {
            FontGlyph** page = f.pages[p];
            if (!page) continue;
            // The bitmap lies in the same block as its glyph, so one free releases both; codes
            // without a glyph are null, which free ignores.
            for (int i = 0; i < 256; i++) std::free(page[i]);
            std::free(page);
        }
        std::free(f.pages);
    }
    f = FontSlot();
}

static void ReleaseSymbols(GraphicsBlock& g)
{
    for (auto& slot : g.customSymbols)
        for (uint16_t*& symbol : slot) {
            // Setting the entry to null lets a release be repeated and makes SymbolBitmap fall
            // back to the built-in symbol.
            std::free(symbol);
            symbol = nullptr;
        }
}

GraphicsBlock::~GraphicsBlock()
{
    for (FontSlot& f : fontTable) ReleaseGlyphPages(f);
    ReleaseSymbols(*this);
}

int FreeFont(AppContext* ctx, int slot)
{
    if (!SlotInRange(slot)) return 0;
    ReleaseGlyphPages(ctx->graphics.fontTable[slot]);
    return 1;
}

int FreeAllFonts(AppContext* ctx)
{
    for (FontSlot& f : ctx->graphics.fontTable) ReleaseGlyphPages(f);
    return 1;
}

// Sets the metrics of the context from a slot, falling back to slot 3 when it is empty.
static void ApplyFont(AppContext* ctx, int slot)
{
    GraphicsBlock& g = ctx->graphics;
    // The slot is set before GlyphWidth is called, because that reads currentFont. The height
    // comes from the requested slot: selecting empty slot 7 gives height 14 and then currentFont
    // 3, so the widths are those of slot 3.
    g.currentFont = slot;
    g.fontHeight = FontHeightOf(ctx, slot);
    if (SlotEmpty(g.fontTable[slot])) g.currentFont = kFallbackSlot;
    g.digitWidth = GlyphWidth(ctx, '9', 0);
    g.zeroWidth = GlyphWidth(ctx, '0', 0);
}

int InstallBuiltinFonts(AppContext* ctx)
{
    GraphicsBlock& g = ctx->graphics;
    // Must come before the reset below, which would otherwise overwrite the page pointers and leak
    // the loaded glyphs. The reset is still needed for cell-table slots, which the release leaves
    // alone.
    FreeAllFonts(ctx);
    for (FontSlot& f : g.fontTable) f = FontSlot();
    g.fontTable[3] = FontSlot{8, 14, kFontCellTable, kBuiltinFont14, nullptr};
    g.fontTable[4] = FontSlot{8, 12, kFontCellTable, kBuiltinFont12, nullptr};
    g.fontTable[5] = FontSlot{6, 10, kFontCellTable, kBuiltinFont10, nullptr};
    // Metrics must be valid from here on, even before anyone selects a font.
    ApplyFont(ctx, SlotInRange(g.currentFont) ? g.currentFont : (int)kFallbackSlot);
    return 1;
}

int FontHeightOf(AppContext* ctx, int slot)
{
    if (!SlotInRange(slot)) return kEmptySlotHeight;
    const FontSlot& f = ctx->graphics.fontTable[slot];
    return SlotEmpty(f) ? (int)kEmptySlotHeight : f.height;
}

int SelectFont(AppContext* ctx, int slot)
{
    GraphicsBlock& g = ctx->graphics;
    if (!SlotInRange(slot)) return 0;
    // Reselecting the current slot skips the metrics; otherwise the result is the slot to pass
    // back to restore the old font.
    if (slot == g.currentFont) return slot;
    int previous = g.currentFont;
    ApplyFont(ctx, slot);
    return previous;
}

// Reads little-endian fields from a font file image without ever passing its end.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    // Compares with the bytes left instead of adding n to pos, so a huge n cannot wrap round. It
    // relies on pos never exceeding size, which holds when reading starts inside the data.
    bool Take(size_t n) { return n <= size - pos ? (pos += n, true) : false; }
    bool U8(uint8_t* v)
    {
        if (!Take(1)) return false;
        *v = data[pos - 1];
        return true;
    }
    bool U32(uint32_t* v)
    {
        if (!Take(4)) return false;
        // The value is built byte by byte, so neither the alignment of the data nor the byte order
        // of the host matters.
        const uint8_t* p = data + pos - 4;
        *v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
        return true;
    }
};

// Stores one glyph in a kind 3 slot, replacing an earlier glyph of the same code.
static bool StoreGlyph(FontSlot& f, uint32_t code, FontGlyph* glyph)
{
    // The high byte of the code picks the page and the low byte the entry: 0x0416 goes to page 4,
    // entry 0x16. The code must be below 65536. A page is allocated zeroed at its first glyph.
    FontGlyph**& page = f.pages[code >> 8];
    if (!page) page = (FontGlyph**)std::calloc(256, sizeof(FontGlyph*));
    // On failure the glyph still belongs to the caller, which has to free it.
    if (!page) return false;
    std::free(page[code & 0xFF]);
    page[code & 0xFF] = glyph;
    return true;
}

int LoadFontFromMemory(AppContext* ctx, const uint8_t* data, size_t size, int slot)
{
    if (!SlotInRange(slot) || !data || size < 4) return 0;
    if (std::memcmp(data, "LFNN", 4) == 0) {
        // A platform font named by comma-separated fields: none exist here; the slot stays.
        int commas = 0;
        for (size_t i = 4; i < size && i < 4 + 250 && data[i]; i++) commas += data[i] == ',';
        return commas >= 2 ? 1 : 0;
    }
    // Up to here the slot is untouched, so data with a wrong tag does not cost the font already
    // loaded.
    if (std::memcmp(data, "LFNT", 4) != 0) return 0;

    GraphicsBlock& g = ctx->graphics;
    FreeFont(ctx, slot);
    FontSlot& f = g.fontTable[slot];
    // FreeFont leaves a built-in cell table in place; this clears it, so that the slot does not
    // keep both cells and pages.
    f = FontSlot();
    f.kind = kFontGlyphPages;
    f.pages = (FontGlyph***)std::calloc(256, sizeof(FontGlyph**));
    if (!f.pages) {
        f = FontSlot();
        return 0;
    }
    ByteReader in{data, size, 4};
    uint32_t count = 0;
    // After the 4-byte tag come the count (4 bytes), width and height (1 each), so glyph records
    // start at offset 10. Each has 7 bytes of fields followed by its bitmap rows.
    if (!in.U32(&count) || !in.U8(&f.nominalWidth) || !in.U8(&f.height)) return 0;
    int rows = f.height;
    for (uint32_t n = 0; n < count; n++) {
        uint32_t code = 0;
        uint8_t bearing = 0, width = 0, extra = 0;
        if (!in.U32(&code) || !in.U8(&bearing) || !in.U8(&width) || !in.U8(&extra)) return 0;
        // Rows are padded to 32-bit words: width 8 gives 39 / 32 = 1 word, width 33 gives 64 / 32
        // = 2, and width 0 gives none.
        size_t wordsPerRow = (width + 31u) / 32u;
        size_t start = in.pos;
        // The bitmap is consumed before the code is checked, so that a skipped record still leaves
        // the reader at the next one. A count larger than the file holds ends here or at the
        // fields above.
        if (!in.Take(wordsPerRow * rows * 4)) return 0;
        if (code >= 65536) continue;  // codes are 16 bits; such a record is skipped
        // Glyph and rows share one allocation, with bitmap pointing just behind the structure; a
        // single free is enough.
        FontGlyph* glyph = (FontGlyph*)std::malloc(sizeof(FontGlyph) + (size_t)rows * sizeof(uint32_t));
        if (!glyph) return 0;
        // Both adjustments are signed bytes: 0xFF means -1, which pulls the glyph or the next one
        // to the left.
        glyph->leftBearing = (int8_t)bearing;
        glyph->extraAdvance = (int8_t)extra;
        glyph->bitmapWidth = width;
        glyph->bitmap = (uint32_t*)(glyph + 1);
        // One word per row is kept: a bitmap wider than 32 pixels keeps its first 32 columns.
        for (int r = 0; r < rows; r++) {
            const uint8_t* p = data + start + (size_t)r * wordsPerRow * 4;
            glyph->bitmap[r] = wordsPerRow == 0 ? 0
                                                : (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                                                      (uint32_t)p[3] << 24;
        }
        if (!StoreGlyph(f, code, glyph)) {
            std::free(glyph);
            return 0;
        }
    }
    // The context caches height and digit widths, and SelectFont would not refresh them for a slot
    // that is already current.
    if (slot == g.currentFont) ApplyFont(ctx, slot);
    return 1;
}

// Reads a whole host file; false when it cannot be read or is unreasonably large for a font.
static bool ReadHostFile(const char* path, std::vector<uint8_t>* out)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    uint8_t chunk[8192];
    size_t n;
    bool ok = true;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (out->size() + n > (size_t)kLargestFontFile) {
            ok = false;
            break;
        }
        out->insert(out->end(), chunk, chunk + n);
    }
    std::fclose(file);
    return ok;
}

int LoadFont(AppContext* ctx, const char* fileName, int slot)
{
    if (!fileName || !SlotInRange(slot)) return 0;
    std::vector<uint8_t> data;
    // A bundle file that exists but does not load as a font also falls through to the host file.
    if (ReadWholeBundleFile(ctx, fileName, &data) && LoadFontFromMemory(ctx, data.data(), data.size(), slot) == 1)
        return 1;
    // ReadHostFile appends, so bytes left by the bundle attempt would end up in front of the host
    // file.
    data.clear();
    if (!ReadHostFile(fileName, &data)) return 0;
    return LoadFontFromMemory(ctx, data.data(), data.size(), slot);
}

int GlyphWidth(AppContext* ctx, int code, int flags)
{
    const GraphicsBlock& g = ctx->graphics;
    int bold = (flags & kTextBold) ? 1 : 0;
    // Sixteen bits keep code >> 8 within the 256 pages and turn a negative code into a valid
    // index.
    code &= 0xFFFF;
    if (code < 32) {
        // Code 11 is as wide as '0'; 0, 1, 10, 12 and 13 are as wide as '9'. The remaining control
        // codes take the first word of their symbol, its width.
        if (code == 11) return g.zeroWidth + bold;
        if (code <= 1 || (code >= 10 && code <= 13)) return g.digitWidth + bold;
        const uint16_t* symbol = SymbolBitmap(ctx, code);
        return (symbol ? symbol[0] : 0) + bold;
    }
    const FontSlot& f = g.fontTable[SlotInRange(g.currentFont) ? g.currentFont : (int)kFallbackSlot];
    // A cell table is indexed by codes up to 255; higher codes get the width of the space.
    if (f.kind == kFontCellTable && f.cells) return f.cells[code > 255 ? 32 : code].width + bold;
    if (f.kind == kFontGlyphPages && f.pages) {
        FontGlyph** page = f.pages[code >> 8];
        const FontGlyph* glyph = page ? page[code & 0xFF] : nullptr;
        if (glyph) {
            // The signed parts can add up to less than zero, for example -4 + 1 + 2 = -1, which
            // counts as 0 so that text never moves backwards.
            int advance = glyph->leftBearing + glyph->extraAdvance + glyph->bitmapWidth;
            return (advance > 0 ? advance : 0) + bold;
        }
    }
    return kEmptySlotAdvance + bold;
}

int GlyphWidthMasked(AppContext* ctx, int code, int flags, int password, int showSpaces)
{
    // The password test comes first: a space becomes '*' and is then no longer seen by showSpaces,
    // so the mask does not reveal where spaces are.
    if (password && code >= 32) code = '*';
    if (showSpaces && code == ' ') code = 11;
    return GlyphWidth(ctx, code, flags);
}

const uint16_t* SymbolBitmap(AppContext* ctx, int code)
{
    if (code < 0 || code >= 32) return nullptr;
    const GraphicsBlock& g = ctx->graphics;
    // Custom symbols are kept per font slot, so the same code can look different after SelectFont.
    int slot = SlotInRange(g.currentFont) ? g.currentFont : (int)kFallbackSlot;
    const uint16_t* custom = g.customSymbols[slot][code];
    return custom ? custom : BuiltinSymbol(code);
}

int InstallCustomSymbol(AppContext* ctx, int slot, int code, const uint8_t* image, size_t size)
{
    if (!SlotInRange(slot) || code < 2 || code >= 32 || (code >= 10 && code <= 13) || !image || size < 6)
        return 0;
    // The image is little-endian words: three of header, then w * h pixels. An 8 by 10 symbol
    // needs 3 + 80 = 83 words, 166 bytes; bytes beyond that are ignored.
    size_t w = image[0] | image[1] << 8, h = image[2] | image[3] << 8;
    size_t words = 3 + w * h;
    if (size < words * 2) return 0;
    uint16_t* copy = (uint16_t*)std::malloc(words * sizeof(uint16_t));
    if (!copy) return 0;
    for (size_t i = 0; i < words; i++) copy[i] = (uint16_t)(image[2 * i] | image[2 * i + 1] << 8);
    uint16_t*& target = ctx->graphics.customSymbols[slot][code];
    // The old symbol is freed only once the new copy is complete, so a failed install keeps it.
    std::free(target);
    target = copy;
    return 1;
}

int FreeSymbols(AppContext* ctx)
{
    ReleaseSymbols(ctx->graphics);
    return 1;
}

int InstallIconStrip(AppContext* ctx, const char* name, const uint8_t* data, size_t size)
{
    // "CIC" + font digit + symbol number up to the dot, exactly 10 characters ("CIC015.bin").
    if (!name || std::strlen(name) != 10 || size < 100) return 0;
    if (name[3] < '0' || name[3] > '9') return 0;
    // For "CIC015.bin" the slot is 0 and the code runs 0, 1, 15. At most six digits fit the
    // length, so code cannot overflow; its range is checked by InstallCustomSymbol.
    int slot = name[3] - '0', code = 0, digits = 0;
    for (const char* p = name + 4; *p && *p != '.'; p++, digits++) {
        if (*p < '0' || *p > '9') return 0;
        code = code * 10 + (*p - '0');
    }
    if (digits == 0) return 0;
    return InstallCustomSymbol(ctx, slot, code, data, size);
}

int LoadIconStrips(AppContext* ctx)
{
    // The names are gathered before any strip is opened, so the search is finished when the
    // reading starts.
    std::vector<std::string> names;
    char name[kBundleMaxNameLength + 1];
    for (int found = FindFirstBundleFile(ctx, "CIC*.bin", name, sizeof name); found;
         found = FindNextBundleFile(ctx, name, sizeof name))
        names.push_back(name);
    std::vector<uint8_t> data;
    for (const std::string& file : names) {
        data.clear();
        // A strip that cannot be read or installed is passed over; the others still load and the
        // result stays 1.
        if (ReadWholeBundleFile(ctx, file.c_str(), &data)) InstallIconStrip(ctx, file.c_str(), data.data(), data.size());
    }
    return 1;
}
