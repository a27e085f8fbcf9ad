// The builtin families of the data folder, registered into the interpreter at start-up.
#pragma once
#include "script/builtins.h"

extern const ScriptBuiltinFamily DatabaseBuiltins;
extern const ScriptBuiltinFamily TransferBuiltins;   // transfer_builtins.cpp
