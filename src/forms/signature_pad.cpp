/*
 * Lets the user draw a signature on a modal pad and stores it as two bundle files, a full-size
 * image and a thumbnail. SignaturePadOpen places the pad, loads any earlier ink and runs the
 * overlay, whose registered handlers receive keys, presses, drags and releases. A drag draws into
 * the pixel buffer first and then copies the touched rows back into the pad's ink, the bit image
 * that painting and saving use. Enter saves and closes, Escape closes without saving. The pad's
 * state lives in the page, and the file names come from the focused SIGNATURE control's Value.
 */
#include "forms/signature_pad.h"

#include <algorithm>
#include <cstring>

#include "base/app_context.h"
#include "base/key_codes.h"
#include "forms/control.h"
#include "forms/overlay_class.h"
#include "forms/paint.h"
#include "forms/show_message.h"
#include "forms/ui_texts.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/pixel_images.h"
#include "graphics/screen_refresh.h"
#include "storage/bundle_store.h"

namespace {

// A run must fit its one count byte: 300 equal bytes become runs of 250 and 50.
constexpr int kMaxRun = 250;
constexpr int kButtonReach = 50;  // a press this far right of a button's left edge hits it
// Style items of the pad's buttons (the BUTTON colours).
constexpr int kItemButtonFace = 61, kItemButtonFocusedFace = 62, kItemButtonBorder = 64,
              kItemButtonHighlight = 65, kItemButtonShadow = 66;
constexpr int kInk = 1, kBlank = 0xFFFF;

SignaturePadState& Pad(AppContext* ctx) { return ctx->page.signaturePad; }

// The focused control when it is a SIGNATURE, else null.
Control* SignatureControl(AppContext* ctx)
{
    Control* c = ctx->page.focusControl;
    return c && c->type == kTypeText && c->subtype == kFieldSignature ? c : nullptr;
}

// Reads at most limit bytes of a bundle file; false when it is missing.
bool ReadBundleBytes(AppContext* ctx, const std::string& name, size_t limit, std::vector<uint8_t>* out)
{
    int handle = OpenBundleFile(ctx, name.c_str(), kBundleOpenRead);
    if (handle < 0) return false;
    int32_t size = BundleFileSize(ctx, handle);
    // A negative size becomes 0 and a larger file is cut at limit, so the stored size never
    // decides the allocation alone.
    out->resize((size_t)std::clamp<int64_t>(size, 0, (int64_t)limit));
    int got = out->empty() ? 0 : ReadBundleFile(ctx, handle, out->data(), (int)out->size());
    // Keeps only the bytes really read; a failed read leaves the vector empty but still returns
    // true, so callers must cope with no data.
    out->resize((size_t)std::max(got, 0));
    CloseBundleFile(ctx, handle);
    return true;
}

int InkLeft(const SignaturePadState& p) { return p.left + kSignatureInkInset; }
int InkTop(const SignaturePadState& p) { return p.top + kSignatureInkInset; }

// Takes rows first..last of the ink area from the pixel buffer into the pad's ink.
void SyncInkRows(AppContext* ctx, int first, int last)
{
    SignaturePadState& p = Pad(ctx);
    // Callers pass rows widened for the pen, which may lie outside the ink area; unclamped they
    // would index outside the ink array.
    first = std::max(first, 0), last = std::min(last, kSignatureInkHeight - 1);
    for (int r = first; r <= last; r++)
        for (int b = 0; b < kSignatureRowBytes; b++)
            p.ink[r * kSignatureRowBytes + b] = (uint8_t)ReadPixelBits(ctx, InkLeft(p) + 8 * b, InkTop(p) + r);
}

// The counterpart of SyncInkRows: the same byte order, eight pixels across per byte, so a repaint
// restores exactly the rows that were read back.
void DrawInk(AppContext* ctx)
{
    const SignaturePadState& p = Pad(ctx);
    for (int r = 0; r < kSignatureInkHeight; r++)
        for (int b = 0; b < kSignatureRowBytes; b++)
            DrawPixelBits(ctx, InkLeft(p) + 8 * b, InkTop(p) + r, p.ink[r * kSignatureRowBytes + b]);
}

// With a lineHeight of 16 the line lies 8 + 32 = 40 pixels above the pad's bottom edge. The result
// depends on the lineHeight that PaintPad stored last.
int SeparatorY(const SignaturePadState& p) { return p.top + kSignaturePadSize - p.lineHeight / 2 - 2 * p.lineHeight; }

// Besides drawing, this records lineHeight and the buttons' left edges, which SignaturePress uses
// for hit testing. The pad must therefore be painted before presses can be matched.
void PaintPad(AppContext* ctx)
{
    SignaturePadState& p = Pad(ctx);
    Control* c = SignatureControl(ctx);
    const auto& items = ctx->page.styleItems;
    int border = c ? c->Brdr : items[kStyleSignature + 3], background = c ? c->BG : items[kStyleSignature + 1];
    // The font is selected before its height and digit width are read, since the layout depends on
    // both; -1 means there is nothing to restore.
    int previousFont = c ? SelectFont(ctx, c->Font) : -1;
    p.lineHeight = ctx->graphics.fontHeight;
    DrawRect(ctx, p.left, p.top, kSignaturePadSize, kSignaturePadSize, 2, 1, border, background);
    // The ink area is white whatever the background: only ink may read as ink when it is saved.
    DrawInk(ctx);
    DrawHLine(ctx, p.left, SeparatorY(p), p.left + kSignaturePadSize - 1, 2, border);
    int cw = ctx->graphics.digitWidth;
    int x = p.left + cw + 5, y = p.top + kSignaturePadSize - 2 * p.lineHeight;
    const int slots[3] = {0, 3, 4};  // "Ok", "Cancel", "Clear"
    for (int k = 0; k < 3; k++) {
        int w = 0, h = 0;
        p.buttonX[k] = x;
        DrawButton(ctx, x, y, UiText(ctx, slots[k]), &w, &h, items[kItemButtonFace], items[kItemButtonBorder],
                   items[kItemButtonFocusedFace], 0, 50, kTextCentred, 0, items[kItemButtonHighlight],
                   items[kItemButtonShadow]);
        // The next button starts after the width DrawButton reported plus two digit widths, so
        // positions follow the length of the texts.
        x += w + 2 * cw;
    }
    if (previousFont >= 0) SelectFont(ctx, previousFont);
    RefreshRect(ctx, p.left, p.top, kSignaturePadSize, kSignaturePadSize);
}

void ClosePad(AppContext* ctx)
{
    SignaturePadState& p = Pad(ctx);
    p.open = 0;
    p.lastX = p.lastY = -1;
    // Only the pad's own mode is reset, so another overlay that is open by now stays open.
    if (ctx->interaction.overlayMode == kOverlaySignature) ctx->interaction.overlayMode = kOverlayNone;
}

void CloseAndRepaint(AppContext* ctx)
{
    // Closing comes first: with the overlay mode reset, the page is painted without the pad.
    ClosePad(ctx);
    PaintPage(ctx);
    RefreshScreen(ctx);
}

int OverlayKey(AppContext* ctx, int key, int keyArgument, int synthetic)
{
    (void)keyArgument, (void)synthetic;
    return SignatureKey(ctx, key);
}

int OverlayDrag(AppContext* ctx, int x, int y, int pressX, int pressY)
{
    (void)pressX, (void)pressY;
    return SignatureDrag(ctx, x, y);
}

// Clamps a point into the ink area; returns true when it had to be moved.
bool ClampToInk(const SignaturePadState& p, int* x, int* y)
{
    bool moved = false;
    int left = InkLeft(p), top = InkTop(p);
    if (*x < left) *x = left, moved = true;
    if (*y < top) *y = top, moved = true;
    if (*x > left + kSignatureInkWidth) *x = left + kSignatureInkWidth - 2, moved = true;
    if (*y >= top + kSignatureInkHeight) *y = top + kSignatureInkHeight - 2, moved = true;
    return moved;
}

}  // namespace

