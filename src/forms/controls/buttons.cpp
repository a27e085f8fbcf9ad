// LINK, BUTTON, SUBMIT and CANCEL: controls that do something when pressed. The buttons show
// pressed while the pointer holds them (scrollColumn 1 = held, 2 = released by a message box).
#include <algorithm>

#include "forms/controls/class_support.h"
#include "forms/page_loader.h"
#include "forms/paint.h"
#include "forms/submit.h"
#include "forms/text_field.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "base/text_utils.h"
#include "forms/repaint_marks.h"

namespace {

// Both colours live in ButtonExt, so a class that lists BEVEL needs CreateButton, or another
// create that hangs a ButtonExt on the control.
#define BEVEL EXT_COL("BtnLtCol", ButtonExt, BtnLtCol, 0), EXT_COL("BtnDkCol", ButtonExt, BtnDkCol, 0)

const PropertyDef linkProperties[] = {
    H_READONLY, EXT_ARR("URL", LinkExt, URL, kLinkUrlCapacity, 0), HANDLER, PROPERTIES_END,
};
const PropertyDef buttonProperties[] = {H_READONLY, BEVEL, HANDLER, PROPERTIES_END};
// The URL of a SUBMIT is stored in the control's Handler field, the one ActivateSubmit tests.
// HANDLER is left out because it would give the same field a second name.
const PropertyDef submitProperties[] = {H_READONLY, BEVEL, CTL_PTR("URL", Handler, 0, 0), PROPERTIES_END};
const PropertyDef cancelProperties[] = {H_READONLY, BEVEL, PROPERTIES_END};

void CreateLink(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    // The record comes zero-filled, so URL is an empty string until markup or a script sets it;
    // ActivateLink relies on that.
    NewExt<LinkExt>(ctx, c);
}

void CreateButton(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    const auto& s = ctx->page.styleItems;
    ButtonExt* e = NewExt<ButtonExt>(ctx, c);
    // The page's colours are copied, so a later change of the style items does not reach a button
    // that already exists.
    e->BtnLtCol = s[kStyleButtonLight];
    e->BtnDkCol = s[kStyleButtonDark];
}

// A LINK is followed by the dispatch; its key raises nothing.
int LinkKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)ctx, (void)c, (void)key, (void)synthetic;
    *event = -1;
    // With the event at -1, ControlKeyHandler returns this 1 at once: the form is refreshed, no
    // click is raised and the focus stays.
    return 1;
}

void PaintLink(AppContext* ctx, Control* c, int x, int y, int focused)
{
    // The box goes first: it would cover the text, and for a focused link it also sets the text
    // colour SelFG.
    DrawFocusBox(ctx, c, x, y, focused);
    DrawClipped(ctx, x, y, c->Value, c->Style, x + c->W);
}

int ActivateLink(AppContext* ctx, Control* c, int* result)
{
    int clicked = RaiseClickOf(ctx, c);
    // The comma expression stores *result and then returns 1, meaning handled. A sub that ran
    // gives *result 1, a failed script or a quit gives 0, and in both cases the address is not
    // followed.
    if (clicked != 0) return *result = clicked > 0 ? 1 : 0, 1;
    const LinkExt* e = (const LinkExt*)c->ext;
    // Without an address the function returns 0 and leaves *result untouched.
    if (!e || !e->URL[0]) return 0;
    char address[kLinkUrlCapacity];
    // The address is copied out of the extension record, which is page memory, so following the
    // link does not depend on that record.
    CopyText(address, sizeof address, e->URL);
    ctx->page.nav.pendingResult = kPendingLink;
    *result = FollowLink(ctx, address);
    return 1;
}

// The BUTTON reports itself; its click is raised by its key.
int ActivateButton(AppContext* ctx, Control* c, int* result)
{
    (void)c, (void)result;
    // Only the pending result is set; returning 0 leaves the key to UnrepaintedKey, after which
    // ControlKeyHandler raises the click. Raising it here too would run the sub twice.
    ctx->page.nav.pendingResult = kPendingButton;
    return 0;
}

