// Pieces shared by the page painter and the control painters.
#pragma once
#include "forms/paint.h"

// Paints the control at its screen position, without the scroll bars.
void PaintControlBody(AppContext* ctx, Control* c);
// Paints the page scroll bars and their corner square.
void PaintPageScrollBars(AppContext* ctx);
