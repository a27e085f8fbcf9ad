// The builtin family of the interaction folder, registered into the interpreter at start-up.
#pragma once
#include "script/builtins.h"

extern const ScriptBuiltinFamily OverlayBuiltins;
