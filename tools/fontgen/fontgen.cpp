// Generates the cell tables of the three built-in fonts from a TrueType font once: each glyph is
// rendered monochrome at a pixel size chosen for the font height, squeezed when it would not fit,
// and placed in a cell of exactly the advance width the table below fixes. The output is the C++
// source src/graphics/builtin_fonts.cpp, which is committed; this program is kept to regenerate it.
//
//   fontgen <font.ttf> <output.cpp> [--preview] [--native-hinting | --threshold=N]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct FontEntry {
    const char* symbol;    // name of the generated table
    int height;            // rows of every glyph
    int pixelSize;         // FreeType pixel size
    int baseline;          // row of the baseline (first row below the letters)
    const char* widths;    // advance widths of the codes 32..126
};

static const FontEntry kFonts[] = {
    {"kBuiltinFont14", 14, 12, 11,
     "4 4 5 9 7 12 9 3 5 5 8 8 4 5 4 5 7 7 7 7 7 7 7 7 7 7 5 5 9 9 9 6 12 8 7 8 8 7 7 8 8 4 5 7 6 10 8 9 7 "
     "9 8 8 8 8 8 12 8 7 7 5 5 5 9 7 7 7 7 6 7 7 4 7 7 3 4 6 3 11 7 7 7 7 5 6 4 7 6 10 6 6 6 6 6 6 9"},
    {"kBuiltinFont12", 12, 10, 9,
     "3 4 4 8 6 11 7 2 4 4 6 8 4 4 4 4 6 6 6 6 6 6 6 6 6 6 4 4 8 8 8 5 10 7 6 7 7 6 6 7 7 4 5 6 5 8 7 8 6 "
     "8 7 6 6 7 6 10 6 6 6 4 4 4 8 6 6 6 6 5 6 6 4 6 6 2 3 5 2 8 6 6 6 6 4 5 4 6 6 8 6 6 5 5 4 5 8"},
    {"kBuiltinFont10", 10, 9, 7,
     "3 2 4 7 6 10 7 2 4 4 6 7 3 4 3 4 5 5 5 5 5 5 5 5 5 5 4 4 7 7 7 5 9 7 6 7 7 6 6 7 7 4 4 6 5 8 7 8 6 8 "
     "6 6 6 7 6 10 6 6 6 4 4 4 7 5 5 5 6 5 6 5 3 6 6 2 3 6 2 8 6 6 6 6 4 4 3 6 6 8 5 6 4 5 4 5 7"},
};

struct Cell {
    int width = 0;
    uint16_t rows[15] = {};
};

// Renders one code monochrome with a horizontal scale; returns the ink bitmap as rows of booleans.
struct Ink {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<bool> bits;
    bool at(int x, int y) const { return bits[(size_t)y * width + x]; }
};

// Rendering: monochrome with the automatic hinter (default; the most even shapes at these sizes),
// monochrome with the font's own hinting, or anti-aliased coverage cut at a threshold (0..255).
enum RenderMode { kMono, kMonoAutohint, kThreshold };
static RenderMode renderMode = kMonoAutohint;
static int inkThreshold = 110;

static bool Render(FT_Face face, unsigned code, double scale, Ink* ink, double verticalScale = 1.0)
{
    FT_Matrix m = {(FT_Fixed)(scale * 65536.0), 0, 0, (FT_Fixed)(verticalScale * 65536.0)};
    FT_Set_Transform(face, &m, nullptr);
    FT_Int32 load = FT_LOAD_RENDER;
    if (renderMode == kThreshold) load |= FT_LOAD_TARGET_LIGHT;
    else load |= FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME | (renderMode == kMonoAutohint ? FT_LOAD_FORCE_AUTOHINT : 0);
    if (FT_Load_Char(face, code, load)) return false;
    FT_GlyphSlot s = face->glyph;
    ink->left = s->bitmap_left;
    ink->top = s->bitmap_top;
    ink->width = (int)s->bitmap.width;
    ink->rows = (int)s->bitmap.rows;
    ink->advance = (int)std::lround(s->advance.x / 64.0);
    ink->bits.assign((size_t)ink->width * ink->rows, false);
    for (int y = 0; y < ink->rows; y++)
        for (int x = 0; x < ink->width; x++) {
            const unsigned char* row = s->bitmap.buffer + (long)y * s->bitmap.pitch;
            bool on = renderMode == kThreshold ? row[x] >= inkThreshold : ((row[x >> 3] >> (7 - (x & 7))) & 1);
            ink->bits[(size_t)y * ink->width + x] = on;
        }
    return true;
}

// Columns of the bitmap that hold ink: [first, last]; false when the glyph is blank.
static bool InkColumns(const Ink& ink, int* first, int* last)
{
    *first = -1;
    *last = -1;
    for (int x = 0; x < ink.width; x++)
        for (int y = 0; y < ink.rows; y++)
            if (ink.at(x, y)) {
                if (*first < 0) *first = x;
                *last = x;
                break;
            }
    return *first >= 0;
}

