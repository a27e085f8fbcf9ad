// The popup menu. Behaviour (keys, presses, reports) changes the state and then asks for a
// repaint; PaintMenu alone draws.
#include "forms/popup_menu.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "forms/message_box.h"
#include "forms/page_loader.h"
#include "forms/paint.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "forms/notify.h"
#include "forms/overlay_class.h"
#include "base/app_context.h"
#include "graphics/screen_refresh.h"
#include "script/interpreter.h"

namespace {

// Runs a popup menu with submenus from the state in ctx->page.menus.menu, where items holds the
// whole definition, entries the visible rows as indexes into items, and chain the ids of the
// parents opened so far. OpenMenu builds the entries, places the box, saves the pixels under it,
// takes over the overlay mode and paints. MenuKey and MenuPress then move the highlight or pass
// control to Enter, CloseLevel or Cancel, which reopen or close the menu. A choice resumes the
// script waiting in showmenu, or else is stored in chosenId and notified. A handler that sets
// chosenId to -1 during a report asks MenuKey to close the menu.
enum MenuKeys : int {
    kKeyEnter = 13,
    kKeyBackspace = 14,
    kKeyEscape = 15,
    kKeyLeft = 20,
    kKeyRight = 21,
    kKeyUp = 23,
    kKeyDown = 24,
};

// Commands of the default menu.
enum MenuCommand : int { kMenuHome = 1, kMenuBack = 2, kMenuSync = 3, kMenuAbout = 4, kMenuQuit = 5 };

// Style items of the menu.
enum MenuColour : int {
    kMenuFrame = 133,
    kMenuFill = 134,
    kMenuShadow = 135,
    kMenuBar = 171,
    kMenuText = 172,
    kMenuBarText = 173,
    kMenuFrameWidth = 191,
    kMenuOutline = 192,
};

PopupMenuState& Menu(AppContext* ctx) { return ctx->page.menus.menu; }

// Selects the menu font for the lifetime of the scope.
struct MenuFont {
    AppContext* ctx;
    int previous;
    // The initialisers run before the body, so previous holds the old font by the time SelectFont
    // replaces it.
    explicit MenuFont(AppContext* c) : ctx(c), previous(c->graphics.currentFont) { SelectFont(c, c->page.menus.menu.font); }
    ~MenuFont() { SelectFont(ctx, previous); }
};

int StyleItem(AppContext* ctx, int item) { return ctx->page.styleItems[(size_t)item]; }

int HasChildren(const PopupMenuState& m, int id)
{
    for (const MenuItem& item : m.items)
        if (item.parent == id) return 1;
    return 0;
}

// With duplicate ids the first item wins. BuildEntries relies on -1 to skip a chain id that the
// current items no longer hold.
int FindItem(const PopupMenuState& m, int id)
{
    for (size_t i = 0; i < m.items.size(); i++)
        if (m.items[i].id == id) return (int)i;
    return -1;
}

// The entries of the current level: the parents chosen on the way down, then the children of the
// last one (the top-level items at level 0).
void BuildEntries(PopupMenuState& m)
{
    m.entryCount = 0;
    // chain is used from index 1. At level 2 with chain[1] = 10 and chain[2] = 12, the entries are
    // item 10 at indent 1, item 12 at indent 2, then the children of 12 at indent 3.
    for (int l = 1; l <= m.level && m.entryCount < kMenuMaxEntries; l++) {
        int item = FindItem(m, m.chain[l]);
        if (item >= 0) m.entries[m.entryCount++] = MenuEntry{item, l, 1};
    }
    // Parent 0 stands for the top level, which is why SetMenu refuses an item with id 0.
    int parent = m.level > 0 ? m.chain[m.level] : 0;
    // Children keep the order of the definition; those beyond kMenuMaxEntries are left out.
    for (size_t i = 0; i < m.items.size() && m.entryCount < kMenuMaxEntries; i++)
        if (m.items[i].parent == parent) m.entries[m.entryCount++] = MenuEntry{(int)i, m.level + 1, 0};
}

int IndentStep(AppContext* ctx) { return GlyphWidth(ctx, 23, 0) + 5; }

int RowHeight(AppContext* ctx) { return ctx->graphics.fontHeight + 3; }

// Screen row of entry i (0 at the top of the box).
int RowOf(const PopupMenuState& m, int i) { return m.growUp ? m.entryCount - 1 - i : i; }

void Layout(AppContext* ctx, int requestX, int requestY)
{
    PopupMenuState& m = Menu(ctx);
    int sw = ctx->runtime.screenWidth, sh = ctx->runtime.screenHeight;
    int width = 0;
    for (int i = 0; i < m.entryCount; i++) {
        const char* text = m.items[(size_t)m.entries[i].item].text.c_str();
        // Measured in bold because PaintMenu draws the highlighted entry in bold; the box then
        // keeps its width as the highlight moves.
        int w = IndentStep(ctx) * m.level + 2 * ctx->graphics.digitWidth + TextWidthEx(ctx, text, kTextBold, 0, 0, 0, 1);
        width = std::max(width, w);
    }
    // Equals one RowHeight per entry plus one spare font height: with a font height of 16 and 5
    // entries, 6 * 16 + 15 = 111, the same as 5 * 19 + 16.
    int height = (m.entryCount + 1) * ctx->graphics.fontHeight + 3 * m.entryCount;
    m.width = width;
    m.height = height;
    // A box that would not fit is centred instead of shifted. On a screen 320 wide with width 100,
    // a request of 219 is kept, while 220 gives 160 - 50 - 3 = 107. The request is remembered, not
    // the result, so Reopen can centre a submenu of another size afresh.
    if (requestX < 0 || requestX >= sw - width) {
        m.x = sw / 2 - width / 2 - 3;
        m.requestX = -1;
    } else {
        m.x = requestX;
        m.requestX = requestX;
    }
    // With growUp, requestY is the bottom edge. On a screen 240 high with height 111, requests
    // from 111 to 240 are usable and 200 puts the top at 89; without growUp the range is 0 to 129.
    int usable = m.growUp ? (requestY >= height && requestY <= sh) : (requestY >= 0 && requestY <= sh - height);
    if (usable) {
        m.y = m.growUp ? requestY - height : requestY;
        m.requestY = requestY;
    } else {
        m.y = sh / 2 - height / 2 - 3;
        m.requestY = -1;
    }
    m.requestGeneration = ctx->page.pageGeneration;
}

// Recomputes the entries and the box and shows it again (a submenu opened or closed).
void Reopen(AppContext* ctx)
{
    PopupMenuState& m = Menu(ctx);
    RestoreArea(ctx, &m.under);
    // A position requested on an earlier page is dropped, and the menu is centred instead.
    int fresh = m.requestGeneration == ctx->page.pageGeneration;
    // keepLevel is 1 so that the level and selection just set by the caller survive.
    OpenMenu(ctx, 1, fresh ? m.requestX : -1, fresh ? m.requestY : -1, m.growUp);
}

void ShowFocusMark(AppContext* ctx) { ctx->page.focusMarkOn = ctx->page.focusControl != nullptr; }

// Resumes the script suspended by showmenu: returns 1 when it was waiting.
int ResumeWaitingScript(AppContext* ctx, int id)
{
    PopupMenuState& m = Menu(ctx);
    if (!m.menuWaiting) return 0;
    // Cleared before RunScript, because the resumed script may call showmenu again and set the
    // flag anew.
    m.menuWaiting = 0;
    if (m.waitGeneration != ctx->page.pageGeneration) return 0;  // the script's page is gone
    // Must be stored before the script resumes, so that the script finds the new id when it asks.
    m.chosenId = id;
    RunScript(ctx, nullptr, RunResume);
    return 1;
}

// Tells the page about the id stored for scripts (notification code 3).
void Notify(AppContext* ctx)
{
    PopupMenuState& m = Menu(ctx);
    if (m.notify)
        m.notify(ctx);
    else
        RaiseNotify(ctx, 3, 0, nullptr, nullptr);
}

// Stores the highlighted entry's id for scripts and tells the page.
void ReportHighlight(AppContext* ctx)
{
    PopupMenuState& m = Menu(ctx);
    if (m.entryCount <= 0) return;
    // Needs menuSelection to be a valid entry index. OpenMenu clamps it, and later changes keep it
    // below entryCount.
    m.chosenId = m.items[(size_t)m.entries[m.menuSelection].item].id;
    Notify(ctx);
}

// Escape: closes the menu and reports no choice.
int Cancel(AppContext* ctx)
{
    PopupMenuState& m = Menu(ctx);
    int waiting = m.menuWaiting;
    CloseMenu(ctx);
    ShowFocusMark(ctx);
    // Only a waiting script is given 0. Without one, the id of the highlighted entry is still
    // stored and notified.
    if (waiting)
        ResumeWaitingScript(ctx, 0);
    else
        ReportHighlight(ctx);
    return 1;
}

int RunCommand(AppContext* ctx, int id)
{
    switch (id) {
    case kMenuHome:
        // The menu closes before the page loads, here and in the cases below: closing puts back
        // the saved pixels, which would otherwise land on top of the new page.
        CloseMenu(ctx);
        RecordInHistory(ctx, "?00", 1);
        LoadPage(ctx, "?00");
        break;
    case kMenuBack:
        CloseMenu(ctx);
        LoadPage(ctx, "?H");
        break;
    case kMenuSync:
        CloseMenu(ctx);
        LoadPage(ctx, "?1");
        break;
    case kMenuAbout:
        // The about box opens over the menu, which stays open behind it.
        ShowAboutBox(ctx);
        return 1;
    default:  // Quit
        CloseMenu(ctx);
        return 7;
    }
    ShowFocusMark(ctx);
    return 1;
}

int Enter(AppContext* ctx)
{
    PopupMenuState& m = Menu(ctx);
    if (m.entryCount <= 0) return Cancel(ctx);
    // Copied, so that nothing here refers into m.entries while Reopen rebuilds them.
    const MenuEntry entry = m.entries[m.menuSelection];
    const int id = m.items[(size_t)entry.item].id;
    // For a chain entry the indent is its own level, so choosing the second parent while at level
    // 3 sets the level back to 2.
    if (entry.chain) {
        // A parent on the way down: back to its submenu.
        m.level = entry.indent;
        m.menuSelection = 0;
        Reopen(ctx);
        ReportHighlight(ctx);
        return 0;
    }
    // At the deepest level an item with children is treated as a plain choice. chain is written at
    // index kMenuMaxLevels at most, so it needs one slot more than that number.
    if (HasChildren(m, id) && m.level < kMenuMaxLevels) {
        m.chain[++m.level] = id;
        m.menuSelection = 0;
        Reopen(ctx);
        // The parents fill entries 0 to level - 1, so at level 2 the first child is entry 2. The
        // minimum keeps the index valid when fewer entries exist.
        m.menuSelection = std::min(m.level, m.entryCount - 1);  // the first child
        PaintMenu(ctx);
        ReportHighlight(ctx);
        return 0;
    }
    // Ids 1 to 5 are commands only while the default menu is installed; a script's own menu may
    // use the same numbers as ordinary choices.
    if (ctx->interaction.menuEnabled && id >= kMenuHome && id <= kMenuQuit) return RunCommand(ctx, id);
    CloseMenu(ctx);
    ShowFocusMark(ctx);
    // Also returns 0 when the page changed since showmenu; the choice then goes out as a
    // notification. The menu is already closed, so the script is free to open another.
    if (!ResumeWaitingScript(ctx, id)) {
        m.chosenId = id;
        Notify(ctx);
    }
    return 1;
}

// Closes one submenu level, highlighting the parent that was open.
int CloseLevel(AppContext* ctx)
{
    PopupMenuState& m = Menu(ctx);
    if (m.level == 0) return Cancel(ctx);
    // Reads the id first and then lowers the level: from level 2 it takes chain[2] and leaves
    // level 1.
    int closed = m.chain[m.level--];
    Reopen(ctx);
    // Reopen has renumbered the entries, so the closed parent is looked up by id; entry 0 is used
    // if it is not among them.
    m.menuSelection = 0;
    for (int i = 0; i < m.entryCount; i++)
        if (m.items[(size_t)m.entries[i].item].id == closed) m.menuSelection = i;
    PaintMenu(ctx);
    ReportHighlight(ctx);
    return 0;
}

// Entry whose text holds '&' followed by key (either case), from the highlighted one on and then
// from the top; -1 when none.
int AcceleratorEntry(const PopupMenuState& m, int key)
{
    for (int k = 0; k < m.entryCount; k++) {
        // Wraps round: with 5 entries and entry 3 highlighted the order is 3, 4, 0, 1, 2.
        int i = (m.menuSelection + k) % m.entryCount;
        const std::string& text = m.items[(size_t)m.entries[i].item].text;
        // Written as p + 1 < size so that an empty text is skipped without wrapping below zero,
        // and a '&' at the very end is never followed past the text.
        for (size_t p = 0; p + 1 < text.size(); p++)
            if (text[p] == '&' && std::tolower((unsigned char)text[p + 1]) == std::tolower(key)) return i;
    }
    return -1;
}

// Closes the menu when a script answered a report with hidemenu (id -1).
int ClosedByScript(AppContext* ctx)
{
    // Meant to run after a report: ReportHighlight stores a real id first, so a -1 found
    // afterwards was set while the report was being handled.
    if (!MenuIsOpen(ctx) || Menu(ctx).chosenId != -1) return 0;
    CloseMenu(ctx);
    ShowFocusMark(ctx);
    return 1;
}

int ScriptShowMenu(AppContext* ctx, int keep, int x, int y, int up)
{
    if (!OpenMenu(ctx, keep, x, y, up)) return 0;
    PopupMenuState& m = Menu(ctx);
    // Set only once the menu has opened, so that a failed showmenu leaves no script marked as
    // waiting.
    m.menuWaiting = 1;
    m.waitGeneration = ctx->page.pageGeneration;
    return 1;
}

// Touches neither the screen nor the overlay mode; MenuKey sees the -1 through ClosedByScript and
// closes the menu then.
void ScriptHideMenu(AppContext* ctx) { Menu(ctx).chosenId = -1; }

void ScriptShowError(AppContext* ctx, const char* text) { ShowMessageBox(ctx, text, "Message"); }

int OverlayKey(AppContext* ctx, int key, int keyArgument, int synthetic)
{
    (void)keyArgument, (void)synthetic;
    return MenuKey(ctx, key);
}

}  // namespace

