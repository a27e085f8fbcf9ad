// Font tool for application authors: converts a BDF bitmap font, or a TrueType/OpenType font at a
// chosen pixel size, into the runtime's font file format, so a bundle can carry its own fonts as
// "f0.fnt" .. "f19.fnt"; and describes an existing font file.
//
//   fonttool bdf <input.bdf> <output.fnt>
//   fonttool ttf <input.ttf> <pixel size> <output.fnt> [--range A-B[,C-D...]] [--native-hinting]
//   fonttool info <font.fnt>
//
// Font file (little-endian): "LFNT", glyph count (u32), nominal width (u8), height (u8), then per
// glyph: code (u32), left bearing (i8), bitmap width (u8), extra advance (i8) and, for a bitmap
// width above 0, ceil(width / 32) 32-bit words per row for every row of the font height, the most
// significant bit the leftmost pixel. The advance of a glyph is bearing + extra + width.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns BDF or TrueType/OpenType fonts into font files and reports on finished ones. Both
// converters fill a Font with Glyph entries, drawing each pixel through SetPixel, and hand it to
// WriteFont; Describe walks the bytes of a file directly. Every glyph bitmap spans the full font
// height, so a converter must know the height before it allocates one and must place rows relative
// to the baseline. FitsRecord has to accept a glyph before it is stored, because WriteFont narrows
// its numbers to single bytes.
struct Glyph {
    int leftBearing = 0;
    int width = 0;
    int advance = 0;
    std::vector<uint32_t> words;  // ceil(width / 32) per row, height rows
};

// The ordered map makes WriteFont emit glyphs in ascending code order, and a code that is stored
// twice keeps the later glyph.
struct Font {
    int nominalWidth = 0;
    int height = 0;
    std::map<uint32_t, Glyph> glyphs;  // by code, below 65536
};

// Returns 1 so that a caller can report and leave in one statement. The format must hold exactly
// one %s, which is why messages without a detail still end in %s and pass an empty string.
int Fail(const char* format, const char* detail)
{
    std::fprintf(stderr, "fonttool: ");
    std::fprintf(stderr, format, detail);
    std::fprintf(stderr, "\n");
    return 1;
}

// Shifting fixes the byte order whatever the host uses: 0x20AC is written as AC 20 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

bool WriteFont(const Font& font, const char* path)
{
    std::vector<uint8_t> out = {'L', 'F', 'N', 'T'};
    PutU32(out, (uint32_t)font.glyphs.size());
    out.push_back((uint8_t)font.nominalWidth);
    out.push_back((uint8_t)font.height);
    for (const auto& [code, g] : font.glyphs) {
        PutU32(out, code);
        out.push_back((uint8_t)(int8_t)g.leftBearing);
        out.push_back((uint8_t)g.width);
        // The file holds what remains of the advance after bearing and width: advance 8, bearing 1
        // and width 6 give 1. It is negative when the bitmap reaches past the advance, as with 5,
        // 0 and 6, which give -1.
        out.push_back((uint8_t)(int8_t)(g.advance - g.leftBearing - g.width));
        for (uint32_t w : g.words) PutU32(out, w);
    }
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed even after a failed write. Its result counts
    // too, because buffered bytes may reach the disk only here.
    return std::fclose(f) == 0 && ok;
}

// Checks that the values fit the record fields: bearing and extra advance are signed bytes.
bool FitsRecord(const Glyph& g)
{
    int extra = g.advance - g.leftBearing - g.width;
    return g.width >= 0 && g.width <= 255 && g.leftBearing >= -128 && g.leftBearing <= 127 && extra >= -128 &&
           extra <= 127;
}

// Expects x inside the width, row inside the font height, and words already allocated; nothing is
// checked here. With width 40 a row takes 2 words, so x 35 in row 2 sets 0x10000000 in word 5.
void SetPixel(Glyph& g, int x, int row)
{
    int perRow = (g.width + 31) / 32;
    g.words[(size_t)row * perRow + x / 32] |= 0x80000000u >> (x % 32);
}

// ---- BDF ----------------------------------------------------------------------------------

