// The object bridge between LDO controls and bridge plug-ins.
#include "devices/object_bridge.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "base/app_context.h"
#include "base/library_loader.h"
#include "forms/control.h"
#include "forms/focus.h"
#include "forms/page_services.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "lumo_plugin.h"
#include "script/builtins.h"
#include "script/expression.h"
#include "script/script_errors.h"
#include "script/tokenizer.h"

// Hosts plug-in objects for page controls. BridgeCreate loads a library, resolves its exports into
// a BridgeObject, links that into the context's list and hands the plug-in a table of host
// services. Painting, input, properties and members go from a Control through ObjectOf to the
// object's function pointers. Plug-in code can call back and release the page, so a PluginCall
// raises callDepth around such calls. Release then just marks the objects, and DestroyReleased
// frees them once the depth is back at zero. New code that calls a plug-in needs the same guard
// and a fresh look at released before a further call.
struct BridgeObject {
    AppContext* ctx = nullptr;
    Control* control = nullptr;  // null once the page released it
    void* library = nullptr;
    LumoHandle handle = 0;
    // The plug-in receives the address of this table through SetContext, so it lives inside the
    // object and not on BridgeCreate's stack.
    LumoHostServices services = {};
    // A marked object stays in the list, with its library loaded, until callDepth reaches zero.
    bool released = false;
    BridgeObject* next = nullptr;

    // The exports of the library. CreateControl is required; the others stay null when they do not
    // resolve, and callers test them before use.
    LumoCreateControl createControl = nullptr;
    LumoCleanup cleanup = nullptr;
    LumoPaint paint = nullptr;
    LumoMoveControl moveControl = nullptr;
    LumoPutPropertyStr putPropertyStr = nullptr;
    LumoPutPropertyNum putPropertyNum = nullptr;
    LumoGetPropertyStr getPropertyStr = nullptr;
    LumoGetPropertyNum getPropertyNum = nullptr;
    LumoInvokeMethod invokeMethod = nullptr;
    LumoGetMethodParamTypes getMethodParamTypes = nullptr;
    LumoGetError getError = nullptr;
    LumoGetLastReturnValueNum lastNum = nullptr;
    LumoGetLastReturnValueStr lastStr = nullptr;
    LumoMouseDown mouseDown = nullptr;
    LumoKeyDown keyDown = nullptr;
    LumoSetContext setContext = nullptr;
};

