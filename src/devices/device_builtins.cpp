// Device builtins: serial and TCP devices opened by scripts.
#include "devices/device_builtins.h"

#include "script/keyword_table.h"

// Rows are added here as the builtins are written; each leaves the list below.
static const uint16_t kToCome[] = {
    KwDevClose, KwDevError, KwDevOpen, KwDevRead, KwDevWrite,
};

const ScriptBuiltinFamily DeviceBuiltins = {"devices", {}, kToCome};