int ConvertBdf(const char* input, const char* output)
{
    FILE* in = std::fopen(input, "r");
    if (!in) return Fail("cannot read %s", input);
    Font font;
    // -1 marks an ascent or descent that the font has not stated; the first BITMAP line then
    // derives it from the bounding box.
    int ascent = -1, descent = -1, boxH = 0, boxY = 0;
    char line[1024];
    long code = -1;
    int dwidth = 0, bw = 0, bh = 0, bx = 0, by = 0;
    // Selects how a line is read: as a keyword line, or, between BITMAP and ENDCHAR, as one row of
    // hex digits.
    bool inBitmap = false;
    int bitmapRow = 0;
    Glyph glyph;
    int skipped = 0;
    // Maps bitmap row r to a row of the cell. The box starts by + bh rows above the baseline, so
    // ascent 11, height 9 and offset -2 put its top in row 4. The captures are references, so the
    // values of the current glyph apply.
    auto placeRow = [&](int r) { return ascent - (by + bh) + r; };
    while (std::fgets(line, sizeof line, in)) {
        char key[64] = {};
        std::sscanf(line, "%63s", key);
        if (inBitmap) {
            if (std::strcmp(key, "ENDCHAR") == 0) {
                inBitmap = false;
                // The glyph is stored only here, once its rows are complete. A code still at -1,
                // from a missing or negative ENCODING, counts as skipped.
                if (code >= 0 && code < 65536 && FitsRecord(glyph)) font.glyphs[(uint32_t)code] = glyph;
                else skipped++;
                continue;
            }
            // The counter advances even for rows that fall outside the cell, so that the rows
            // after them keep their places.
            int row = placeRow(bitmapRow++);
            if (row < 0 || row >= font.height) continue;
            // Limits the loop to the hex digits really present; a short row leaves its remaining
            // columns blank.
            size_t digits = std::strspn(line, "0123456789abcdefABCDEF");
            for (int x = 0; x < bw && (size_t)(x / 4) < digits; x++) {
                char hex[2] = {line[x / 4], 0};
                int nibble = (int)std::strtol(hex, nullptr, 16);
                // One digit covers four pixels, the highest bit leftmost: A (1010) sets the first
                // and third.
                if (nibble & (8 >> (x % 4))) SetPixel(glyph, x, row);
            }
            continue;
        }
        if (std::strcmp(key, "FONTBOUNDINGBOX") == 0) {
            int w = 0;
            std::sscanf(line, "%*s %d %d %*d %d", &w, &boxH, &boxY);
        } else if (std::strcmp(key, "FONT_ASCENT") == 0) {
            std::sscanf(line, "%*s %d", &ascent);
        } else if (std::strcmp(key, "FONT_DESCENT") == 0) {
            std::sscanf(line, "%*s %d", &descent);
        } else if (std::strcmp(key, "STARTCHAR") == 0) {
            // Clears the values of the previous glyph, so that one lacking ENCODING or BBX does
            // not inherit them.
            code = -1;
            dwidth = bw = bh = bx = by = 0;
        } else if (std::strcmp(key, "ENCODING") == 0) {
            std::sscanf(line, "%*s %ld", &code);
        } else if (std::strcmp(key, "DWIDTH") == 0) {
            std::sscanf(line, "%*s %d", &dwidth);
        } else if (std::strcmp(key, "BBX") == 0) {
            std::sscanf(line, "%*s %d %d %d %d", &bw, &bh, &bx, &by);
        } else if (std::strcmp(key, "BITMAP") == 0) {
            // A box 14 high with offset -3 gives ascent 11 and descent 3.
            if (ascent < 0) ascent = boxH + boxY;
            if (descent < 0) descent = -boxY;
            font.height = ascent + descent;
            // The height is stored in one byte, and the allocation below needs it to be positive.
            if (font.height <= 0 || font.height > 255) {
                std::fclose(in);
                return Fail("%s: the font height must be 1 to 255 pixels", input);
            }
            // Built at this point because BBX and DWIDTH must already have been read. The words
            // start at zero, so rows the bitmap does not cover stay blank.
            glyph = Glyph();
            glyph.leftBearing = bx;
            glyph.width = bw < 0 ? 0 : bw;
            glyph.advance = dwidth;
            glyph.words.assign((size_t)((glyph.width + 31) / 32) * font.height, 0);
            inBitmap = true;
            bitmapRow = 0;
        }
    }
    std::fclose(in);
    if (font.glyphs.empty()) return Fail("%s holds no usable glyphs", input);
    auto zero = font.glyphs.find('0');
    // The digit zero sets the nominal width; without it the glyph with the lowest code does, which
    // exists because an empty font was rejected above.
    font.nominalWidth = zero != font.glyphs.end() ? zero->second.advance : font.glyphs.begin()->second.advance;
    if (skipped) std::fprintf(stderr, "fonttool: %d glyphs skipped (no code below 65536 or too wide)\n", skipped);
    if (!WriteFont(font, output)) return Fail("cannot write %s", output);
    std::printf("%s: %zu glyphs, height %d\n", output, font.glyphs.size(), font.height);
    return 0;
}

