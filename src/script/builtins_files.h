// The builtin families of files, encodings and XML, and the output hook of fprint.
#pragma once
#include "script/builtins.h"

struct AppContext;

extern const ScriptBuiltinTable FileBuiltins;
extern const ScriptBuiltinTable EncodingBuiltins;
extern const ScriptBuiltinTable XmlBuiltins;

// fprint's output into a file slot: 1, or 0 after error 80 (no such slot), 52 (slot not open)
// or 32 (the write failed).
int ScriptFileWrite(AppContext* ctx, int slot, const char* text, int length);