// A SUBMIT with an address: its click, else the submission.
int ActivateSubmit(AppContext* ctx, Control* c, int* result)
{
    // This test comes before the click, so a SUBMIT without an address returns 0 with no event
    // raised here.
    if (!c->Handler || !c->Handler[0]) return 0;
    int clicked = RaiseClickOf(ctx, c);
    // A sub that ran replaces the submission; SubmitForm is reached only when the click returned
    // 0.
    if (clicked != 0) return *result = clicked > 0 ? 1 : 0, 1;
    return *result = SubmitForm(ctx), 1;
}

// CANCEL empties the page's editable text fields.
int ActivateCancel(AppContext* ctx, Control* c, int* result)
{
    (void)c;
    ClearTextFields(ctx);
    *result = 1;
    return 1;
}

// A press holds the button down; the release decides.
int ButtonPress(AppContext* ctx, Control* c, int x, int y, int* result)
{
    (void)x, (void)y;
    int left, top;
    ControlScreenPosition(ctx, c, &left, &top);
    // The held state must be set before the repaint, since PaintButton draws the pressed look only
    // for 1.
    c->scrollColumn = 1;
    MarkControl(ctx, c);
    // The area reaches 2 pixels out at the left and top and 4 at the right and bottom: left 100
    // with W 80 covers 98 to 184.
    ShowRect(ctx, left - 2, top - 2, c->W + 6, c->H + 6);
    *result = 0;
    return kPressDone;
}

// Dragging off the held button shows it released, back on it held again.
int ButtonDrag(AppContext* ctx, Control* c, int x, int y)
{
    int pressed = ControlContains(ctx, c, x, y) ? 1 : 0;
    // The first test asks whether the look has to change, the second lets only 0 and 1 flip. Held
    // (1) with the pointer off the button becomes 0; state 2 stays 2 even with the pointer on it.
    if ((c->scrollColumn == 1) != (pressed == 1) && (c->scrollColumn == 0 || c->scrollColumn == 1)) {
        c->scrollColumn = pressed;
        MarkControl(ctx, c);
        ctx->runtime.redrawRequest = 1;
    }
    return 0;
}

// Only a button still held reacts. If a drag has already set the state to 0, letting go returns
// kReleaseNothing, and so does state 2.
int ButtonRelease(AppContext* ctx, Control* c, int x, int y)
{
    if (c->scrollColumn != 1) return kReleaseNothing;
    c->scrollColumn = 0;
    MarkControl(ctx, c);
    ctx->runtime.redrawRequest = 1;
    return ControlContains(ctx, c, x, y) ? kReleaseEnter : kReleaseOutside;
}

// The button is at least as wide as its caption.
void SettleButton(AppContext* ctx, Control* c)
{
    // The limit of 2^28 either way keeps an extreme W from markup within a range the comparison
    // below handles.
    int minWidth = std::clamp(c->W, -(1 << 28), 1 << 28);
    // One digit's width is added for each side. With W 60, a caption of 70 and digits of 8, W
    // becomes 86; a W of 100 stays. A caption that gets shorter later does not shrink the button
    // again.
    int caption = TextWidthEx(ctx, c->Value ? c->Value : "", c->Style, 0, 0, 0, 1) + 2 * ctx->graphics.digitWidth;
    int width = minWidth > caption ? minWidth : caption;
    if (width != c->W) c->W = width;
}

void PaintButton(AppContext* ctx, Control* c, int x, int y, int focused)
{
    // A button without its record falls back to the page's current bevel colours.
    const ButtonExt* e = (const ButtonExt*)c->ext;
    int light = e ? e->BtnLtCol : ctx->page.styleItems[kStyleButtonLight];
    int dark = e ? e->BtnDkCol : ctx->page.styleItems[kStyleButtonDark];
    // SettleButton has made W at least the caption's width before the page is painted.
    DrawButtonAtWidth(ctx, x, y, c->Value, c->W, c->BG, focused ? c->SelBrdr : c->Brdr, c->SelBG, focused, c->Style,
                      c->scrollColumn == 1, light, dark);
}

