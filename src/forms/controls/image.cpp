// IMAGE: a picture from the bundle ("!name") or the host ("@path"), sized from its file when W or
// H is 0; with a handler it takes the focus and a press reports kPendingImage.
#include <cstring>

#include "forms/controls/class_support.h"
#include "forms/paint.h"
#include "forms/paint_internal.h"
#include "forms/submit.h"
#include "graphics/framebuffer.h"
#include "base/app_context.h"

namespace {

const PropertyDef imageProperties[] = {
    H_SETTABLE,
    EXT_INT("focussable", ImageExt, focussable, 0),
    EXT_INT("Cache", ImageExt, Cache, 0),
    EXT_INT("DestW", ImageExt, DestW, 0),
    EXT_INT("DestH", ImageExt, DestH, 0),
    EXT_INT("ScaleOnLoad", ImageExt, ScaleOnLoad, 0),
    EXT_INT("ROFF", ImageExt, ROFF, 0),
    EXT_INT("GOFF", ImageExt, GOFF, 0),
    EXT_INT("BOFF", ImageExt, BOFF, 0),
    EXT_INT("RSCALE", ImageExt, RSCALE, 0),
    EXT_INT("GSCALE", ImageExt, GSCALE, 0),
    EXT_INT("BSCALE", ImageExt, BSCALE, 0),
    EXT_INT("HUE", ImageExt, HUE, 0),
    EXT_INT("SAT", ImageExt, SAT, 0),
    EXT_COL("TransCol", ImageExt, TransCol, kFU),
    VALUE_TEXT("SRC", 255, kFU),
    HANDLER,
    PROPERTIES_END,
};

void CreateImage(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    ImageExt* e = NewExt<ImageExt>(ctx, c);
    e->DestW = e->DestH = -1;
    c->W = c->H = 0;
}

// An IMAGE with a handler takes the focus.
void FinishImage(AppContext* ctx, Control* c)
{
    (void)ctx;
    if (c->Handler && c->Handler[0]) ((ImageExt*)c->ext)->focussable = 1;
}

void ImageApplied(AppContext* ctx, Control* c, const char* name, const char* raw, int previous)
{
    (void)ctx, (void)raw, (void)previous;
    if (std::strcmp(name, "TransCol") == 0) ((ImageExt*)c->ext)->transparent = 1;
}

// Drawn scaled, the picture covers DestW by DestH.
void ImageCoveredSize(const Control* c, int* w, int* h)
{
    const ImageExt* e = (const ImageExt*)c->ext;
    if (!e) return;
    if (e->DestW > 0) *w = e->DestW;
    if (e->DestH > 0) *h = e->DestH;
}

int ImageCanFocus(const Control* c) { return c->ext && ((const ImageExt*)c->ext)->focussable == 1; }

// Space or Enter on an IMAGE with a handler (or focussable): its click, else the submission its
// handler names.
int ActivateImage(AppContext* ctx, Control* c, int* result)
{
    bool hasHandler = c->Handler && c->Handler[0];
    if (!hasHandler && !ImageCanFocus(c)) return 0;
    int clicked = RaiseClickOf(ctx, c);
    if (clicked != 0) return *result = clicked > 0 ? 1 : 0, 1;
    if (hasHandler) return *result = SubmitForm(ctx), 1;
    return 0;
}

void MeasureImage(AppContext* ctx, Control* c)
{
    if (c->W != 0 && c->H != 0) return;
    if (ControlPainter p = ControlPainterAt(ctx, kPainterImageMeasure)) p(ctx, c, 0, 0, 0);
}

void PaintImage(AppContext* ctx, Control* c, int x, int y, int focused)
{
    if (focused) DrawBox(ctx, x - 2, y - 2, c->W + 3, c->H + 3, c->SelBrdr, c->SelBG);
    // Only "!name" and "@path" sources name a picture.
    if (!c->Value || (c->Value[0] != '!' && c->Value[0] != '@')) return;
    if (ControlPainter p = ControlPainterAt(ctx, kPainterImageContent)) p(ctx, c, x, y, focused);
}

}  // namespace

extern const ControlClass imageClass = {
    .tag = "IMAGE", .tagCode = kTagImage, .type = kTypeImage,
    .colourLayout = kColoursBlock, .styleBase = kStyleImage, .selBorderItem = kStyleSelBorderImage,
    .capabilities = kCapField | kCapFocus | kCapBlur | kCapClick,
    .flags = kClassAlwaysPainted | kClassNoBlurRepaint, .focus = kFocusNever, .pendingOnPress = kPendingImage,
    .properties = imageProperties,
    .create = CreateImage, .finish = FinishImage, .applied = ImageApplied,
    .key = IgnoreKey, .activate = ActivateImage,
    .measure = MeasureImage, .coveredSize = ImageCoveredSize, .paint = PaintImage, .placeCaret = CaretOverControl,
    .canFocus = ImageCanFocus,
};
