// The input-layer family of builtins: scroll bars, getevent, getkeystate, messages and
// notifications, setformdata, windowontop.
#pragma once

// How far a page can scroll one way: extent + scroll-bar size - window size, at least 0.
int ScrollRange(int pageExtent, int barSize, int windowSize);

struct ScriptBuiltinFamily;
extern const ScriptBuiltinFamily InputBuiltins;
