// The builtin families of the data folder, registered into the interpreter at start-up.
#pragma once
#include "script/builtins.h"

extern const ScriptBuiltinFamily DatabaseBuiltins;

// The "@x" field operands of expressions: a field of the current row of a script workspace
// (ScriptHooks::databaseField). Installed at start-up.
int DatabaseFieldOperand(AppContext* ctx, const char* reference, ScriptValue* out, int wantText);
void InstallDatabaseFieldHook(AppContext* ctx);
extern const ScriptBuiltinFamily TransferBuiltins;   // transfer_builtins.cpp
