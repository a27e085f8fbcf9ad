// The forms-level family of builtins: drawing on the page, text sizes, styles, message boxes and
// menus, logon state, page parameters and submit data, OS variables; and the timer service the
// event pump calls.
#pragma once

struct AppContext;

// The value of parameter name in the URL's parameter part (from its first '?' or '&'), matched
// with regard to case, at most 1024 characters and capacity - 1 bytes, not decoded. 1 when found;
// value is empty otherwise.
int FindUrlParameter(const char* url, const char* name, char* value, int capacity);
// getosvar$ and setosvar: the runtime's own "*" names, then the host's variables.
void OsVariableValue(AppContext* ctx, const char* name, char* out, int capacity);
int SetOsVariableValue(AppContext* ctx, const char* name, const char* value);
// The pump's timer service: runs the script timer when it is due and repaints the page when the
// handler left it. Returns what RunScriptTimer returned.
int ServiceScriptTimer(AppContext* ctx);

struct ScriptBuiltinFamily;
extern const ScriptBuiltinFamily UiBuiltins;