void InitMenus(AppContext* ctx)
{
    InstallDefaultMenu(ctx);
    ScriptHooks& h = ctx->script.hooks;
    h.showMenu = ScriptShowMenu;
    h.hideMenu = ScriptHideMenu;
    h.showError = ScriptShowError;
    InteractionHooks& input = ctx->interaction.hooks;
    input.openMenu = OpenPopupMenu;
    // Static because its address is handed to RegisterOverlay and has to stay valid after this
    // function returns.
    static const OverlayClass menuOverlay = {
        .name = "menu", .mode = kOverlayMenu, .key = OverlayKey, .press = MenuPress, .paint = PaintMenu,
    };
    RegisterOverlay(ctx, &menuOverlay);
}

void InstallDefaultMenu(AppContext* ctx)
{
    PopupMenuState& m = Menu(ctx);
    CloseMenu(ctx);  // its entries point into the items being replaced
    // The control character that starts each text is drawn as a glyph; PaintMenu starts the
    // highlight bar to the right of it.
    m.items = {{"\x17 Home", kMenuHome, 0},
               {"\x1d Back", kMenuBack, 0},
               {"\x03 Sync", kMenuSync, 0},
               {"\x13 About", kMenuAbout, 0},
               {"\x07 Quit", kMenuQuit, 0}};
    m.font = 3;
    m.level = 0;
    m.menuSelection = 0;
    ctx->interaction.menuEnabled = 1;
}

