// LDO: a control that hosts an object of a bridge plug-in. The object itself, its painting and
// its input come from the devices folder through the context's hooks and painter slot. The object
// is created once the tag's attributes are all read (it is given the control's position and size)
// or when a script sets the ProgId later. Script properties and members the tables do not list
// belong to the object.
#include <cstring>

#include "forms/controls/class_support.h"
#include "forms/form_objects.h"
#include "forms/paint.h"
#include "base/app_context.h"

namespace {

const PropertyDef bridgeProperties[] = {
    H_SETTABLE, EXT_PTR("ProgId", BridgeExt, ProgId, 255, kFU), HANDLER, PROPERTIES_END,
};

void CreateBridge(AppContext* ctx, Control* c, int fontHeight)
{
    (void)fontHeight;
    NewExt<BridgeExt>(ctx, c);
}

void CreateObject(AppContext* ctx, Control* c)
{
    if (ctx->page.bridge.progIdSet) ctx->page.bridge.progIdSet(ctx, c);
}

void FinishBridge(AppContext* ctx, Control* c) { CreateObject(ctx, c); }

// A ProgId set by a script creates the object at once; from the markup it waits for the finish.
void BridgeApplied(AppContext* ctx, Control* c, const char* name, const char* raw, int previous)
{
    (void)raw;
    (void)previous;
    if (!ctx->page.building && std::strcmp(name, "ProgId") == 0) CreateObject(ctx, c);
}

int BridgeKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)event;
    if (!synthetic && ctx->interaction.hooks.bridgeKey) return ctx->interaction.hooks.bridgeKey(ctx, c, key);
    return 0;
}

// A press whose handling left the page (an event handler loaded another one) ends there: the
// control is gone.
int BridgePress(AppContext* ctx, Control* c, int x, int y, int* result)
{
    uint32_t generation = ctx->page.pageGeneration;
    if (ctx->interaction.hooks.bridgePress) *result = ctx->interaction.hooks.bridgePress(ctx, c, x, y);
    return ctx->page.pageGeneration != generation ? kPressDone : kPressGoOn;
}

void PaintBridge(AppContext* ctx, Control* c, int x, int y, int focused)
{
    if (ControlPainter p = ControlPainterAt(ctx, kPainterBridge)) p(ctx, c, x, y, focused);
}

// "#obj.Member(args)" as a statement, "#obj.Property(args) = value" included.
int BridgeMethod(AppContext* ctx, Control* c, const char* name)
{
    if (!name[0] || std::strcmp(name, "$") == 0) return -1;  // "#obj(...)": the object has no such member
    return ctx->page.bridge.method ? ctx->page.bridge.method(ctx, c, name, nullptr, 0) : -1;
}

// "#obj.Property" reads the object's property; "#obj.Member(args)" in an expression is the
// member's result.
int BridgeGetProperty(AppContext* ctx, Control* c, const char* name, ScriptValue* out, int wantText)
{
    const BridgeHooks& b = ctx->page.bridge;
    if (!name[0]) return -1;
    if (NextIsOpenParen(ctx)) return b.method ? b.method(ctx, c, name, out, wantText) : -1;
    return b.getProperty ? b.getProperty(ctx, c, name, out, wantText) : -1;
}

// A write of a name the tables do not list goes to the object. After the tables stored the
// ProgId (previous set) the class sees it applied, which creates the object.
int BridgeSetProperty(AppContext* ctx, Control* c, const char* name, const ScriptValue* value, const double* previous)
{
    if (previous) {
        BridgeApplied(ctx, c, name, value->type == ValueString && value->text ? value->text : "", (int)*previous);
        return 1;
    }
    return ctx->page.bridge.setProperty ? ctx->page.bridge.setProperty(ctx, c, name, value) : -1;
}

}  // namespace

extern const ControlClass bridgeClass = {
    .tag = "LDO", .tagCode = kTagBridge, .type = kTypeBridge,
    .colourLayout = kColoursBlock, .styleBase = kStyleImage, .selBorderItem = kStyleSelBorderImage,
    .capabilities = kCapField | kCapFocus | kCapBlur | kCapClick,
    .flags = kClassFormField | kClassAlwaysPainted | kClassTakesKeys, .focus = kFocusStop,
    .properties = bridgeProperties,
    .create = CreateBridge, .finish = FinishBridge, .applied = BridgeApplied,
    .key = BridgeKey, .press = BridgePress,
    .paint = PaintBridge,
    .method = BridgeMethod, .getProperty = BridgeGetProperty, .setProperty = BridgeSetProperty,
};
