// Parts the text-field classes share.
#include "forms/controls/text_field_parts.h"

#include <cstring>

#include "forms/controls/class_support.h"
#include "forms/text_field.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "base/app_context.h"

// Text fields share this code for completing, reading, replacing and drawing their value. Where a
// class has an edit buffer, that buffer is filled from Value and written back before Value is
// read; otherwise Value is measured directly. Selection limits are corrected after the text length
// is known.
void FinishField(AppContext* ctx, Control* c)
{
    if (c->textLength == 0) {
        if (HasEditBuffer(c))
            RefreshEditBuffer(ctx, c);
        else
            c->textLength = (int)std::strlen(c->Value);
    }
    c->caretColumn = c->scrollColumn = 0;
    KeepSelectionInText(c);  // StartSel and EndSel from markup
}

// Returns the control's own storage, not a copy.
const char* FieldValue(AppContext* ctx, Control* c)
{
    EditBufferToValue(ctx, c);
    return c->Value;
}

void SetFieldValue(AppContext* ctx, Control* c, const char* text)
{
    StoreValue(ctx, c, text, 0);
    // strlen counts bytes, whereas a buffered field's length counts 16-bit codes, so buffered
    // fields are left out.
    if (!HasEditBuffer(c)) c->textLength = (int)std::strlen(c->Value);
    if (c->textLength < c->scrollColumn + c->caretColumn) c->scrollColumn = c->caretColumn = 0;
    KeepSelectionInText(c);
}

int FieldKey(AppContext* ctx, Control* c, int key, int synthetic, int* event)
{
    (void)event;
    if (synthetic && key == kKeyEnter) return 0;
    return SingleLineKey(ctx, c, key);
}

int FieldDoublePress(AppContext* ctx, Control* c, int x, int y)
{
    (void)x, (void)y;
    SelectAllText(ctx, c);
    return 0;
}

int PaintFieldBox(AppContext* ctx, Control* c, int x, int y, int focused, int boxW, int boxH, int focusedColour)
{
    if (focused) {
        DrawBox(ctx, x - 1, y - 1, boxW + 2, boxH + 2, c->SelBrdr, c->SelBG);
        // The colour stays set for the text the caller draws next.
        SetDrawColour(ctx, focusedColour);
    } else {
        DrawBox(ctx, x - 1, y - 1, boxW + 2, boxH + 2, c->Brdr, c->BG);
        SetDrawColour(ctx, c->FG);
    }
    int flags = c->Style & ~kStyleWideText;
    // Validate 6 aligns right; 20 also contains bit 4 but is not below 17.
    if (c->Validate < 17 && (c->Validate & 4)) flags |= kTextRightAligned;
    if (c->Style & kStyleWideText) flags &= ~kTextRightAligned;
    return flags;
}
