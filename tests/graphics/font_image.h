// Builds font file images in memory for tests: "LFNT", glyph count, nominal width, height, then
// the glyph records (code, left bearing, bitmap width, extra advance, rows of 32-bit words).
#pragma once
#include <cstdint>
#include <vector>

struct GlyphEntry {
    uint32_t code;
    int8_t leftBearing;
    uint8_t width;
    int8_t extraAdvance;
    std::vector<uint32_t> words;  // ceil(width / 32) words per row, rows from the top
};

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

inline std::vector<uint8_t> BuildFontImage(uint8_t nominalWidth, uint8_t height, const std::vector<GlyphEntry>& glyphs)
{
    std::vector<uint8_t> out = {'L', 'F', 'N', 'T'};
    PutU32(out, (uint32_t)glyphs.size());
    out.push_back(nominalWidth);
    out.push_back(height);
    for (const GlyphEntry& g : glyphs) {
        PutU32(out, g.code);
        out.push_back((uint8_t)g.leftBearing);
        out.push_back(g.width);
        out.push_back((uint8_t)g.extraAdvance);
        for (uint32_t w : g.words) PutU32(out, w);
    }
    return out;
}
