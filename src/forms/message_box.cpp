// The modal message box and the about box. The box is drawn once when it opens; keys and presses
// only change its state; the nested loop runs the event pump until the box is closed.
#include "forms/message_box.h"

#include <algorithm>
#include <string>
#include <vector>

#include "forms/control.h"
#include "base/key_codes.h"
#include "forms/overlay_class.h"
#include "forms/paint.h"
#include "forms/ui_texts.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "graphics/screen_refresh.h"
#include "forms/repaint_marks.h"

namespace {

enum BoxColour : int {
    kBoxText = 106,
    kBoxFill = 107,
    kBoxFrame = 108,
    kBoxShadow = 109,
    kBoxTitleBar = 110,
    kBoxTitleText = 111,
    kButtonFace = 61,
    kButtonFocusedFace = 62,
    kButtonBorder = 64,
    kButtonLight = 65,
    kButtonDark = 66,
};

MessageBoxState& Box(AppContext* ctx) { return ctx->page.menus.box; }

int StyleItem(AppContext* ctx, int item) { return ctx->page.styleItems[(size_t)item]; }

// Metrics of a font slot (0: the font current when the box opened).
struct Metrics {
    int slot, fontHeight, digitWidth;
};

Metrics MetricsOf(AppContext* ctx, int slot, int current)
{
    SelectFont(ctx, slot ? slot : current);
    return Metrics{ctx->graphics.currentFont, ctx->graphics.fontHeight, ctx->graphics.digitWidth};
}

int ButtonWidth(AppContext* ctx, const char* caption)
{
    return TextWidthEx(ctx, caption, 0, 0, 0, 0, 1) + 2 * ctx->graphics.digitWidth;
}

void DrawBoxButton(AppContext* ctx, int x, int y, const char* caption)
{
    int w = 0, h = 0;
    DrawButton(ctx, x, y, caption, &w, &h, StyleItem(ctx, kButtonFace), StyleItem(ctx, kButtonBorder),
               StyleItem(ctx, kButtonFocusedFace), 0, 0, 0, 0, StyleItem(ctx, kButtonLight),
               StyleItem(ctx, kButtonDark));
}

std::vector<std::string> SplitLines(const char* text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = text;; p++) {
        if (*p == '\n' || !*p) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
            if (!*p) break;
        } else {
            line += *p;
        }
    }
    return lines;
}

