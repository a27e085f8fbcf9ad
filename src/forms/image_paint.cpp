// The IMAGE control's picture: drawing its file (decoded at each paint or kept decoded with the
// control), measuring a hidden one, and dropping the kept copy when the source changes.
#include "forms/image_paint.h"

#include <algorithm>
#include <vector>

#include "base/allocator.h"
#include "base/app_context.h"
#include "forms/control.h"
#include "forms/paint.h"
#include "graphics/graphics_block.h"
#include "graphics/image.h"

namespace {

ImageExt* ImageExtOf(Control* c)
{
    if (!c || ClassOf(c).tagCode != kTagImage || !c->ext) return nullptr;
    return (ImageExt*)c->ext;
}

// The decoded picture kept with a control: its size and 3 bytes a pixel.
struct KeptImage {
    int32_t width, height;
    uint8_t rgb[1];
};

// Decodes the control's file into a kept 24-bit copy (page memory). Null on any failure.
KeptImage* LoadKeptImage(AppContext* ctx, Control* c, ImageExt* e, ImageSource* src, const ImageHeader* h)
{
    int64_t pixels = (int64_t)h->width * h->height;
    if (pixels <= 0 || pixels > kMaxCachedImagePixels) return nullptr;
    AdoptFileTransparency(h, &e->transparent, &e->TransCol);
    std::vector<uint16_t> buffer((size_t)pixels, (uint16_t)e->TransCol);
    if (DecodeImageRows(src, h, buffer.data(), h->width, h->height, 0, 0, &e->transparent, &e->TransCol) != IMAGE_OK)
        return nullptr;
    KeptImage* kept = (KeptImage*)PageTrackedBlock(ctx, sizeof(KeptImage) + (size_t)pixels * 3);
    kept->width = h->width;
    kept->height = h->height;
    Rgb565ToRgb24(buffer.data(), (size_t)pixels, kept->rgb);
    (void)c;
    return kept;
}

void DrawKeptImage(AppContext* ctx, Control* c, ImageExt* e, int x, int y)
{
    const KeptImage* kept = (const KeptImage*)e->image;
    int w = kept->width, h = kept->height;
    int dw = e->DestW, dh = e->DestH;
    // A missing destination size keeps the aspect ratio; both missing: the image's own size.
    if (dw <= 0 && dh <= 0) dw = w, dh = h;
    else if (dw <= 0) dw = (int)std::max<int64_t>(1, (int64_t)dh * w / h);
    else if (dh <= 0) dh = (int)std::max<int64_t>(1, (int64_t)dw * h / w);
    ColourAdjust adjust;
    adjust.roff = e->ROFF, adjust.goff = e->GOFF, adjust.boff = e->BOFF;
    adjust.rscale = e->RSCALE, adjust.gscale = e->GSCALE, adjust.bscale = e->BSCALE;
    adjust.hue = e->HUE, adjust.sat = e->SAT;
    DrawImage24(ctx, x, y, dw, dh, w, h, kept->rgb, e->transparent, e->TransCol, adjust);
    (void)c;
}

}  // namespace

void PaintImagePicture(AppContext* ctx, Control* c, int x, int y, int focused)
{
    (void)focused;
    ImageExt* e = ImageExtOf(c);
    if (!e || !c->Value) return;
    if (e->image) {
        DrawKeptImage(ctx, c, e, x, y);
        return;
    }
    ImageSource src;
    if (OpenImageFile(ctx, c->Value, &src) != IMAGE_OK) return;  // nothing drawn; the control keeps its size
    ImageHeader h;
    if (ReadImageHeader(&src, &h) == IMAGE_OK) {
        c->W = h.width;
        c->H = h.height;
        if (e->Cache || e->DestW > 0 || e->DestH > 0) {
            e->image = LoadKeptImage(ctx, c, e, &src, &h);
            if (e->image) DrawKeptImage(ctx, c, e, x, y);
        } else {
            GraphicsBlock& g = ctx->graphics;
            DecodeImageRows(&src, &h, g.framebuffer, g.framebufferWidth, g.framebufferHeight, x, y, &e->transparent,
                            &e->TransCol);
        }
    }
    CloseImageFile(&src);
}

void MeasureImageControl(AppContext* ctx, Control* c, int x, int y, int focused)
{
    (void)x, (void)y, (void)focused;
    if (!ImageExtOf(c) || !c->Value || (c->W != 0 && c->H != 0)) return;
    ImageSource src;
    if (OpenImageFile(ctx, c->Value, &src) != IMAGE_OK) return;
    ImageHeader h;
    if (ReadImageHeader(&src, &h) == IMAGE_OK) {
        c->W = h.width;
        c->H = h.height;
    }
    CloseImageFile(&src);
}

void ReleaseKeptImage(AppContext* ctx, Control* c)
{
    ImageExt* e = ImageExtOf(c);
    if (!e || !e->image) return;
    lFree(ctx, e->image);
    e->image = nullptr;
}

void RegisterImagePainters(AppContext* ctx)
{
    SetControlPainter(ctx, kPainterImageContent, PaintImagePicture);
    SetControlPainter(ctx, kPainterImageMeasure, MeasureImageControl);
}
