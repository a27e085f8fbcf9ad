// The builtin family of the data folder, registered into the interpreter at start-up.
#pragma once
#include "script/builtins.h"

extern const ScriptBuiltinFamily DatabaseBuiltins;
