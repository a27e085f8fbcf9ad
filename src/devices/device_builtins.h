// The builtin families of the devices folder, registered into the interpreter at start-up.
#pragma once
#include "script/builtins.h"

extern const ScriptBuiltinFamily DeviceBuiltins;
extern const ScriptBuiltinFamily LibraryBuiltins;
