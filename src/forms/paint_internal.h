// Pieces shared by the page painter and the control painters.
#pragma once
#include "forms/paint.h"

// Controls whose height follows their font (all but MULTILINE, SIGNATURE, EGRID, LDO, SLIDER,
// SPIN, IMAGE and FRAME, and the invisible F and TITLE).
int IsFontHeightControl(const Control* c);
// A HIDDEN field or a control with Hidden 1.
int IsHiddenControl(const Control* c);
// Paints the control at its screen position, without the scroll bars.
void PaintControlBody(AppContext* ctx, Control* c);

Painter PainterAt(int slot);
ControlPainter ControlPainterAt(int slot);
