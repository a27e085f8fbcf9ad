// Labels: the 200-slot hash table of labels, subs and functions filled by the label scan, and
// the presence flags of the form-level event handlers.
#pragma once
#include "script/script_block.h"

struct AppContext;

enum LabelKind {
    LabelPlain = 0,
    LabelSub = 1,
    LabelFunction = 2,
    LabelFunctionI = 6,
    LabelFunctionF = 10,
    LabelFunctionS = 14,
    LabelSubBit = 0x01,
    LabelFunctionBit = 0x02,
};

enum FormEvent {
    FormKeyPress = 0, FormMouseClick, FormRMouseClick, FormMouseUp, FormRMouseUp, FormMouseMove, FormPaint,
};

// Fills the label table from the whole page script; the read position is restored afterwards.
// Returns 1, or 0 after an error (5, 6 or a tokenizer error).
int ScanLabels(AppContext* ctx);
// The slot of a label (names compare without regard to case), or null.
const LabelSlot* FindLabel(AppContext* ctx, const char* name);
