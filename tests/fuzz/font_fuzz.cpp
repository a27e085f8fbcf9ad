// Fuzz target for font files, icon strips and text: the input is loaded as a font file into a
// slot and used to measure and draw, installed as a custom symbol and drawn, and drawn as text.
// Nothing may crash or read past the input.
#include <cstdint>
#include <string>

#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"

static AppContext* Context()
{
    static AppContext* ctx = [] {
        AppContext* c = CreateAppContext();
        c->runtime.screenWidth = 96;
        c->runtime.screenHeight = 48;
        CreateFramebuffer(c);
        InstallBuiltinFonts(c);
        return c;
    }();
    return ctx;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AppContext* ctx = Context();
    const char* sample = "Aa9 \xE2\x82\xAC&x\x0f";
    static const int kFlags[] = {0, kTextInverse | kTextBold, kTextUnderline | kTextRightAligned,
                                 kTextDottedUnderline | kTextRightToLeft, kTextCentred | kTextInverse};

    LoadFontFromMemory(ctx, data, size, 6);
    SelectFont(ctx, 6);
    for (int flags : kFlags) {
        TextWidth(ctx, sample, flags);
        DrawTextRun(ctx, -5, 3, sample, flags, 90, 0, 0, 1, 3, 0, 1, 1);
        DrawGlyph(ctx, -3, 40, 0x20AC, flags, 2, 96);
    }
    DrawVerticalText(ctx, 10, 40, sample, 0);

    InstallIconStrip(ctx, "CIC615.bin", data, size);
    DrawGlyph(ctx, 80, 40, 15, 0, 0, 96);
    GlyphWidth(ctx, 15, kTextBold);

    std::string text((const char*)data, size);
    ctx->graphics.rawTextMode = size > 0 && (data[0] & 1);
    SelectFont(ctx, size > 1 && (data[1] & 1) ? 3 : 6);
    TextWidthEx(ctx, text.c_str(), 0, '|', 1, 1, 1);
    DrawTextRun(ctx, 0, 10, text.c_str(), kTextRightToLeft, -1, 0, 0, 0, 5, 0, 0, 0);
    DrawWrappedText(ctx, text.c_str(), '|', 2, 2, 0, 60, 48, 0, 1);
    DrawVerticalText(ctx, 40, 40, text.c_str(), kTextRightToLeft | kTextBold);
    uint16_t codes[64];
    Utf8ToUtf16(ctx, codes, text.c_str(), 63);
    TextCaretOffset(ctx, codes, 3, 0, 0, 1, 50, 1, 0);
    TextIndexAtOffset(ctx, codes, 17, kTextBold, 1, 0, 50, 0, 1);
    char back[40];
    Utf16ToUtf8(back, codes, sizeof back);
    ctx->graphics.rawTextMode = 0;

    SelectFont(ctx, 3);
    FreeFont(ctx, 6);
    FreeSymbols(ctx);
    return 0;
}
