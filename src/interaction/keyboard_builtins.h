// The builtin family of the on-screen keyboard, registered into the interpreter at start-up.
#pragma once
#include "script/builtins.h"

extern const ScriptBuiltinFamily KeyboardBuiltins;