int SetMenu(AppContext* ctx, const char* text, int font, int keepLevel, char separator)
{
    PopupMenuState& m = Menu(ctx);
    if (!text || !text[0]) {
        InstallDefaultMenu(ctx);
        return 1;
    }
    CloseMenu(ctx);  // its entries point into the items being replaced
    m.items.clear();
    m.font = font;
    ctx->interaction.menuEnabled = 0;
    // A kept level may not fit the new items; OpenMenu falls back to the top level when no entries
    // result, and clamps the selection.
    if (!keepLevel) {
        m.level = 0;
        m.menuSelection = 0;
    }
    std::string definition(text);
    while (!definition.empty() && (definition.back() == '\n' || definition.back() == '\r')) definition.pop_back();
    size_t at = 0;
    // Reads one triple per turn. With '|' as separator, "10|0|File|11|10|Open" gives File with id
    // 10 at the top level and Open with id 11 under it.
    for (;;) {
        size_t s1 = definition.find(separator, at);
        // A missing first separator is passed on as npos, because npos + 1 wraps to 0 and the
        // search would start again at the beginning.
        size_t s2 = s1 == std::string::npos ? s1 : definition.find(separator, s1 + 1);
        if (s2 == std::string::npos) return 0;  // fewer than three fields left
        int id = std::atoi(definition.substr(at, s1 - at).c_str());
        int parent = std::atoi(definition.substr(s1 + 1, s2 - s1 - 1).c_str());
        // atoi gives 0 for text that is not a number, so such an id ends the reading here too.
        if (id == 0) return 0;
        size_t s3 = definition.find(separator, s2 + 1);
        m.items.push_back(MenuItem{definition.substr(s2 + 1, s3 == std::string::npos ? s3 : s3 - s2 - 1), id, parent});
        if (s3 == std::string::npos) return 1;
        // A separator after the last text starts another, empty triple: "10|0|File|" keeps File
        // but returns 0.
        at = s3 + 1;
    }
}

