// Library builtins: script libraries loaded at run time and their functions.
#include "devices/device_builtins.h"

#include "script/keyword_table.h"

// Rows are added here as the builtins are written; each leaves the list below.
static const uint16_t kToCome[] = {
    KwCallLibFunc, KwLoadLib, KwUnloadLib,
};

const ScriptBuiltinFamily LibraryBuiltins = {"libraries", {}, kToCome};
