// Builtins of the grids: db_showgrid opens the data grid view for a script, gridsuccess and
// gridselected$ read what the user chose.
#pragma once

struct ScriptBuiltinFamily;
extern const ScriptBuiltinFamily GridBuiltins;