namespace {

constexpr const char* kDefaultBridge = "ldobridge.so";
constexpr int kMaxMemberArguments = 19;  // with an assigned value: one more
// A failed invocation raises the same error number as an unknown member; what differs is the text
// that goes with it.
constexpr int kInvokeError = kErrMethodNotFound;

// Cleanup is code of the library, so it runs before the unload, and the object is deleted last
// because its services table may still be used by Cleanup. The caller must have unlinked the
// object. A handle of 0 skips Cleanup, which suits an object whose creation failed.
void Destroy(BridgeObject* o)
{
    if (o->handle && o->cleanup) o->cleanup(o->handle);
    if (o->library) UnloadLibrary(o->library);
    delete o;
}

// Destroys the released objects once no plug-in call runs.
void DestroyReleased(AppContext* ctx)
{
    DevicesBlock& d = ctx->devices;
    if (d.callDepth > 0) return;
    d.callDepth++;  // a Cleanup that reaches back does not start this again
    for (;;) {
        // The search starts again at the head after each destruction, because a Cleanup that calls
        // back can add objects to the list or mark others in it.
        BridgeObject** link = &d.bridgeObjects;
        while (*link && !(*link)->released) link = &(*link)->next;
        BridgeObject* o = *link;
        if (!o) break;
        *link = o->next;
        // The object is out of the list by now, so code reached from its Cleanup cannot find it
        // there and destroy it twice.
        Destroy(o);
    }
    d.callDepth--;
}

// Counts a call into a plug-in; the outermost one destroys what was released meanwhile.
struct PluginCall {
    AppContext* ctx;
    explicit PluginCall(AppContext* c) : ctx(c) { ctx->devices.callDepth++; }
    ~PluginCall()
    {
        // The count drops first, since DestroyReleased refuses to work above zero. With two nested
        // calls the inner one goes from 2 to 1 and destroys nothing, the outer one goes from 1 to
        // 0 and sweeps. An object pointer may be dangling once the outermost guard is gone.
        if (--ctx->devices.callDepth == 0) DestroyReleased(ctx);
    }
    // A copy would lower callDepth a second time and let the sweep run inside a plug-in call.
    PluginCall(const PluginCall&) = delete;
    PluginCall& operator=(const PluginCall&) = delete;
};

// The common gate for painting, input, properties and members. It gives null for a control of
// another type, for a released object and for one whose handle is still 0 because CreateControl
// has not returned.
BridgeObject* ObjectOf(const Control* c)
{
    if (!c || c->type != kTypeBridge || !c->ext) return nullptr;
    auto* o = (BridgeObject*)((const BridgeExt*)c->ext)->object;
    return o && !o->released && o->handle ? o : nullptr;
}

// --- host services ------------------------------------------------------------------------------

AppContext* Ctx(void* host) { return ((BridgeObject*)host)->ctx; }

// The first argument of each service is the BridgeObject that heads the services table. The
// drawing services need just its ctx, so they do not ask whether the page still exists.
void ServiceLine(void* h, int x1, int y1, int x2, int y2, int width, int colour)
{
    DrawLine(Ctx(h), x1, y1, x2, y2, width, colour);
}
void ServiceRect(void* h, int x, int y, int w, int hh, int border, int fill, int borderColour, int fillColour)
{
    DrawRect(Ctx(h), x, y, w, hh, border, fill, borderColour, fillColour);
}
void ServiceGlyph(void* h, int x, int y, int code, int flags)
{
    AppContext* ctx = Ctx(h);
    DrawGlyph(ctx, x, y, code, flags, 0, ctx->graphics.framebufferWidth);
}
void ServiceText(void* h, int x, int y, const char* text, int flags, int right, int stop)
{
    if (text) DrawText(Ctx(h), x, y, text, flags, right, stop);
}
int ServiceLineHeight(void* h) { return Ctx(h)->graphics.fontHeight; }
int ServiceColour(void* h, int colour) { return SetDrawColour(Ctx(h), colour); }
int ServiceWidth(void* h, const char* text, int flags) { return text ? TextWidth(Ctx(h), text, flags) : 0; }
void ServiceFill(void* h, int x, int y, int w, int hh, int colour) { FillRect(Ctx(h), x, y, w, hh, colour); }

// Runs "<control>_<event>" for the object's own control (not whichever has the focus); nothing
// once its page is gone.
int ServiceEvent(void* h, const char* event)
{
    auto* o = (BridgeObject*)h;
    AppContext* ctx = o->ctx;
    if (!o->control || o->released || !event || !ctx->page.pageHasScript) return 0;
    // A control named "Box1" and the event "Click" give "Box1_Click".
    std::string sub = std::string(o->control->Name) + "_" + event;
    // A name of exactly 100 characters still runs; a longer one is dropped without a script error.
    if (sub.size() > 100) return 0;
    // The handler may load another page. The guard keeps this object in memory until the handler
    // has returned, even when the plug-in raised the event outside a counted call.
    PluginCall call(ctx);
    return RunPageEvent(ctx, sub.c_str());
}

void ServiceFocus(void* h, int previous)
{
    auto* o = (BridgeObject*)h;
    if (o->control && !o->released) FocusNext(o->ctx, previous);
}

// F is deduced from the slot, so the cast follows the field's declared type. The signature itself
// is not checked: the export has to match it.
template <typename F>
void Resolve(void* library, const char* name, F* slot)
{
    *slot = (F)ResolveSymbol(library, name);
}

// --- properties and members ---------------------------------------------------------------------

int PropertyMissing(AppContext* ctx, const char* name)
{
    // The 0 returned here is the caller's failure result, so raising the error and leaving fit in
    // one return statement.
    RaiseScriptErrorText(ctx, "Form Object Property Not Found ", name, kErrFormPropertyNotFound);
    return 0;
}

int InvokeFailed(AppContext* ctx, const char* detail)
{
    RaiseScriptErrorText(ctx, "Error Invoking Ole Object", detail ? detail : "", kInvokeError);
    return 0;
}

// One argument read by its letter.
struct MemberArgument {
    char letter = 0;
    int32_t integer = 0;
    double real = 0;
    ScriptValue text;
};

// Looks at the current token without reading on, so NextToken must have run before.
bool IsDelimiter(AppContext* ctx, char c)
{
    const ScriptToken& t = ctx->script.token;
    return t.kind == TokenDelimiter && t.text[0] == c;
}

// Reads values by letters ("i", "n", "s"; a blank makes the rest optional) into args from *count
// on. Returns 1, or 0 after an error.
int ReadMemberArguments(AppContext* ctx, const char* letters, MemberArgument* args, int* count, int capacity)
{
    char signature[2 * (kMaxMemberArguments + 1) + 2];
    void* destinations[kMaxMemberArguments + 1];
    int n = 0, length = 0;
    for (const char* p = letters; *p; p++) {
        if (*p == ' ') {
            if (length < (int)sizeof signature - 1) signature[length++] = ' ';
            continue;
        }
        if (*p != 'i' && *p != 'n' && *p != 's') return InvokeFailed(ctx, "Unknown Parameter Type");
        // Values of an earlier call count too. With a capacity of 19 and nothing read yet, the
        // 20th letter fails; nothing has been taken from the script at that point.
        if (*count + n >= capacity) return InvokeFailed(ctx, "Too Many Parameters");
        MemberArgument& a = args[*count + n];
        a.letter = *p;
        if (*p == 's') a.text.type = ValueString;
        destinations[n++] = *p == 'i' ? (void*)&a.integer : *p == 'n' ? (void*)&a.real : (void*)&a.text;
        signature[length++] = *p;
    }
    signature[length] = 0;
    // Without letters nothing is read and the result is 0 values, which is a success. When
    // optional values are left out, count grows by those actually read, not by the number of
    // letters.
    int read = n ? GetLBasicParamsList(ctx, signature, destinations, n) : 0;
    if (read < 0 || ctx->script.scriptError) {
        *count += n;  // the caller frees what was read
        return 0;
    }
    *count += read;
    return 1;
}

void FreeArguments(MemberArgument* args, int count)
{
    for (int k = 0; k < count; k++)
        if (args[k].text.text) FreeTemporary(&args[k].text);
}

}  // namespace