// Writes a tag byte 0, then pairs of value and count, then the end pair 0, 0. Ink that starts with
// 300 zero bytes and one 0x18 gives 0, then 0 250, 0 50, 0x18 1. A count is at least 1, so no data
// pair can look like the end pair.
void EncodeSignature(const uint8_t* ink, std::vector<uint8_t>* out)
{
    out->assign(1, 0);
    for (int i = 0; i < kSignatureInkBytes;) {
        uint8_t v = ink[i];
        int run = 1;
        while (i + run < kSignatureInkBytes && ink[i + run] == v && run < kMaxRun) run++;
        out->push_back(v);
        out->push_back((uint8_t)run);
        i += run;
    }
    out->push_back(0);
    out->push_back(0);
    // Ink too varied for runs is stored as plain bytes behind a tag byte 1 instead.
    if ((int)out->size() <= kSignatureMaxFileBytes) return;
    out->assign(1, 1);
    out->insert(out->end(), ink, ink + std::min(kSignatureInkBytes, kSignatureMaxFileBytes));
}

// Shrinks the ink to a quarter in both directions: one row in four is used, and each group of four
// pixels becomes one bit that is set when any of them is. The ink bytes 0x18 0x00 0xF0 0x01 give
// the bits 11 00 10 01, which is 0xC9.
void EncodeSignatureThumbnail(const uint8_t* ink, int firstScreenY, std::vector<uint8_t>* out)
{
    out->clear();
    for (int r = 0; r < kSignatureInkHeight && (int)out->size() < kSignatureThumbBytes; r++) {
        // Rows are chosen by screen position, not by ink row: with firstScreenY 102 the rows 2, 6,
        // 10 and so on are taken. Adding 4 keeps the remainder in 0 to 3 when the pad starts above
        // the screen.
        if (((firstScreenY + r) % 4 + 4) % 4 != 0) continue;
        const uint8_t* row = ink + r * kSignatureRowBytes;
        int bits = 0, count = 0;
        for (int b = 0; b < kSignatureRowBytes; b++) {
            bits = bits << 2 | ((row[b] & 0xF0) ? 2 : 0) | ((row[b] & 0x0F) ? 1 : 0);
            count += 2;
            if (count == 8) {
                out->push_back((uint8_t)bits);
                bits = count = 0;
            }
        }
        // Left-over bits of a row are moved to the high end, so each row starts on a new byte.
        if (count) out->push_back((uint8_t)(bits << (8 - count)));
    }
    // The size is tested only between rows, so the last row may have run past the limit.
    if ((int)out->size() > kSignatureThumbBytes) out->resize(kSignatureThumbBytes);
}

