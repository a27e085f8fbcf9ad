// The ten interface texts of buttons and titles ("Ok", "&Yes", "&No", "Cancel", "Clear", "Reset",
// "Esc", the product line and two about lines), replaceable by scripts.
#pragma once
#include "forms/menu_state.h"

// The text of a slot 0..9; "" for other slots.
const char* UiText(AppContext* ctx, int slot);
// Replaces the text of a slot (cut to kUiTextCapacity - 1 bytes). 1, or 0 for a slot outside 0..9.
int SetUiText(AppContext* ctx, int slot, const char* text);