// --- life of the objects --------------------------------------------------------------------------

int BridgeCreate(AppContext* ctx, Control* c)
{
    if (!c || c->type != kTypeBridge || !c->ext) return 0;
    auto* e = (BridgeExt*)c->ext;
    // Setting the ProgId of a control that already has an object keeps that object, whatever the
    // new text says.
    if (e->object) return 1;
    if (!e->ProgId || !e->ProgId[0]) return 0;
    std::string progId = e->ProgId;
    std::string libraryName = kDefaultBridge;
    std::string className = progId;
    // The first "::" splits the text: "charts.so::Pie" loads charts.so and creates the class
    // "Pie". Without a separator the whole ProgId is the class name in the default library.
    if (size_t at = progId.find("::"); at != std::string::npos) {
        libraryName = progId.substr(0, at);
        className = progId.substr(at + 2);
    }
    void* library = LoadLibraryBeside(ctx->runtime.bundleFileName, libraryName.c_str());
    if (!library) return 0;
    auto* o = new BridgeObject();
    o->ctx = ctx;
    o->control = c;
    o->library = library;
    Resolve(library, "CreateControl", &o->createControl);
    if (!o->createControl) {
        // The object is not in the list yet and has no handle, so this just unloads the library
        // and frees the memory.
        Destroy(o);
        return 0;
    }
    Resolve(library, "Cleanup", &o->cleanup);
    Resolve(library, "Paint", &o->paint);
    Resolve(library, "MoveControl", &o->moveControl);
    Resolve(library, "PutPropertyStr", &o->putPropertyStr);
    Resolve(library, "PutPropertyNum", &o->putPropertyNum);
    Resolve(library, "GetPropertyStr", &o->getPropertyStr);
    Resolve(library, "GetPropertyNum", &o->getPropertyNum);
    Resolve(library, "InvokeMethod", &o->invokeMethod);
    Resolve(library, "GetMethodParamTypes", &o->getMethodParamTypes);
    Resolve(library, "GetError", &o->getError);
    Resolve(library, "GetLastReturnValueNum", &o->lastNum);
    Resolve(library, "GetLastReturnValueStr", &o->lastStr);
    Resolve(library, "MouseDown", &o->mouseDown);
    Resolve(library, "KeyDown", &o->keyDown);
    Resolve(library, "SetContext", &o->setContext);
    o->services = {o,           ServiceLine,  ServiceRect, ServiceGlyph, ServiceText,  ServiceLineHeight,
                   ServiceColour, ServiceWidth, ServiceFill, ServiceEvent, ServiceFocus};
    // Listed before the plug-in runs, so that a page released meanwhile takes it along.
    DevicesBlock& d = ctx->devices;
    o->next = d.bridgeObjects;
    d.bridgeObjects = o;
    int x = 0, y = 0;
    ControlScreenPosition(ctx, c, &x, &y);
    {
        // This block ends before the return below, so an object that failed or was released during
        // creation is swept here.
        PluginCall call(ctx);
        o->handle = o->createControl(className.c_str(), (uintptr_t)ctx->runtime.windowId, x, y, c->W, c->H);
        if (!o->handle) {
            // The object is already listed, so it is marked and left to the sweep at the end of
            // the block, which unlinks it and unloads its library.
            o->released = true;
        } else if (!o->released) {
            // Attached before SetContext, so that a script run from there already reaches the
            // object through its control. If the page went away during CreateControl, this is
            // skipped and the sweep calls Cleanup with the new handle.
            e->object = o;
            if (o->setContext) o->setContext(o->handle, &o->services);
        }
    }
    return e->object ? 1 : 0;
}

