// The builtins of the pickers (calendar, calculator, lookup list) and their overlays.
#pragma once
#include "script/builtins.h"

struct AppContext;

extern const ScriptBuiltinFamily PickerBuiltins;

// Registers the calendar, calculator and lookup-list overlays for their modes.
void InstallPickers(AppContext* ctx);
