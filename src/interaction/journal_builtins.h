// The journal builtins: jrec, jstop, jsave, jload and jstate (jplay is a statement).
#pragma once
#include "script/builtins.h"

extern const ScriptBuiltinFamily JournalBuiltins;
