// The object bridge: LDO controls host objects of a plug-in library ("ldobridge.so" unless the
// ProgId names one as "library::class"). The bridge creates and destroys the objects, paints them,
// passes presses and keys, properties and methods, and hands each object the host services.
//
// A page may be released while a plug-in's code runs (an event handler the object raised loads
// another page): its objects are then only marked and are destroyed, and their libraries
// unloaded, when the outermost call into a plug-in returns.
#pragma once

struct AppContext;
struct Control;
struct ScriptValue;

// Creates the control's object from its ProgId when it has none. Returns 1 when it has one.
int BridgeCreate(AppContext* ctx, Control* c);
// Releases the objects of the page (marked only while a plug-in call runs).
void BridgeReleasePage(AppContext* ctx);
// Destroys every object at once (the end of the program).
void BridgeDestroyAll(AppContext* ctx);
// Number of objects alive (released ones waiting for their destruction included).
int BridgeObjectCount(AppContext* ctx);

// Paints the control's object at screen position x, y (MoveControl, then Paint).
void BridgePaint(AppContext* ctx, Control* c, int x, int y, int focused);
// A press and a key for the control's object: the plug-in's result, 0 without one.
int BridgeMouseDown(AppContext* ctx, Control* c, int x, int y);
int BridgeKeyDown(AppContext* ctx, Control* c, int key);

// Properties the control's tables do not list: 1 done, or 0 after raising error 24.
int BridgeGetProperty(AppContext* ctx, Control* c, const char* name, ScriptValue* out, int wantText);
int BridgeSetProperty(AppContext* ctx, Control* c, const char* name, const ScriptValue* value);
// A member of the object, its arguments read from the statement being run: a method
// "Name(args)", or a property declared with arguments or an assigned value "Name(args) = value".
// result receives the method's number, or its text when wantText is 1; null for a statement
// (inside an expression the parentheses are required). Returns 1, or 0 after raising an
// interpreter error.
int BridgeInvoke(AppContext* ctx, Control* c, const char* name, ScriptValue* result, int wantText);

// Connects LDO controls to the bridge (hooks, painter slot).
void InstallObjectBridge(AppContext* ctx);