// Reads both forms EncodeSignature writes. Returns 0 for empty data or an unknown tag; a file that
// ends early still returns 1, with the rest of the area blank.
int DecodeSignature(const uint8_t* data, size_t size, uint8_t* ink)
{
    std::memset(ink, 0, kSignatureInkBytes);
    if (!data || size < 1) return 0;
    if (data[0] == 1) {
        std::memcpy(ink, data + 1, std::min(size - 1, (size_t)kSignatureInkBytes));
        return 1;
    }
    if (data[0] != 0) return 0;
    int at = 0;
    // Stops at a full area as well as at the end of the data, and ignores a last value without its
    // count.
    for (size_t i = 1; i + 1 < size && at < kSignatureInkBytes; i += 2) {
        uint8_t v = data[i], count = data[i + 1];
        if (v == 0 && count == 0) break;
        // A run longer than the remaining area is cut, so damaged data cannot write past the ink.
        int n = std::min((int)count, kSignatureInkBytes - at);
        std::memset(ink + at, v, (size_t)n);
        at += n;
    }
    return 1;
}

// Cuts the value so that both names fit: with nameLength 64, 56 characters remain and the longer
// name has 63. Values that differ only after the cut share their files. The result is 0 unless
// both names are valid.
int SignatureFileNames(AppContext* ctx, const char* value, std::string* signature, std::string* thumbnail)
{
    // "_tn.sig" is the longer ending; the bundle keeps nameLength - 1 characters of a name.
    int keep = std::min(245, ctx->bundle.nameLength - 1 - 7);
    std::string stem(value ? value : "");
    if ((int)stem.size() > keep) stem.resize((size_t)std::max(keep, 0));
    *signature = stem + ".sig";
    *thumbnail = stem + "_tn.sig";
    return IsValidBundleName(signature->c_str()) && IsValidBundleName(thumbnail->c_str()) ? 1 : 0;
}