// Lays out and draws the box; records its geometry and button positions.
void DrawMessageBox(AppContext* ctx, const char* text, const char* title, int textFont, int titleFont,
                    int buttonFont)
{
    MessageBoxState& b = Box(ctx);
    const int current = ctx->graphics.currentFont;
    const std::vector<std::string> lines = SplitLines(text);
    const char* ok = UiText(ctx, kUiTextOk);
    const char* yes = UiText(ctx, kUiTextYes);
    const char* no = UiText(ctx, kUiTextNo);

    const Metrics tm = MetricsOf(ctx, textFont, current);
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, TextWidth(ctx, line.c_str(), 0));
    const Metrics bm = MetricsOf(ctx, buttonFont, current);
    const int yesWidth = ButtonWidth(ctx, yes), noWidth = ButtonWidth(ctx, no), okWidth = ButtonWidth(ctx, ok);
    const int buttons = b.yesNo ? TextWidthEx(ctx, yes, 0, 0, 0, 0, 1) + TextWidthEx(ctx, no, 0, 0, 0, 0, 1) + 6 * bm.fontHeight
                                : TextWidthEx(ctx, ok, 0, 0, 0, 0, 1) + 2 * bm.fontHeight;
    const Metrics mm = MetricsOf(ctx, titleFont, current);

    const int content = std::max({widest, buttons, 80});
    const int titleHeight = mm.fontHeight * 3 / 2;
    const int buttonHeight = bm.fontHeight + 3;
    const int w = content + 3 * mm.digitWidth;
    const int h = titleHeight + (int)lines.size() * tm.fontHeight + buttonHeight + 3 * mm.fontHeight;
    const int x = ctx->runtime.screenWidth / 2 - w / 2;
    const int y = ctx->runtime.screenHeight / 2 - h / 2;
    b.x = x;
    b.y = y;
    b.width = w;
    b.height = h;
    SaveArea(ctx, &b.under, x, y, w + 4, h + 4);

    const int savedColour = GetDrawColour(ctx);
    // Frame and fill, a shadow along the right and bottom, the title bar with a line under it.
    FillRect(ctx, x + 4, y + h + 1, w - 1, 2, StyleItem(ctx, kBoxShadow));
    FillRect(ctx, x + w + 1, y + 4, 2, h - 1, StyleItem(ctx, kBoxShadow));
    DrawRect(ctx, x, y, w - 1, h - 1, 2, 1, StyleItem(ctx, kBoxFrame), StyleItem(ctx, kBoxFill));
    FillRect(ctx, x + 2, y + 2, w - 4, titleHeight, StyleItem(ctx, kBoxTitleBar));
    DrawHLine(ctx, x + 2, y + 2 + titleHeight, x + w - 3, 1, StyleItem(ctx, kBoxShadow));
    SetDrawColour(ctx, StyleItem(ctx, kBoxTitleText));
    DrawTextRun(ctx, x + mm.digitWidth, y + 2 + (titleHeight - mm.fontHeight) / 2, title, 0, x + w - 3, x, 0, -1,
                -1, 0, 0, 0);

    // Text lines: two digit widths inside the box, or centred as a block when the buttons made the
    // box wider than the widest line.
    const int textTop = y + 2 + titleHeight + mm.fontHeight;
    SelectFont(ctx, tm.slot);
    int textX = x + 2 * mm.digitWidth;
    if (buttons > widest) textX = x + (w - widest) / 2;
    SetDrawColour(ctx, StyleItem(ctx, kBoxText));
    for (size_t i = 0; i < lines.size(); i++)
        DrawTextRun(ctx, textX, textTop + (int)i * tm.fontHeight, lines[i].c_str(), 0, x + w - 3, x, 0, -1, -1, 0,
                    0, 0);

    SelectFont(ctx, bm.slot);
    b.buttonY = textTop + (int)lines.size() * tm.fontHeight + mm.fontHeight;
    b.buttonHeight = buttonHeight;
    if (b.yesNo) {
        const int gap = 2 * bm.fontHeight;
        b.yesX = x + (w - (yesWidth + gap + noWidth)) / 2;
        b.noX = b.yesX + yesWidth + gap;
        b.yesWidth = yesWidth;
        b.noWidth = noWidth;
        DrawBoxButton(ctx, b.yesX, b.buttonY, yes);
        DrawBoxButton(ctx, b.noX, b.buttonY, no);
    } else {
        b.yesX = x + (w - okWidth) / 2;
        b.yesWidth = okWidth;
        b.noX = 0;
        b.noWidth = 0;
        DrawBoxButton(ctx, b.yesX, b.buttonY, ok);
    }
    SetDrawColour(ctx, savedColour);
    RefreshRect(ctx, x, y, w + 4, h + 4);
}

// A focused BUTTON or SUBMIT held down when the box opened is shown released.
void ReleasePressedButton(AppContext* ctx)
{
    Control* c = ctx->page.focusControl;
    if (!c) return;
    if (HasClassFlag(c, kClassPressable) && c->scrollColumn == 1) {
        c->scrollColumn = 2;
        MarkControl(ctx, c);
    }
}

}  // namespace

void SetModalPump(AppContext* ctx, int (*pump)(AppContext* ctx)) { ctx->page.menus.modalPump = pump; }

