// What LDO controls reach through the context: the object bridge of the devices folder installs
// these at start-up; without them an LDO control has no object.
#pragma once

struct AppContext;
struct Control;
struct ScriptValue;

struct BridgeHooks {
    // The control's ProgId was set (markup or script) and it has no object yet: creates it.
    // Returns 1 when the control has an object afterwards.
    int (*progIdSet)(AppContext* ctx, Control* c) = nullptr;
    // The page's controls are about to be released: their objects go with them.
    void (*pageReleased)(AppContext* ctx) = nullptr;
    // A property the control's tables do not list. Read: into out (initialised by the call; a
    // text when wantText is 1). Both return 1, or 0 after raising an interpreter error.
    int (*getProperty)(AppContext* ctx, Control* c, const char* name, ScriptValue* out, int wantText) = nullptr;
    int (*setProperty)(AppContext* ctx, Control* c, const char* name, const ScriptValue* value) = nullptr;
    // A member of the object, its arguments read from the statement being run ("(" next).
    // result (null for a statement) receives a number, or a text when wantText is 1. Returns 1
    // done, or 0 after raising the error (41 for a member the object does not have).
    int (*method)(AppContext* ctx, Control* c, const char* name, ScriptValue* result, int wantText) = nullptr;
};
