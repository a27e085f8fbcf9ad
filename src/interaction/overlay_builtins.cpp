// Builtins that open or drive a full-screen overlay: the data grid, the lookup list, the on-screen
// keyboard, the event journal and the calculator.
#include "interaction/overlay_builtins.h"

#include "script/keyword_table.h"

// Rows are added here as the builtins are written; each leaves the list below.
static const uint16_t kToCome[] = {
};

const ScriptBuiltinFamily OverlayBuiltins = {"overlays", {}, kToCome};