// Marks all listed objects. It must run while the controls still exist, because it clears the
// object pointer in each control's extension before dropping the control. Inside a plug-in call
// the final sweep does nothing and the guard's end does the work.
void BridgeReleasePage(AppContext* ctx)
{
    for (BridgeObject* o = ctx->devices.bridgeObjects; o; o = o->next) {
        if (o->control && o->control->ext) ((BridgeExt*)o->control->ext)->object = nullptr;
        o->control = nullptr;
        o->released = true;
    }
    DestroyReleased(ctx);
}

void BridgeDestroyAll(AppContext* ctx)
{
    DevicesBlock& d = ctx->devices;
    // The head is read afresh each round, so an object added by a Cleanup is destroyed as well.
    // Neither released nor callDepth is looked at.
    while (BridgeObject* o = d.bridgeObjects) {
        d.bridgeObjects = o->next;
        Destroy(o);
    }
}

int BridgeObjectCount(AppContext* ctx)
{
    int n = 0;
    for (BridgeObject* o = ctx->devices.bridgeObjects; o; o = o->next) n++;
    return n;
}

// --- painting and input -----------------------------------------------------------------------------

void BridgePaint(AppContext* ctx, Control* c, int x, int y, int)
{
    BridgeExt* e = (BridgeExt*)c->ext;
    BridgeObject* o = ObjectOf(c);
    if (!o || !e->ProgId || !e->ProgId[0]) return;
    PluginCall call(ctx);
    // The position and size are sent with each paint, so the plug-in follows a control that has
    // moved or changed size.
    if (o->moveControl) o->moveControl(o->handle, x, y, c->W, c->H);
    // MoveControl may have called back and released the page. The guard keeps the object readable,
    // but it is not painted any more.
    if (o->paint && !o->released) o->paint(o->handle);
}

int BridgeMouseDown(AppContext* ctx, Control* c, int x, int y)
{
    BridgeObject* o = ObjectOf(c);
    if (!o || !o->mouseDown) return 0;
    PluginCall call(ctx);
    // The result is computed before the guard ends, so a press that loads another page still
    // returns its value.
    return o->mouseDown(o->handle, x, y);
}

int BridgeKeyDown(AppContext* ctx, Control* c, int key)
{
    BridgeObject* o = ObjectOf(c);
    if (!o || !o->keyDown) return 0;
    PluginCall call(ctx);
    return o->keyDown(o->handle, key, 0);
}

// --- properties and members ---------------------------------------------------------------------

// A property name without the "$" of text access.
std::string PropertyName(const char* name)
{
    // "Title$" becomes "Title"; one "$" is removed at most, and a null name becomes an empty one.
    std::string n = name ? name : "";
    if (!n.empty() && n.back() == '$') n.pop_back();
    return n;
}