// ---- TrueType through FreeType ------------------------------------------------------------

bool ParseRanges(const char* text, std::vector<std::pair<uint32_t, uint32_t>>* ranges)
{
    const char* p = text;
    while (*p) {
        char* end;
        // Base 0 accepts decimal and 0x numbers, and reads a leading 0 as octal.
        unsigned long a = std::strtoul(p, &end, 0);
        if (end == p) return false;
        // A lone number is a range of one code.
        unsigned long b = a;
        p = end;
        if (*p == '-') {
            b = std::strtoul(p + 1, &end, 0);
            if (end == p + 1) return false;
            p = end;
        }
        if (a > b || b > 0xFFFF) return false;
        ranges->push_back({(uint32_t)a, (uint32_t)b});
        // A comma at the very end of the text is accepted, since the loop then simply stops.
        if (*p == ',') p++;
        else if (*p) return false;
    }
    return !ranges->empty();
}

// Arguments are checked before FreeType starts, so those failures have nothing to release.
int ConvertTrueType(const char* input, int pixelSize, const char* output, const char* rangeText, bool autohint)
{
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    if (!ParseRanges(rangeText, &ranges)) return Fail("bad code range \"%s\"", rangeText);
    if (pixelSize < 4 || pixelSize > 200) return Fail("the pixel size must be 4 to 200%s", "");
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib)) return Fail("cannot start FreeType%s", "");
    if (FT_New_Face(lib, input, 0, &face)) {
        FT_Done_FreeType(lib);
        return Fail("cannot open %s as a font", input);
    }
    FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixelSize);
    Font font;
    // FreeType metrics count 1/64 pixels, and the descender is normally negative. Rounding up
    // keeps partial rows: an ascender of 713 gives 12 rows, a descender of -192 gives 3.
    int ascent = (int)std::ceil(face->size->metrics.ascender / 64.0);
    int descent = (int)std::ceil(-face->size->metrics.descender / 64.0);
    font.height = ascent + descent;
    // The file has one byte for the height; rows beyond the cut are dropped by the row check
    // below.
    if (font.height > 255) font.height = 255;
    FT_Int32 load = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME | (autohint ? FT_LOAD_FORCE_AUTOHINT : 0);
    for (auto [first, last] : ranges)
        for (uint32_t code = first; code <= last; code++) {
            // Index 0 means that the font lacks the code; loading it anyway would store the font's
            // missing-glyph shape.
            if (code < 32 || !FT_Get_Char_Index(face, code)) continue;  // 0..31 are the symbols
            if (FT_Load_Char(face, code, load)) continue;
            FT_GlyphSlot s = face->glyph;
            Glyph g;
            g.width = (int)s->bitmap.width;
            // A blank glyph such as the space gets bearing 0, so its whole advance goes into the
            // extra field.
            g.leftBearing = g.width ? s->bitmap_left : 0;
            g.advance = (int)std::lround(s->advance.x / 64.0);
            g.words.assign((size_t)((g.width + 31) / 32) * font.height, 0);
            for (int y = 0; y < (int)s->bitmap.rows; y++) {
                // bitmap_top counts upward from the baseline: ascent 12 and top 9 start the glyph
                // in row 3.
                int row = ascent - s->bitmap_top + y;
                if (row < 0 || row >= font.height) continue;
                // Rows are pitch bytes apart, which can be more than the width needs. Each byte
                // holds eight pixels, the highest bit leftmost.
                const unsigned char* bits = s->bitmap.buffer + (long)y * s->bitmap.pitch;
                for (int x = 0; x < g.width; x++)
                    if ((bits[x >> 3] >> (7 - (x & 7))) & 1) SetPixel(g, x, row);
            }
            if (FitsRecord(g)) font.glyphs[code] = g;
        }
    auto zero = font.glyphs.find('0');
    font.nominalWidth = zero != font.glyphs.end() ? zero->second.advance : pixelSize / 2;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (font.glyphs.empty()) return Fail("%s has no glyphs in the chosen range", input);
    if (!WriteFont(font, output)) return Fail("cannot write %s", output);
    std::printf("%s: %zu glyphs, height %d\n", output, font.glyphs.size(), font.height);
    return 0;
}