int SignaturePadOpen(AppContext* ctx)
{
    Control* c = SignatureControl(ctx);
    SignaturePadState& p = Pad(ctx);
    if (!c || !OverlayMayOpen(ctx)) return 0;
    const SignatureExt* e = (const SignatureExt*)c->ext;
    int signX = e ? e->SignX : -1, signY = e ? e->SignY : -1;
    // -1 centres the pad in that direction only; the other coordinate can still be fixed.
    p.left = signX == -1 ? ctx->runtime.screenWidth / 2 - kSignaturePadSize / 2 : signX;
    p.top = signY == -1 ? ctx->runtime.screenHeight / 2 - kSignaturePadSize / 2 : signY;
    p.lastX = p.lastY = -1;
    // Ink is loaded only for a closed pad, so a call while it is open does not discard strokes
    // that are not yet saved.
    if (!p.open) SignatureLoadIntoPad(ctx);
    p.open = 1;
    ctx->runtime.redrawRequest = 1;
    // After a negative result the flag is cleared here, so that the next call loads the ink again.
    if (RunOverlayModal(ctx, kOverlaySignature) < 0) p.open = 0;
    return 0;
}

// Returns 1 for the keys it uses and 0 for others. A failed save leaves the pad open with its ink,
// so the user can try again or cancel.
int SignatureKey(AppContext* ctx, int key)
{
    if (key == kKeyEnter) {
        if (!SignatureSave(ctx)) {
            ShowMessage(ctx, "The signature could not be saved.");
            return 1;
        }
        CloseAndRepaint(ctx);
        return 1;
    }
    if (key == kKeyEscape) {
        CloseAndRepaint(ctx);
        return 1;
    }
    return 0;
}

int SignaturePress(AppContext* ctx, int x, int y)
{
    SignaturePadState& p = Pad(ctx);
    // Only the strip below the separator, down to half a line above the bottom edge, holds
    // buttons; other presses return 0.
    if (y < SeparatorY(p) || y >= p.top + kSignaturePadSize - p.lineHeight / 2 || x < p.buttonX[0]) return 0;
    // Buttons are tested from right to left because their reaches can overlap. With left edges at
    // 15 and 55, a press at 58 is within 50 pixels of both and goes to "Cancel", the one on the
    // right.
    if (x < p.buttonX[2] + kButtonReach && x >= p.buttonX[2]) {
        // Clears only the ink in memory; the stored files stay as they are until the pad is saved.
        std::memset(p.ink, 0, sizeof p.ink);
        p.lastX = p.lastY = -1;
        PaintPad(ctx);
        ctx->runtime.redrawRequest = 1;
        return 1;
    }
    if (x < p.buttonX[1] + kButtonReach && x >= p.buttonX[1]) return SignatureKey(ctx, kKeyEscape);
    if (x < p.buttonX[0] + kButtonReach) return SignatureKey(ctx, kKeyEnter);
    return 0;
}

int SignatureDrag(AppContext* ctx, int x, int y)
{
    SignaturePadState& p = Pad(ctx);
    bool moved = ClampToInk(p, &x, &y);
    // A stroke cannot start outside the ink area, but one under way goes on along the edge. A
    // negative lastX means that no stroke is under way.
    if (p.lastX < 0 && moved) return 0;
    int changed;
    // The box around the new segment is worked out before lastX and lastY are overwritten, since
    // the rows to read back and the area to refresh need both ends.
    int top = std::min(y, p.lastX < 0 ? y : p.lastY), bottom = std::max(y, p.lastX < 0 ? y : p.lastY);
    int left = std::min(x, p.lastX < 0 ? x : p.lastX), right = std::max(x, p.lastX < 0 ? x : p.lastX);
    if (p.lastX < 0) {
        PlotDot(ctx, x, y, 2, kInk);
        changed = 1;
    } else {
        changed = DrawLine(ctx, p.lastX, p.lastY, x, y, 2, kInk);
    }
    p.lastX = x, p.lastY = y;
    if (!changed) return 0;
    // The extra rows take in the pen's thickness: a segment from ink row 10 to 14 reads back rows
    // 9 to 16. Pixels not read back would be lost at the next repaint.
    SyncInkRows(ctx, top - InkTop(p) - 1, bottom - InkTop(p) + 2);
    // Two pixels are added on each side: a segment from x 100 to 110 refreshes 98 to 112, a width
    // of 15.
    RefreshRect(ctx, left - 2, top - 2, right - left + 5, bottom - top + 5);
    ctx->runtime.redrawRequest = 1;
    return 0;
}