int ShowMessageBox(AppContext* ctx, const char* text, const char* title, int yesNo, int textFont, int titleFont,
                   int buttonFont)
{
    MessageBoxState& b = Box(ctx);
    InteractionBlock& in = ctx->interaction;
    if (in.messageBoxOpen || !text || !title) return 0;
    const int font = ctx->graphics.currentFont;
    const uint32_t generation = ctx->page.pageGeneration;
    b.yesNo = yesNo ? 1 : 0;
    b.lastTitle = title;
    b.lastText = text;
    b.depth++;
    PaintMarked(ctx);  // the box covers the page as it stands and restores it when closed
    DrawMessageBox(ctx, text, title, textFont, titleFont, buttonFont);
    SelectFont(ctx, font);
    in.yesNo = b.yesNo;
    in.answer = 0;
    in.yesButtonX = b.yesX;
    in.buttonRowY = b.buttonY;
    in.noButtonX = b.noX;
    in.messageBoxOpen = 1;
    if (in.journalState == 2) return 1;
    const int focusMark = ctx->page.focusMarkOn;
    ctx->page.focusMarkOn = 0;
    int (*pump)(AppContext*) = ctx->page.menus.modalPump;
    while (in.messageBoxOpen && pump && !ctx->runtime.quitRequested)
        if (!pump(ctx)) break;
    CloseMessageBox(ctx);
    RestoreArea(ctx, &b.under);
    SelectFont(ctx, font);
    if (ctx->page.pageGeneration == generation) {
        ctx->page.focusMarkOn = focusMark || ctx->page.focusControl != nullptr;
        ReleasePressedButton(ctx);
    }
    return 1;
}

void CloseMessageBox(AppContext* ctx)
{
    ctx->interaction.messageBoxOpen = 0;
    ctx->interaction.yesNo = 0;
}

int MessageBoxIsOpen(AppContext* ctx) { return ctx->interaction.messageBoxOpen; }

// Keys while the box is open: Space, Enter and Escape close it (Escape answers No), 'y' and 'n'
// answer a Yes/No box; every other key is ignored.
static int BoxKey(AppContext* ctx, int key, int, int)
{
    InteractionBlock& in = ctx->interaction;
    int lower = key >= 'A' && key <= 'Z' ? key + 32 : key;
    if (lower != ' ' && lower != kKeyEnter && lower != kKeyEscape && lower != 'y' && lower != 'n') return 0;
    if (in.yesNo)
        in.answer = (lower == kKeyEscape || lower == 'n') ? 0 : 1;
    else if (lower == 'y' || lower == 'n')
        return 0;
    CloseMessageBox(ctx);
    return 1;
}

// A press closes an Ok box anywhere; a Yes/No box only on one of its buttons, which answers.
static int BoxPress(AppContext* ctx, int x, int y)
{
    InteractionBlock& in = ctx->interaction;
    if (in.yesNo) {
        int cw = ctx->graphics.digitWidth, fh = ctx->graphics.fontHeight;
        bool inRow = y > in.buttonRowY && y < in.buttonRowY + fh + 4;
        if (inRow && x > in.yesButtonX && x < in.yesButtonX + 5 * cw)
            in.answer = 1;
        else if (inRow && x > in.noButtonX && x < in.noButtonX + 4 * cw)
            in.answer = 0;
        else
            return 0;
    }
    CloseMessageBox(ctx);
    return 1;
}

extern const OverlayClass messageBoxOverlay = {
    .name = "message box",
    .mode = kOverlayNone,
    .key = BoxKey,
    .press = BoxPress,
    .close = CloseMessageBox,
};

int MessageBoxAnswer(AppContext* ctx) { return ctx->interaction.answer; }

int ShowAboutBox(AppContext* ctx)
{
    std::string text = UiText(ctx, kUiTextAbout1);
    text += '\n';
    text += UiText(ctx, kUiTextAbout2);
    return ShowMessageBox(ctx, text.c_str(), UiText(ctx, kUiTextProduct));
}