// ---- info ---------------------------------------------------------------------------------

int Describe(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return Fail("cannot read %s", path);
    std::vector<uint8_t> data;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);
    // Ten bytes are the complete header, so the reads of count, width and height below stay in
    // range.
    if (data.size() < 10 || std::memcmp(data.data(), "LFNT", 4) != 0) return Fail("%s is not a bitmap font file", path);
    auto u32 = [&](size_t at) {
        return (uint32_t)data[at] | (uint32_t)data[at + 1] << 8 | (uint32_t)data[at + 2] << 16 |
               (uint32_t)data[at + 3] << 24;
    };
    uint32_t count = u32(4);
    int nominal = data[8], height = data[9];
    size_t pos = 10;
    uint32_t read = 0, lowest = 0xFFFFFFFF, highest = 0;
    for (; read < count; read++) {
        // pos never passes the end of the data, so the subtraction cannot wrap. Seven bytes are
        // the fixed part of a record.
        if (data.size() - pos < 7) break;
        uint32_t code = u32(pos);
        size_t words = (data[pos + 5] + 31u) / 32u * (size_t)height;
        // Compares in whole words before pos moves. Width 40 at height 14 needs 28 words, making a
        // record of 119 bytes.
        if ((data.size() - pos - 7) / 4 < words) break;
        pos += 7 + words * 4;
        if (code < lowest) lowest = code;
        if (code > highest) highest = code;
    }
    std::printf("height %d, nominal width %d, %u glyphs", height, nominal, read);
    if (read) std::printf(", codes %u to %u", lowest, highest);
    std::printf("\n");
    // The summary above is printed first and counts only complete records, so a shortened file
    // still shows what it holds.
    if (read < count) return Fail("%s is cut short", path);
    return 0;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: fonttool bdf <input.bdf> <output.fnt>\n"
                 "       fonttool ttf <input.ttf> <pixel size> <output.fnt> [--range A-B[,C-D...]] [--native-hinting]\n"
                 "       fonttool info <font.fnt>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    std::string command = argv[1];
    if (command == "bdf" && argc == 4) return ConvertBdf(argv[2], argv[3]);
    if (command == "info" && argc == 3) return Describe(argv[2]);
    if (command == "ttf" && argc >= 5) {
        const char* range = "32-126,160-255,0x20AC";
        bool autohint = true;
        for (int i = 5; i < argc; i++) {
            // A --range without a value fails this test and ends in the usage text.
            if (std::strcmp(argv[i], "--range") == 0 && i + 1 < argc) range = argv[++i];
            else if (std::strcmp(argv[i], "--native-hinting") == 0) autohint = false;
            else return Usage();
        }
        // atoi gives 0 for text that is not a number, which the pixel size check then rejects.
        return ConvertTrueType(argv[2], std::atoi(argv[3]), argv[4], range, autohint);
    }
    return Usage();
}
