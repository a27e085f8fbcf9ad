// SIGNATURE: a TEXT-family field whose value names the stored signature. It is painted as a box
// of the thumbnail's size; Enter (or a press) opens the signature pad.
#include <cstring>

#include "forms/controls/class_support.h"
#include "forms/signature_pad.h"
#include "forms/text_field.h"
#include "graphics/framebuffer.h"
#include "base/app_context.h"

namespace {

// A signature field holds a text value that names a stored picture, and shows the picture in a box
// whose size comes from the page. Completion and settling both take that size over, so a width or
// height from markup does not last. Keys go to the shared one-line handler, while the picker
// function opens the pad. The value is kept directly in Value without an edit buffer, so its
// length has to be measured again when the text is replaced.
const PropertyDef signatureProperties[] = {
    H_READONLY, EXT_INT("SignX", SignatureExt, SignX, 0), EXT_INT("SignY", SignatureExt, SignY, 0), HANDLER,
    PROPERTIES_END,
};

void CreateSignature(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    SignatureExt* e = NewExt<SignatureExt>(ctx, c);
    // Both coordinates start at -1 rather than at the position 0, 0.
    e->SignX = e->SignY = -1;
}

void SettleSignature(AppContext* ctx, Control* c)
{
    c->W = ctx->page.signatureBoxWidth;
    c->H = ctx->page.signatureBoxHeight;
}

void FinishSignature(AppContext* ctx, Control* c)
{
    SettleSignature(ctx, c);
    // A length that is already set is kept; only 0 causes a measurement.
    if (c->textLength == 0) c->textLength = (int)std::strlen(c->Value);
    c->caretColumn = c->scrollColumn = 0;
}

const char* SignatureValue(AppContext* ctx, Control* c)
{
    (void)ctx;
    return c->Value;
}

void SetSignatureValue(AppContext* ctx, Control* c, const char* text)
{
    StoreValue(ctx, c, text, 0);
    // Measured from the stored Value rather than from the argument, so the length fits what was
    // actually kept.
    c->textLength = (int)std::strlen(c->Value);
    // The caret stands at scrollColumn plus caretColumn. With 5 and 3, a new text of 6 characters
    // resets both to 0, while one of 8 leaves them.
    if (c->textLength < c->scrollColumn + c->caretColumn) c->scrollColumn = c->caretColumn = 0;
}

// An Enter sent by a press does nothing but raise the click.
int SignatureKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)event;
    if (synthetic && key == kKeyEnter) return 0;
    return SingleLineKey(ctx, c, key);
}

int SignatureDoublePress(AppContext* ctx, Control* c, int x, int y)
{
    (void)x, (void)y;
    SelectAllText(ctx, c);
    return 0;
}

// The box, then the stored thumbnail in its white frame over it.
void PaintSignatureField(AppContext* ctx, Control* c, int x, int y, int focused)
{
    // The box reaches one pixel beyond the thumbnail on each side, hence the offset of -1 and the
    // 2 added to the size.
    if (focused)
        DrawBox(ctx, x - 1, y - 1, c->W + 2, c->H + 2, c->SelBrdr, c->SelBG);
    else
        DrawBox(ctx, x - 1, y - 1, c->W + 2, c->H + 2, c->Brdr, c->BG);
    SignatureDrawThumbnail(ctx, x, y, c->Value, focused ? c->SelBrdr : c->Brdr);
}

int OpenPad(AppContext* ctx, Control* c)
{
    (void)c;
    return SignaturePadOpen(ctx);
}

void CaretOverSignature(AppContext* ctx, Control* c, int x, int y) { SetCaretRect(ctx, x, y, c->W + 2, c->H + 2); }

}  // namespace

// The class shares kTypeText with the text fields, so subtype and tagCode are what tell it apart.
extern const ControlClass signatureClass = {
    .tag = "SIGNATURE", .tagCode = kTagSignature, .type = kTypeText, .subtype = kFieldSignature,
    .colourLayout = kColoursBlock, .styleBase = kStyleSignature, .selBorderItem = kStyleSelBorderSignature,
    .capabilities = kCapField | kCapFocus | kCapBlur | kCapClick,
    .flags = kClassTextFamily | kClassFormField | kClassOpensPicker | kClassTakesKeys, .focus = kFocusStop,
    .properties = signatureProperties,
    .create = CreateSignature, .finish = FinishSignature,
    .valueText = SignatureValue, .setValueText = SetSignatureValue, .submittedValue = SubmittedValueText,
    .key = SignatureKey, .doublePress = SignatureDoublePress,
    .settle = SettleSignature, .paint = PaintSignatureField, .placeCaret = CaretOverSignature,
    .openPicker = OpenPad,
};
