// LDO (an object-bridge control): its behaviour comes from the component that supplies it through
// the dispatch hooks and the control painters; until that is connected it shows nothing.
#include <algorithm>
#include <cstring>

#include "forms/controls/class_support.h"
#include "forms/markup.h"
#include "forms/page_services.h"
#include "forms/paint.h"
#include "graphics/framebuffer.h"
#include "base/app_context.h"
#include "base/text_utils.h"

namespace {

// Joins a property list and four handlers into one class record for LDO controls. The key, press
// and paint handlers look up their hook or painter on every call, so a component can be connected
// after controls exist.
const PropertyDef bridgeProperties[] = {
    H_SETTABLE, EXT_PTR("ProgId", BridgeExt, ProgId, 255, 0), HANDLER, PROPERTIES_END,
};

void CreateBridge(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    NewExt<BridgeExt>(ctx, c);
}

int BridgeKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)event;
    // A synthetic key never reaches the hook and gets 0, the same answer as when no hook is set.
    if (!synthetic && ctx->interaction.hooks.bridgeKey) return ctx->interaction.hooks.bridgeKey(ctx, c, key);
    return 0;
}

int BridgePress(AppContext* ctx, Control* c, int x, int y, int* result)
{
    // Without a hook *result keeps the caller's value. The hook's answer travels only through
    // *result; the return is kPressGoOn either way.
    if (ctx->interaction.hooks.bridgePress) *result = ctx->interaction.hooks.bridgePress(ctx, c, x, y);
    return kPressGoOn;
}

void PaintBridge(AppContext* ctx, Control* c, int x, int y, int focused)
{
    if (ControlPainter p = ControlPainterAt(ctx, kPainterBridge)) p(ctx, c, x, y, focused);
}

}  // namespace

// A namespace-scope const has internal linkage by default, so extern is needed for other sources
// to link to this record.
extern const ControlClass bridgeClass = {
    .tag = "LDO", .tagCode = kTagBridge, .type = kTypeBridge,
    .colourLayout = kColoursBlock, .styleBase = kStyleImage, .selBorderItem = kStyleSelBorderImage,
    .capabilities = kCapField | kCapFocus | kCapBlur | kCapClick,
    .flags = kClassFormField | kClassAlwaysPainted | kClassTakesKeys, .focus = kFocusStop,
    .properties = bridgeProperties,
    .create = CreateBridge,
    .key = BridgeKey, .press = BridgePress,
    .paint = PaintBridge,
};
