/*
 * Reads a keyboard layout from the bundle, paints its picture below the form area and turns a
 * press and release on one of its rectangles into DispatchKey calls. The state lives in
 * ctx->interaction.keyboard, while keyboardVisible and runtime.screenHeight are changed together
 * by KeyboardShow and KeyboardHide. A press stores a key index for the release to consume, so code
 * that replaces the layout also resets that index to -1. New layouts are built in a local object
 * and moved in only once complete. The page painter and the toggle try KB_MAIN when nothing is
 * loaded.
 */
#include "interaction/onscreen_keyboard.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/app_context.h"
#include "forms/control.h"
#include "forms/paint.h"
#include "forms/paint_slots.h"
#include "forms/styles.h"
#include "graphics/framebuffer.h"
#include "graphics/image.h"
#include "graphics/screen_refresh.h"
#include "interaction/dispatch.h"
#include "storage/bundle_store.h"

namespace {

// Longer layout texts are cut at this many bytes rather than refused; the keys complete before the
// cut still count.
constexpr size_t kMaxLayoutText = 1 << 20;

OnScreenKeyboardState& Keyboard(AppContext* ctx) { return ctx->interaction.keyboard; }
int WindowHeight(AppContext* ctx) { return ctx->graphics.framebufferHeight; }

// Finds key in text[from, to); returns its position or npos.
size_t Find(const char* text, size_t from, size_t to, const char* key)
{
    size_t n = std::strlen(key);
    // The bound keeps memcmp inside the range, so the text needs no terminating zero and a range
    // shorter than the key finds nothing.
    for (size_t i = from; i + n <= to; i++)
        if (std::memcmp(text + i, key, n) == 0) return i;
    return std::string::npos;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// The quoted decimal after "key=" at or after from (before to); *after is set past its digits.
bool QuotedNumber(const char* text, size_t from, size_t to, const char* key, int32_t* value, size_t* after)
{
    // Only the first match is tried: when no quote and digit follow it, the call fails and leaves
    // *value and *after untouched.
    size_t at = Find(text, from, to, key);
    if (at == std::string::npos) return false;
    size_t p = at + std::strlen(key);
    if (p >= to || !IsQuote(text[p])) return false;
    p++;
    bool negative = p < to && text[p] == '-';
    if (negative) p++;
    int64_t v = 0;
    size_t digits = 0;
    while (p < to && text[p] >= '0' && text[p] <= '9') {
        // Capping at every digit holds a long number at 1073741824, so neither the int64 product
        // nor the later int32 cast overflows, while the loop still consumes the remaining digits.
        v = std::min<int64_t>(v * 10 + (text[p] - '0'), 1 << 30);
        p++, digits++;
    }
    if (!digits) return false;
    *value = (int32_t)(negative ? -v : v);
    *after = p;
    return true;
}

// The code of the character at text[p] (UTF-8 sequences give their code point).
int32_t CharacterCode(const char* text, size_t p, size_t to)
{
    unsigned char c = (unsigned char)text[p];
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (!extra || p + extra >= to) return c;
    // The mask keeps the payload bits of the lead byte. For the bytes C3 A9, extra is 1, C3 & 1F
    // gives 3, and 3 << 6 | 29 (hex) gives 233. A sequence that is cut off or has a bad
    // continuation byte yields its first byte unchanged.
    int32_t code = c & (0x3F >> extra);
    for (int k = 1; k <= extra; k++) {
        unsigned char d = (unsigned char)text[p + k];
        if ((d & 0xC0) != 0x80) return c;
        code = code << 6 | (d & 0x3F);
    }
    return code;
}

void ParseKeyItems(const char* text, size_t from, size_t to, KeyboardKey* key)
{
    // Two lists let the "c=" codes precede the "a=" codes whatever their order in the text: a="13"
    // c="A" gives 65, 13.
    std::vector<int32_t> typed, numbered;
    for (size_t p = from; p + 2 < to; p++) {
        if (text[p + 1] != '=' || !IsQuote(text[p + 2])) continue;
        // Only whole attribute names: the letter must not end a longer name.
        if (p > from && (std::isalnum((unsigned char)text[p - 1]) || text[p - 1] == '_')) continue;
        char quote = text[p + 2];
        size_t v = p + 3;
        if (text[p] == 'c' && v < to) {
            typed.push_back(CharacterCode(text, v, to));
        } else if (text[p] == 'a') {
            int32_t code;
            size_t after;
            if (QuotedNumber(text, p, to, "a=", &code, &after)) numbered.push_back(code);
        } else if (text[p] == 'i') {
            size_t end = v;
            while (end < to && text[end] != quote) end++;
            // The name is cut to the length LoadLayoutFiles accepts, and a missing closing quote
            // ends it at the end of the range. A later "i=" item replaces an earlier one.
            key->layout.assign(text + v, std::min(end - v, (size_t)kKeyboardMaxNameLength));
        }
    }
    for (const auto* list : {&typed, &numbered})
        for (int32_t code : *list)
            // Code 0 would end the key's list; a key sends at most 255 codes.
            if (code > 0 && (int)key->codes.size() < kKeyboardMaxCodes) key->codes.push_back(code);
}

bool ReadBundleText(AppContext* ctx, const std::string& name, std::string* out)
{
    int handle = OpenBundleFile(ctx, name.c_str(), kBundleOpenRead);
    if (handle < 0) return false;
    // The clamp turns a negative size into 0, so a file that opens but yields no bytes still
    // returns true with an empty text; the parser then rejects it for lack of a key count.
    int32_t size = std::clamp<int32_t>(BundleFileSize(ctx, handle), 0, (int32_t)kMaxLayoutText);
    out->resize((size_t)size);
    int got = size ? ReadBundleFile(ctx, handle, out->data(), size) : 0;
    out->resize((size_t)std::max(got, 0));
    CloseBundleFile(ctx, handle);
    return true;
}

// Reads the picture and the key text of a layout.
int LoadLayoutFiles(AppContext* ctx, const char* name, KeyboardLayout* out)
{
    // A failure can leave *out partly filled, which is why callers pass a local layout and move it
    // into the state only after a 1.
    if (!name || !name[0] || std::strlen(name) > (size_t)kKeyboardMaxNameLength) return 0;
    ImageSource src;
    std::string picture = std::string("!") + name + ".bin";
    if (OpenImageFile(ctx, picture.c_str(), &src) != IMAGE_OK) return 0;
    ImageHeader header;
    // The height limit keeps runtime.screenHeight from going negative when the keyboard is shown.
    // The pixel product is formed in 64 bits so that it cannot overflow before the comparison.
    int ok = ReadImageHeader(&src, &header) == IMAGE_OK && header.width > 0 && header.height > 0 &&
             header.height <= WindowHeight(ctx) && (int64_t)header.width * header.height <= kMaxCachedImagePixels;
    if (ok) {
        out->pictureW = header.width, out->pictureH = header.height;
        // The buffer starts in the background colour, so pixels the decoder does not write blend
        // with the band around the picture.
        out->picture.assign((size_t)header.width * header.height, ctx->page.styleItems[kStyleScreenBackground]);
        int transparent = 0, key = 0;
        DecodeImageRows(&src, &header, out->picture.data(), header.width, header.height, 0, 0, &transparent, &key);
    }
    // The picture is closed whether or not its header was accepted, before the text file is
    // opened.
    CloseImageFile(&src);
    std::string text;
    if (!ok || !ReadBundleText(ctx, std::string(name) + ".xml", &text)) return 0;
    if (!ParseKeyboardLayout(text.data(), text.size(), out)) return 0;
    out->name = name;
    return 1;
}

void PaintKeyboard(AppContext* ctx)
{
    OnScreenKeyboardState& k = Keyboard(ctx);
    if (!ctx->interaction.keyboardVisible || !k.loaded) return;
    int top = ctx->runtime.screenHeight;
    // The fill spans the full framebuffer width because a picture narrower than the screen is
    // centred and leaves strips at its sides.
    FillRect(ctx, 0, top, ctx->graphics.framebufferWidth, WindowHeight(ctx) - top,
             ctx->page.styleItems[kStyleScreenBackground]);
    BlitImage16(ctx, KeyboardPictureX(ctx), KeyboardPictureY(ctx), k.layout.pictureW, k.layout.pictureH, 0, 0,
                k.layout.picture.data(), 0, 0);
    RefreshRect(ctx, 0, top, ctx->graphics.framebufferWidth, WindowHeight(ctx) - top);
}

// Loads "KB_MAIN" on a page that has none loaded yet (once per page).
void EnsureMainLayout(AppContext* ctx)
{
    OnScreenKeyboardState& k = Keyboard(ctx);
    uint32_t generation = ctx->page.pageGeneration;
    if (k.loaded || (k.mainTried && k.mainTriedGeneration == generation)) return;
    // The attempt is noted before loading, so a missing KB_MAIN costs one try per page and not one
    // per paint. The separate flag is needed because generation 0 alone could not be told from
    // "never tried".
    k.mainTried = 1;
    k.mainTriedGeneration = generation;
    KeyboardLoad(ctx, "KB_MAIN", k.autoShow);
}

void PagePainter(AppContext* ctx)
{
    // Loading does not show the keyboard; PaintKeyboard draws nothing until keyboardVisible is
    // set.
    EnsureMainLayout(ctx);
    PaintKeyboard(ctx);
}

void FieldFocused(AppContext* ctx, Control* c, int x, int y, int focused)
{
    (void)x, (void)y, (void)focused;
    OnScreenKeyboardState& k = Keyboard(ctx);
    uint32_t generation = ctx->page.pageGeneration;
    // Repeated calls for the same field are ignored, so a keyboard hidden by the user does not pop
    // up again while that field stays the target. The generation is compared too, because a
    // control on a new page may have the same address.
    if (k.target == c && k.targetGeneration == generation) return;
    k.target = c;
    k.targetGeneration = generation;
    KeyboardAutoShow(ctx);
}

void Toggle(AppContext* ctx)
{
    EnsureMainLayout(ctx);
    // KeyboardShow runs only when there was nothing to hide, so one call flips the state once.
    // Without a layout both return 0 and nothing is painted.
    if (KeyboardHide(ctx) || KeyboardShow(ctx)) PaintPage(ctx);
}

}  // namespace

int ParseKeyboardLayout(const char* text, size_t length, KeyboardLayout* out)
{
    out->keys.clear();
    int32_t count = 0;
    size_t p = 0;
    if (!text || !QuotedNumber(text, 0, length, "keycount=", &count, &p)) return 0;
    if (count < 1 || count > kKeyboardMaxKeys) return 0;
    // The count is an upper limit: a text announcing 40 keys with 12 complete ones gives 12. Each
    // search starts behind the previous attribute, so x, y, w and h must come in this order.
    for (int n = 0; n < count; n++) {
        KeyboardKey key;
        size_t after;
        if (!QuotedNumber(text, p, length, "x=", &key.x, &after)) break;
        if (!QuotedNumber(text, after, length, "y=", &key.y, &after)) break;
        if (!QuotedNumber(text, after, length, "w=", &key.w, &after)) break;
        if (!QuotedNumber(text, after, length, "h=", &key.h, &after)) break;
        // Items are read only up to this bracket, and a key without one is dropped.
        size_t close = Find(text, after, length, ">");
        if (close == std::string::npos) break;
        ParseKeyItems(text, after, close, &key);
        out->keys.push_back(std::move(key));
        p = close + 1;
    }
    return out->keys.empty() ? 0 : 1;
}

int KeyboardLoad(AppContext* ctx, const char* name, int autoShow)
{
    OnScreenKeyboardState& k = Keyboard(ctx);
    if (k.loaded) return 0;
    KeyboardLayout layout;
    if (!LoadLayoutFiles(ctx, name, &layout)) return 0;
    k.layout = std::move(layout);
    k.loaded = 1;
    k.autoShow = autoShow;
    k.pressedKey = -1;
    return 1;
}

void KeyboardFree(AppContext* ctx)
{
    OnScreenKeyboardState& k = Keyboard(ctx);
    // Hiding comes first because it gives the form area back its full height. The mainTried marks
    // stay, so where KB_MAIN was already tried on this page, the painter does not load it again.
    KeyboardHide(ctx);
    k.layout = KeyboardLayout();
    k.loaded = 0;
    k.pressedKey = -1;
}

int KeyboardSwitch(AppContext* ctx, const char* name, int autoShow)
{
    OnScreenKeyboardState& k = Keyboard(ctx);
    // The new layout is read first: a device without keys must never be left unable to type.
    KeyboardLayout layout;
    if (!LoadLayoutFiles(ctx, name, &layout)) return 0;
    // Hiding and showing around the swap recomputes the form height from the new picture. With a
    // window of 320 and pictures of 100 and then 120 rows, screenHeight goes from 220 to 320 to
    // 200.
    int shown = KeyboardHide(ctx);
    k.layout = std::move(layout);
    k.loaded = 1;
    k.autoShow = autoShow;
    k.pressedKey = -1;
    if (shown) KeyboardShow(ctx);
    return 1;
}

int KeyboardShow(AppContext* ctx)
{
    OnScreenKeyboardState& k = Keyboard(ctx);
    InteractionBlock& in = ctx->interaction;
    if (in.keyboardVisible || !k.loaded) return 0;
    in.keyboardVisible = 1;
    ctx->runtime.screenHeight = WindowHeight(ctx) - k.layout.pictureH;
    return 1;
}

int KeyboardHide(AppContext* ctx)
{
    InteractionBlock& in = ctx->interaction;
    if (!in.keyboardVisible) return 0;
    in.keyboardVisible = 0;
    ctx->runtime.screenHeight = WindowHeight(ctx);
    return 1;
}

int KeyboardPictureX(AppContext* ctx)
{
    const KeyboardLayout& l = Keyboard(ctx).layout;
    int w = ctx->runtime.screenWidth;
    // A picture 200 wide on a screen 240 wide starts at 20; one as wide as the screen or wider
    // starts at 0.
    return l.pictureW < w ? (w - l.pictureW) / 2 : 0;
}

int KeyboardPictureY(AppContext* ctx) { return WindowHeight(ctx) - Keyboard(ctx).layout.pictureH; }

namespace {

int KeyAt(AppContext* ctx, int x, int y)
{
    const KeyboardLayout& l = Keyboard(ctx).layout;
    int rx = x - KeyboardPictureX(ctx), ry = y - KeyboardPictureY(ctx);
    for (size_t i = 0; i < l.keys.size(); i++) {
        const KeyboardKey& key = l.keys[i];
        // Both edges are inclusive, so a key with x 10 and w 30 takes 10 to 40. Where rectangles
        // share an edge, the key earlier in the layout wins.
        if (rx >= key.x && rx <= key.x + key.w && ry >= key.y && ry <= key.y + key.h) return (int)i;
    }
    return -1;
}

}  // namespace

int KeyboardPress(AppContext* ctx, int x, int y)
{
    OnScreenKeyboardState& k = Keyboard(ctx);
    // Cleared before any test, so a press beside the keys also forgets an earlier one. A press
    // only highlights its key; the codes are sent by KeyboardRelease.
    k.pressedKey = -1;
    if (!k.loaded) return 0;
    k.pressedKey = KeyAt(ctx, x, y);
    if (k.pressedKey < 0) return 0;
    const KeyboardKey& key = k.layout.keys[(size_t)k.pressedKey];
    int kx = KeyboardPictureX(ctx) + key.x, ky = KeyboardPictureY(ctx) + key.y;
    const auto& items = ctx->page.styleItems;
    DrawRect(ctx, kx, ky, key.w, key.h, 1, 1, items[kKeyboardPressBorder], items[kKeyboardPressFill]);
    RefreshRect(ctx, kx, ky, key.w + 2, key.h + 2);
    ctx->runtime.redrawRequest = 1;
    return 0;
}

int KeyboardRelease(AppContext* ctx, int x, int y)
{
    OnScreenKeyboardState& k = Keyboard(ctx);
    if (!k.loaded || !ctx->interaction.keyboardVisible || k.pressedKey < 0) return 0;
    int pressed = k.pressedKey;
    // Consumed before dispatching, so another release without a new press sends nothing.
    k.pressedKey = -1;
    // Sliding off the key before letting go cancels it: the repaint removes the highlight and no
    // code is sent.
    if (KeyAt(ctx, x, y) != pressed) {
        PaintKeyboard(ctx);
        return 1;
    }
    // A key's handler may switch the layout: what the key sends is taken first.
    std::vector<int32_t> codes = k.layout.keys[(size_t)pressed].codes;
    std::string layout = k.layout.keys[(size_t)pressed].layout;
    int result = 0;
    for (int32_t code : codes) {
        // Only the result of the last code is returned; a key without codes gives 0.
        result = DispatchKey(ctx, code, 0, 0);
        if (ctx->runtime.quitRequested) return 0;
    }
    if (!layout.empty()) {
        // If the named layout cannot be loaded, the old one stays, and the repaint still clears
        // its highlight.
        KeyboardSwitch(ctx, layout.c_str(), k.autoShow);
        PaintKeyboard(ctx);
        return 1;
    }
    PaintKeyboard(ctx);
    ctx->runtime.redrawRequest = 1;
    return result;
}

void KeyboardAutoShow(AppContext* ctx)
{
    OnScreenKeyboardState& k = Keyboard(ctx);
    // The test order matters: KeyboardShow changes the form area, so it must not run unless
    // autoShow is exactly 1.
    if (k.autoShow != 1 || !KeyboardShow(ctx)) return;
    PaintKeyboard(ctx);
    ctx->runtime.redrawRequest = 1;
}

void InstallOnScreenKeyboard(AppContext* ctx)
{
    // No layout is loaded here; that waits for the first page paint, a toggle or an explicit load.
    InteractionHooks& h = ctx->interaction.hooks;
    h.keyboardPress = KeyboardPress;
    h.keyboardRelease = KeyboardRelease;
    h.toggleKeyboard = Toggle;
    SetPainter(ctx, kPainterKeyboard, PagePainter);
    SetPainter(ctx, kPainterKeyboardAutoShow, KeyboardAutoShow);
    SetControlPainter(ctx, kPainterKeyboardField, FieldFocused);
}