int MenuEnabled(AppContext* ctx) { return ctx->interaction.menuEnabled; }

int MenuIsOpen(AppContext* ctx) { return ctx->interaction.overlayMode == 2; }

int OpenMenu(AppContext* ctx, int keepLevel, int x, int y, int growUp)
{
    PopupMenuState& m = Menu(ctx);
    if (m.items.empty()) return 0;
    if (!keepLevel) {
        m.level = 0;
        m.menuSelection = 0;
    }
    BuildEntries(m);
    if (m.entryCount == 0 && m.level > 0) {  // the chain no longer exists in this menu
        m.level = 0;
        BuildEntries(m);
    }
    if (m.entryCount == 0) return 0;
    m.menuSelection = std::clamp(m.menuSelection, 0, m.entryCount - 1);
    ctx->page.focusMarkOn = 0;
    m.growUp = growUp ? 1 : 0;
    {
        MenuFont font(ctx);
        Layout(ctx, x, y);
    }
    // Done only when the menu was not already open. A reopened menu would otherwise record itself
    // as the overlay to return to, while a first opening must drop pixels saved for an earlier
    // one.
    if (ctx->interaction.overlayMode != 2) {
        m.previousOverlay = ctx->interaction.overlayMode;
        m.under.pixels.clear();
    }
    // The old box has to go before the new area is saved, or its pixels would be saved as
    // background.
    RestoreArea(ctx, &m.under);
    // The extra 5 pixels take in the shadow and outline drawn outside the box; PaintMenu refreshes
    // the same margin.
    SaveArea(ctx, &m.under, m.x, m.y, m.width + 5, m.height + 5);
    // Must come before PaintMenu, which draws nothing unless the overlay mode says the menu is
    // open.
    ctx->interaction.overlayMode = 2;
    PaintMenu(ctx);
    return 1;
}