int BridgeGetProperty(AppContext* ctx, Control* c, const char* fullName, ScriptValue* out, int wantText)
{
    std::string property = PropertyName(fullName);
    const char* name = property.c_str();
    BridgeObject* o = ObjectOf(c);
    // The value is initialised before the object is looked up, so out has the requested type even
    // when the property turns out to be missing.
    if (!InitTemporary(ctx, out, wantText ? ValueString : ValueFloat)) return 0;
    if (!o) return PropertyMissing(ctx, name);
    PluginCall call(ctx);
    if (!wantText) {
        double value = 0;
        if (!o->getPropertyNum || !o->getPropertyNum(o->handle, name, &value)) return PropertyMissing(ctx, name);
        out->real = value;
        return 1;
    }
    const char* text = nullptr;
    int length = 0;
    int got = o->getPropertyStr ? o->getPropertyStr(o->handle, name, &text, &length) : 0;
    if (got == LUMO_PROPERTY_FAILED) return PropertyMissing(ctx, name);
    if (got == LUMO_PROPERTY_TEXT && text) {
        // A negative length would become a huge size_t in strnlen. With a length of 10 and the
        // text "abc", three characters are taken. A result that is neither a text nor a failure
        // leaves out as initialised and counts as success.
        if (length < 0) length = 0;
        // The plug-in's length is trusted no further than the text's end.
        int32_t n = (int32_t)strnlen(text, (size_t)length);
        if (!SetTemporaryText(ctx, out, text, n)) return 0;
    }
    return 1;
}

int BridgeSetProperty(AppContext* ctx, Control* c, const char* fullName, const ScriptValue* value)
{
    std::string property = PropertyName(fullName);
    const char* name = property.c_str();
    BridgeObject* o = ObjectOf(c);
    if (!o) return PropertyMissing(ctx, name);
    PluginCall call(ctx);
    // The script value's type picks the export; there is no conversion between text and number.
    // Integers are widened to double because numbers have a single entry point.
    if (value->type == ValueString) {
        if (!o->putPropertyStr) return PropertyMissing(ctx, name);
        o->putPropertyStr(o->handle, name, value->text ? value->text : "");
    } else {
        if (!o->putPropertyNum) return PropertyMissing(ctx, name);
        o->putPropertyNum(o->handle, name, value->type == ValueInt ? (double)value->integer : value->real);
    }
    return 1;
}