static Cell MakeCell(FT_Face face, const FontEntry& font, unsigned code, int advance)
{
    Cell cell;
    cell.width = advance;
    if (code == ' ' || code == 0xA0) return cell;
    Ink ink;
    double scale = 1.0, verticalScale = 1.0;
    int first = 0, last = 0;
    int room = advance > 2 ? advance - 1 : advance;  // one free column between letters
    // Tall glyphs (accented capitals) are squeezed vertically so that their marks stay in the cell.
    if (Render(face, code, 1.0, &ink) && ink.top > font.baseline && ink.top > 0)
        verticalScale = (double)font.baseline / ink.top;
    for (int attempt = 0; attempt < 6; attempt++) {
        if (!Render(face, code, scale, &ink, verticalScale) || !InkColumns(ink, &first, &last)) return cell;
        int inkWidth = last - first + 1;
        if (inkWidth <= room) break;
        scale *= (double)room / inkWidth * 0.98;
    }
    int inkWidth = last - first + 1;
    // Centre the renderer's advance box in the cell, keeping the glyph's own bearing, then clamp.
    int start = (int)std::lround((advance - ink.advance) / 2.0) + ink.left + first;
    if (start + inkWidth > room) start = room - inkWidth;
    if (start < 0) start = 0;
    if (inkWidth > room && advance > 2) start = 0;
    for (int y = 0; y < ink.rows; y++) {
        int row = font.baseline - ink.top + y;
        if (row < 0 || row >= font.height || row >= 15) continue;
        for (int x = first; x <= last; x++) {
            int col = start + x - first;
            if (col < 0 || col >= advance || col >= 16) continue;
            if (ink.at(x, y)) cell.rows[row] |= (uint16_t)(0x8000 >> col);
        }
    }
    return cell;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fontgen <font.ttf> <output.cpp> [--preview]\n");
        return 2;
    }
    bool preview = false;
    for (int i = 3; i < argc; i++) {
        if (std::strcmp(argv[i], "--preview") == 0) preview = true;
        if (std::strcmp(argv[i], "--native-hinting") == 0) renderMode = kMono;
        if (std::strncmp(argv[i], "--threshold=", 12) == 0) {
            renderMode = kThreshold;
            inkThreshold = std::atoi(argv[i] + 12);
        }
    }
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face)) {
        std::fprintf(stderr, "fontgen: cannot open %s\n", argv[1]);
        return 1;
    }
    FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out,
                 "// Cell tables of the built-in fonts. Generated by tools/fontgen from DejaVu Sans; do not edit.\n"
                 "// Each cell: advance width, 0, then 15 rows with bit 15 as the leftmost pixel.\n"
                 "#include \"graphics/builtin_fonts.h\"\n\n"
                 "// clang-format off\n");
    for (const FontEntry& font : kFonts) {
        FT_Set_Pixel_Sizes(face, 0, (FT_UInt)font.pixelSize);
        Cell cells[256];
        const char* p = font.widths;
        double ratio = 0;
        int ratios = 0;
        for (unsigned code = 32; code <= 126; code++) {
            char* end;
            int advance = (int)std::strtol(p, &end, 10);
            p = end;
            cells[code] = MakeCell(face, font, code, advance);
            Ink ink;
            if (code > 32 && Render(face, code, 1.0, &ink) && ink.advance > 0) {
                ratio += (double)advance / ink.advance;
                ratios++;
            }
        }
        // Latin-1 letters and signs: widths follow the renderer's advances at the table's proportions.
        for (unsigned code = 160; code <= 255; code++) {
            Ink ink;
            if (!Render(face, code, 1.0, &ink)) continue;
            int advance = (int)std::lround(ink.advance * ratio / ratios);
            if (advance < 2) advance = 2;
            if (advance > 16) advance = 16;
            cells[code] = MakeCell(face, font, code, advance);
        }
        std::fprintf(out, "\nconst FontCell %s[256] = {\n", font.symbol);
        for (unsigned code = 0; code < 256; code++) {
            std::fprintf(out, "    {%2d, 0, {", cells[code].width);
            for (int r = 0; r < 15; r++) std::fprintf(out, "%s0x%04X", r ? "," : "", cells[code].rows[r]);
            if (code >= 32 && code < 127)
                std::fprintf(out, "}},  // '%s%c'\n", code == '\\' || code == '\'' ? "\\" : "", (char)code);
            else
                std::fprintf(out, "}},  // %u\n", code);
        }
        std::fprintf(out, "};\n");
        if (preview)
            for (unsigned code = 32; code < 256; code++) {
                if (code > 126 && code < 160) continue;
                std::printf("%s code %u width %d\n", font.symbol, code, cells[code].width);
                for (int r = 0; r < font.height; r++) {
                    for (int c = 0; c < cells[code].width; c++)
                        std::putchar((cells[code].rows[r] & (0x8000 >> c)) ? '#' : '.');
                    std::putchar('\n');
                }
            }
    }
    std::fprintf(out, "// clang-format on\n");
    std::fclose(out);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return 0;
}