int OpenPopupMenu(AppContext* ctx) { return OpenMenu(ctx, 0, -1, -1, 0); }

void PaintMenu(AppContext* ctx)
{
    PopupMenuState& m = Menu(ctx);
    if (!MenuIsOpen(ctx) || m.entryCount <= 0) return;
    MenuFont font(ctx);
    const int x = m.x, y = m.y, w = m.width, h = m.height;
    const int t = StyleItem(ctx, kMenuFrameWidth);
    // A style value of 0 leaves out the shadow, and likewise the fill, frame and outline below.
    // The shadow lies right of and below the box, offset by the frame width.
    if (int shadow = StyleItem(ctx, kMenuShadow)) {
        FillRect(ctx, x + t + 1, y + h + 1, w, t, shadow);
        FillRect(ctx, x + w + 1, y + t + 1, t, h, shadow);
    }
    if (int fill = StyleItem(ctx, kMenuFill)) FillRect(ctx, x, y, w, h, fill);
    if (int frame = StyleItem(ctx, kMenuFrame)) DrawRect(ctx, x, y, w - 1, h - 1, t, 0, frame, 0);
    if (int outline = StyleItem(ctx, kMenuOutline)) {
        DrawHLine(ctx, x + 1, y + h, x + w, 1, outline);
        DrawVLine(ctx, x + w, y + 1, y + h, 1, outline);
    }
    const int fh = ctx->graphics.fontHeight;
    const int step = IndentStep(ctx);
    const int right = x + w - t;
    int saved = GetDrawColour(ctx);
    for (int i = 0; i < m.entryCount; i++) {
        const char* text = m.items[(size_t)m.entries[i].item].text.c_str();
        // The 8 pixel offset and the row height must match MenuPress, which turns a point back
        // into a row with them.
        int ey = y + 8 + RowOf(m, i) * RowHeight(ctx);
        // Children share the indent of the last open parent: at level 1 the parent has indent 1
        // and its children 2, cut to 1. No row is indented by more than the level, which Layout
        // counts on for the width.
        int ex = x + 5 + step * std::min(m.entries[i].indent, m.level);
        if (i == m.menuSelection) {
            int bar = ex;
            // A leading control character is a glyph, so the bar starts after it and leaves it on
            // the plain background.
            if ((unsigned char)text[0] < 32 && text[0]) bar += GlyphWidth(ctx, (unsigned char)text[0], kTextBold);
            FillRect(ctx, bar, ey, right - bar - 1, fh, StyleItem(ctx, kMenuBar));
            SetDrawColour(ctx, StyleItem(ctx, kMenuBarText));
            DrawTextRun(ctx, ex, ey, text, kTextBold, right, x, 0, -1, -1, 0, 0, 1);
        } else {
            SetDrawColour(ctx, StyleItem(ctx, kMenuText));
            DrawTextRun(ctx, ex, ey, text, 0, right, x, 0, -1, -1, 0, 0, 1);
        }
    }
    SetDrawColour(ctx, saved);
    RefreshRect(ctx, x, y, w + 5, h + 5);
}

