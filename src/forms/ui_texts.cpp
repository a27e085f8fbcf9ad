/*
 * Reads and replaces the interface texts held in the context's page; both functions check the slot
 * first, and a null text is stored as empty.
 */
#include "forms/ui_texts.h"

#include "base/app_context.h"
#include "base/text_utils.h"

const char* UiText(AppContext* ctx, int slot)
{
    if (slot < 0 || slot >= kUiTextCount) return "";
    return ctx->page.menus.uiTexts[slot];
}

int SetUiText(AppContext* ctx, int slot, const char* text)
{
    if (slot < 0 || slot >= kUiTextCount) return 0;
    CopyText(ctx->page.menus.uiTexts[slot], kUiTextCapacity, text ? text : "");
    return 1;
}