int SignatureRelease(AppContext* ctx, int x, int y)
{
    SignaturePadState& p = Pad(ctx);
    ClampToInk(p, &x, &y);
    // Ends the stroke, so the next drag starts with a dot instead of a line from the old point.
    p.lastX = p.lastY = -1;
    return 0;
}

int SignatureSave(AppContext* ctx)
{
    Control* c = SignatureControl(ctx);
    // Without a focused SIGNATURE control nothing is written, yet 1 is returned, so Enter still
    // closes the pad.
    if (!c) return 1;
    std::string signatureName, thumbnailName;
    if (!SignatureFileNames(ctx, c->Value, &signatureName, &thumbnailName)) return 0;
    const SignaturePadState& p = Pad(ctx);
    std::vector<uint8_t> signature, thumbnail;
    EncodeSignature(p.ink, &signature);
    // The ink's screen row is passed because the thumbnail picks rows by screen position; the same
    // ink can give a different thumbnail at another pad height.
    EncodeSignatureThumbnail(p.ink, InkTop(p), &thumbnail);
    // Both files are published together: the flushes of one file instead of two each.
    const BundleFileContent files[] = {
        {signatureName.c_str(), signature.data(), (int)signature.size()},
        {thumbnailName.c_str(), thumbnail.data(), (int)thumbnail.size()},
    };
    return WriteBundleFiles(ctx, files, 2);
}

int SignatureLoadIntoPad(AppContext* ctx)
{
    SignaturePadState& p = Pad(ctx);
    // Cleared first, so the pad starts blank when there is no control, valid name or readable
    // file.
    std::memset(p.ink, 0, sizeof p.ink);
    Control* c = SignatureControl(ctx);
    std::string signatureName, thumbnailName;
    std::vector<uint8_t> data;
    if (!c || !SignatureFileNames(ctx, c->Value, &signatureName, &thumbnailName)) return 0;
    // The longest meaningful file: a run pair for every byte of the area and the end pair.
    if (!ReadBundleBytes(ctx, signatureName, 1 + 2 * (size_t)kSignatureInkBytes + 2, &data)) return 0;
    return DecodeSignature(data.data(), data.size(), p.ink);
}

void SignatureDrawThumbnail(AppContext* ctx, int x, int y, const char* value, int borderColour)
{
    // The frame is drawn before the file is looked up, so a missing thumbnail shows as an empty
    // box. The width is rounded up to whole bytes because the bits are drawn eight at a time: 50
    // would become 56, plus 4 for the border.
    DrawRect(ctx, x - 2, y - 2, (kSignatureThumbWidth + 7) / 8 * 8 + 4, kSignatureThumbHeight + 4, 1, 1, borderColour,
             kBlank);
    std::string signatureName, thumbnailName;
    std::vector<uint8_t> data;
    if (!SignatureFileNames(ctx, value, &signatureName, &thumbnailName)) return;
    if (!ReadBundleBytes(ctx, thumbnailName, kSignatureThumbBytes, &data)) return;
    for (size_t k = 0; k < data.size(); k++)
        DrawPixelBits(ctx, x + 8 * (int)(k % kSignatureThumbRowBytes), y + (int)(k / kSignatureThumbRowBytes), data[k]);
}

void RegisterSignaturePad(AppContext* ctx)
{
    // Static storage keeps the class valid after this function returns, as its address is handed
    // to RegisterOverlay.
    static const OverlayClass signatureOverlay = {
        .name = "signature", .mode = kOverlaySignature, .key = OverlayKey, .press = SignaturePress,
        .drag = OverlayDrag, .release = SignatureRelease, .paint = PaintPad, .close = ClosePad,
    };
    RegisterOverlay(ctx, &signatureOverlay);
}