void CaretOnButton(AppContext* ctx, Control* c, int x, int y)
{
    // The caret rectangle is one text line high, whatever the button's H, and starts one pixel to
    // the right of it.
    SetCaretRect(ctx, x + 1, y, c->W, ctx->graphics.fontHeight);
}

constexpr uint32_t kButtonFlags = kClassFormField | kClassFontHeight | kClassPressable | kClassWideHit;

}  // namespace

// LINK has no press, drag or release handler, so it never enters the held state of the buttons.
// Its click comes from ActivateLink, not from its key.
extern const ControlClass linkClass = {
    .tag = "LINK", .tagCode = kTagLink, .type = kTypeLink,
    .colourLayout = kColoursBlock, .styleBase = kStyleLink, .selBorderItem = kStyleSelBorderLink,
    .capabilities = kCapField | kCapFocus | kCapBlur | kCapClick, .flags = kClassFormField | kClassFontHeight,
    .focus = kFocusStop, .pendingOnPress = kPendingLink,
    .properties = linkProperties,
    .create = CreateLink,
    .key = LinkKey, .activate = ActivateLink,
    .paint = PaintLink, .placeCaret = CaretOverControl,
};

// Enter passes UnrepaintedKey with the event still set to click. If no sub runs, no script fails
// and the key is not synthetic, ControlKeyHandler then moves the focus on.
extern const ControlClass buttonClass = {
    .tag = "BUTTON", .tagCode = kTagButton, .type = kTypeButton,
    .colourLayout = kColoursBlock, .styleBase = kStyleButton, .selBorderItem = kStyleSelBorderButton,
    .capabilities = kCapField | kCapFocus | kCapBlur | kCapClick, .flags = kButtonFlags,
    .focus = kFocusStop, .pendingOnPress = kPendingButton,
    .properties = buttonProperties,
    .create = CreateButton,
    .key = UnrepaintedKey, .activate = ActivateButton, .press = ButtonPress, .drag = ButtonDrag, .release = ButtonRelease,
    .settle = SettleButton, .paint = PaintButton, .placeCaret = CaretOnButton,
};

// SUBMIT and CANCEL share kTypeSubmit, so ClassOfType needs the subtype to tell them apart; keep
// the two subtypes different.
extern const ControlClass submitClass = {
    .tag = "SUBMIT", .tagCode = kTagSubmit, .type = kTypeSubmit, .subtype = kSubmitSubtype,
    .colourLayout = kColoursBlock, .styleBase = kStyleButton, .selBorderItem = kStyleSelBorderButton,
    .flags = kButtonFlags | kClassSubmitButton, .focus = kFocusStop, .pendingOnPress = kPendingSubmit,
    .properties = submitProperties,
    .create = CreateButton,
    .submittedValue = SubmittedValueText,
    .key = UnrepaintedKey, .activate = ActivateSubmit,
    .press = ButtonPress, .drag = ButtonDrag, .release = ButtonRelease,
    .settle = SettleButton, .paint = PaintButton, .placeCaret = CaretOnButton,
};

extern const ControlClass cancelClass = {
    .tag = "CANCEL", .tagCode = kTagCancel, .type = kTypeSubmit, .subtype = kCancelSubtype,
    .colourLayout = kColoursBlock, .styleBase = kStyleButton, .selBorderItem = kStyleSelBorderButton,
    .flags = kButtonFlags | kClassSubmitButton, .focus = kFocusStop, .pendingOnPress = kPendingSubmit,
    .properties = cancelProperties,
    .create = CreateButton,
    .submittedValue = SubmittedValueText,
    .key = UnrepaintedKey, .activate = ActivateCancel,
    .press = ButtonPress, .drag = ButtonDrag, .release = ButtonRelease,
    .settle = SettleButton, .paint = PaintButton, .placeCaret = CaretOnButton,
};