void CloseMenu(AppContext* ctx)
{
    PopupMenuState& m = Menu(ctx);
    if (!MenuIsOpen(ctx)) return;
    RestoreArea(ctx, &m.under);
    // Level and selection stay as they are for a later opening with keepLevel. A previous overlay
    // of 2 becomes 0, since restoring it would leave the menu counted as open.
    ctx->interaction.overlayMode = m.previousOverlay == 2 ? 0 : m.previousOverlay;
}

int MenuKey(AppContext* ctx, int key)
{
    PopupMenuState& m = Menu(ctx);
    if (!MenuIsOpen(ctx)) return 0;
    if (m.entryCount <= 0) return Cancel(ctx);
    // A matching accelerator acts as Enter on its entry. Without a match the key falls through to
    // the end and the current highlight is reported again.
    if (key >= 32) {
        int found = AcceleratorEntry(m, key);
        if (found >= 0) {
            m.menuSelection = found;
            key = kKeyEnter;
        }
    }
    // With growUp, entry 0 is the bottom row, so the arrows swap to follow the screen: Up then
    // moves to the next higher index.
    int up = m.growUp ? kKeyDown : kKeyUp;
    int down = m.growUp ? kKeyUp : kKeyDown;
    if (key == up) {
        m.menuSelection = m.menuSelection > 0 ? m.menuSelection - 1 : m.entryCount - 1;
    } else if (key == down) {
        m.menuSelection = m.menuSelection + 1 < m.entryCount ? m.menuSelection + 1 : 0;
    } else if (key == kKeyBackspace || key == kKeyLeft) {
        if (CloseLevel(ctx)) return 1;
        return ClosedByScript(ctx);
    } else if (key == kKeyEscape) {
        return Cancel(ctx);
    } else if (key == kKeyRight || key == kKeyEnter) {
        const MenuEntry& entry = m.entries[m.menuSelection];
        // Right only goes deeper: on a parent already open, or on an entry without children, it
        // closes the menu.
        if (key == kKeyRight && (entry.chain || !HasChildren(m, m.items[(size_t)entry.item].id))) return Cancel(ctx);
        int result = Enter(ctx);
        if (ClosedByScript(ctx)) return 1;
        return MenuIsOpen(ctx) && result == 0 ? 0 : result;
    }
    // Up, Down and every other key: the highlight is reported and the menu repainted.
    ReportHighlight(ctx);
    if (ClosedByScript(ctx)) return 1;
    PaintMenu(ctx);
    return 0;
}

int MenuPress(AppContext* ctx, int x, int y)
{
    PopupMenuState& m = Menu(ctx);
    if (!MenuIsOpen(ctx)) return 0;
    // The right and bottom edges count as inside. The shadow beyond them does not, so a press
    // there cancels.
    if (x < m.x || x > m.x + m.width || y < m.y || y > m.y + m.height || m.entryCount <= 0) return Cancel(ctx);
    int row;
    {
        MenuFont font(ctx);
        // With a font height of 16 a row takes 19 pixels, so a press 50 below the top is row (50 -
        // 8) / 19 = 2. Presses in the margins are clamped to the first or last row.
        row = (y - m.y - 8) / RowHeight(ctx);
    }
    row = std::clamp(row, 0, m.entryCount - 1);
    // The inverse of RowOf: with 5 entries growing up, row 0 is entry 4.
    m.menuSelection = m.growUp ? m.entryCount - 1 - row : row;
    // Shows the highlight on the pressed entry before Enter acts on it.
    PaintMenu(ctx);
    return MenuKey(ctx, kKeyEnter);
}

int MenuChosenId(AppContext* ctx) { return Menu(ctx).chosenId; }

void SetMenuChosenId(AppContext* ctx, int id) { Menu(ctx).chosenId = id; }