int BridgeInvoke(AppContext* ctx, Control* c, const char* name, ScriptValue* result, int wantText)
{
    ScriptBlock& s = ctx->script;
    BridgeObject* o = ObjectOf(c);
    if (!o) return InvokeFailed(ctx, "Invalid Object Pointer");
    char member[128];
    // Longer names are cut at 127 characters, which leaves room for the terminating zero.
    size_t n = strnlen(name, sizeof member - 1);
    std::memcpy(member, name, n);
    member[n] = 0;
    if (n > 0 && member[n - 1] == '$') member[n - 1] = 0;

    PluginCall call(ctx);
    // A method of that name, else a property that takes arguments or an assigned value.
    int method = 1;
    // The last argument asks for a method with 1 and for a property with 0, and InvokeMethod later
    // gets the same flag. An empty string is a valid answer and means no arguments; null means no
    // such member.
    const char* declared = o->getMethodParamTypes ? o->getMethodParamTypes(o->handle, member, 1) : nullptr;
    if (!declared && o->getMethodParamTypes && !o->released) {
        method = 0;
        declared = o->getMethodParamTypes(o->handle, member, 0);
    }
    if (!declared) {
        RaiseScriptError(ctx, kErrMethodNotFound);
        return 0;
    }
    // Copied at once, because evaluating the arguments can run script code that calls the plug-in
    // again and may overwrite its string.
    std::string argumentLetters = declared;
    std::string assignedLetters;
    // Letters after "<" describe the assigned value: "ii<n" gives "ii" for the arguments and "n"
    // for the value.
    if (size_t lt = argumentLetters.find('<'); lt != std::string::npos) {
        assignedLetters = argumentLetters.substr(lt + 1);
        argumentLetters.resize(lt);
    }

    MemberArgument args[kMaxMemberArguments + 1];
    int count = 0;
    int ok = 1;
    NextToken(ctx);
    if (!s.scriptError && IsDelimiter(ctx, '(')) {
        ok = ReadMemberArguments(ctx, argumentLetters.c_str(), args, &count, kMaxMemberArguments);
        if (ok) {
            NextToken(ctx);
            if (!s.scriptError && !IsDelimiter(ctx, ')')) RaiseScriptError(ctx, kErrCloseParenExpected);
            ok = !s.scriptError;
        }
    } else if (!s.scriptError) {
        // The token belongs to whatever follows the member, so it goes back. A statement may omit
        // the parentheses and then passes no arguments.
        PushBackToken(ctx);
        if (result) {  // inside an expression the parentheses are required
            RaiseScriptError(ctx, kErrOpenParenExpected);
            ok = 0;
        }
    }
    if (ok && !method) {
        NextToken(ctx);
        if (!s.scriptError && IsDelimiter(ctx, '=')) {
            // The assigned value is appended after the arguments, which is why the array has one
            // extra place. For "Cell(2, 3) = 7" declared as "ii<n", the first read leaves count at
            // 2 and this one stores 7 in args[2]. Without declared letters the value is read as a
            // number.
            ok = ReadMemberArguments(ctx, assignedLetters.empty() ? "n" : assignedLetters.c_str(), args, &count,
                                     kMaxMemberArguments + 1);
        } else if (!s.scriptError) {
            PushBackToken(ctx);
            if (!assignedLetters.empty()) ok = InvokeFailed(ctx, "Property Needs to be assigned");
        }
    }
    ok = ok && !s.scriptError;
    if (ok) {
        LumoArg values[kMaxMemberArguments + 1] = {};
        int types[kMaxMemberArguments + 1] = {};
        for (int k = 0; k < count; k++) {
            const MemberArgument& a = args[k];
            // Integers travel in the argument itself, while floats and texts travel as pointers
            // into args, so args must stay untouched until InvokeMethod has returned.
            if (a.letter == 'i') values[k] = (LumoArg)(intptr_t)a.integer, types[k] = LUMO_ARG_INTEGER;
            else if (a.letter == 'n') values[k] = (LumoArg)&a.real, types[k] = LUMO_ARG_FLOAT;
            else values[k] = (LumoArg)(a.text.text ? a.text.text : ""), types[k] = LUMO_ARG_STRING;
        }
        if (!o->invokeMethod || !o->invokeMethod(o->handle, member, values, types, count, method)) {
            const char* detail = o->getError && !o->released ? o->getError(o->handle) : nullptr;
            ok = InvokeFailed(ctx, detail ? detail : "");
        }
    }
    // Each path that has read arguments comes through here. An early return above would leak the
    // temporary texts.
    FreeArguments(args, count);
    if (!ok) return 0;
    if (!result) return 1;
    // A property call has no return value to fetch, so an expression sees 1 for success.
    if (!method) {
        result->type = ValueInt;
        result->integer = 1;
        return 1;
    }
    if (wantText) {
        if (result->type != ValueString || !result->text) InitTemporary(ctx, result, ValueString);
        if (result->text && result->capacity > 0) {
            // The buffer starts empty, so a plug-in without the export yields an empty text. The
            // last byte is zeroed afterwards in case the plug-in filled the whole capacity.
            result->text[0] = 0;
            if (o->lastStr && !o->released) o->lastStr(o->handle, result->text, result->capacity);
            result->text[result->capacity - 1] = 0;
        }
    } else {
        result->type = ValueFloat;
        result->real = o->lastNum && !o->released ? o->lastNum(o->handle) : 0;
    }
    return 1;
}

// --- hooks ------------------------------------------------------------------------------------------

void InstallObjectBridge(AppContext* ctx)
{
    // Until these are set the hooks are null. Properties, members and page release come through
    // the page block, keys and presses through the interaction block, and painting through the
    // painter slot.
    BridgeHooks& b = ctx->page.bridge;
    b.progIdSet = BridgeCreate;
    b.pageReleased = BridgeReleasePage;
    b.getProperty = BridgeGetProperty;
    b.setProperty = BridgeSetProperty;
    b.method = BridgeInvoke;
    ctx->interaction.hooks.bridgeKey = BridgeKeyDown;
    ctx->interaction.hooks.bridgePress = BridgeMouseDown;
    SetControlPainter(ctx, kPainterBridge, BridgePaint);
}
