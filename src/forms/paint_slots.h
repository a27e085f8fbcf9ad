// Painters that other pieces of the program supply to the page painter: the page scroll bars, the
// on-screen keyboard and the parts of a page that belong to other components (overlays paint
// through their OverlayClass, forms/overlay_class.h). The slots
// live in the context (FormsBlock::painters); an empty slot draws nothing.
#pragma once

struct AppContext;
struct Control;

enum PainterSlot : int {
    kPainterScrollBars = 0,  // page scroll bars and their corner square
    kPainterKeyboard,        // the on-screen keyboard when shown
    kPainterKeyboardAutoShow,  // shows the on-screen keyboard, when its layout asks to, as a lookup list opens
    kPainterSlotCount,
};
enum ControlPainterSlot : int {
    kPainterBridge = 0,     // LDO
    kPainterImageContent,   // the picture of an IMAGE (its file decoded into the buffer)
    kPainterKeyboardField,  // tells the on-screen keyboard of a newly focused text field
    kPainterImageMeasure,   // sizes a hidden IMAGE whose W or H is 0 from its file (draws nothing)
    kControlPainterSlotCount,
};
using Painter = void (*)(AppContext* ctx);
using ControlPainter = void (*)(AppContext* ctx, Control* c, int x, int y, int focused);

struct PainterSlots {
    Painter painters[kPainterSlotCount] = {};
    ControlPainter controlPainters[kControlPainterSlotCount] = {};
};

void SetPainter(AppContext* ctx, int slot, Painter painter);
void SetControlPainter(AppContext* ctx, int slot, ControlPainter painter);
Painter PainterAt(AppContext* ctx, int slot);
ControlPainter ControlPainterAt(AppContext* ctx, int slot);
