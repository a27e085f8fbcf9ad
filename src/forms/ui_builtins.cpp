// Builtins that draw on the page or reach the forms layer: drawing and text measuring, styles,
// message boxes and the popup menu, the logon state and the user id, the page's URL parameters
// and submit data, the OS variables, and the service that runs the script timer for the pump.
#include "forms/ui_builtins.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "forms/config_file.h"
#include "forms/message_box.h"
#include "forms/page_services.h"
#include "forms/paint.h"
#include "forms/popup_menu.h"
#include "forms/styles.h"
#include "forms/submit.h"
#include "forms/ui_texts.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"
#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "script/builtins.h"
#include "script/keyword_table.h"
#include "script/system_builtins.h"
#include "script/expression.h"
#include "script/script_hooks.h"
#include "script/variables.h"
#include "base/platform_services.h"
#include "forms/repaint_marks.h"

// Plain helpers --------------------------------------------------------------------------------

int FindUrlParameter(const char* url, const char* name, char* value, int capacity)
{
    // The value is emptied first, so a parameter that is not found reads as empty text;
    // BuiltinRequest relies on this and ignores the result.
    value[0] = 0;
    size_t nameLength = strlen(name);
    if (!nameLength || capacity <= 0) return 0;
    // The parameters start at the first '?' or '&'; each follows one of them.
    const char* p = strpbrk(url, "?&");
    for (; p; p = strchr(p + 1, '&')) {
        // The '=' must follow the name directly, so "id" does not match "idx=9". In
        // "page?id=7&idx=9" the name "id" gives "7". The comparison respects case, and the first
        // match wins.
        if (strncmp(p + 1, name, nameLength) != 0 || p[1 + nameLength] != '=') continue;
        const char* start = p + 2 + nameLength;
        size_t length = strcspn(start, "&");
        // A value is cut at 1024 bytes and then to the caller's buffer, with one byte kept for the
        // terminator. It is copied as it stands in the URL, without decoding.
        if (length > 1024) length = 1024;
        if (length > (size_t)capacity - 1) length = (size_t)capacity - 1;
        memcpy(value, start, length);
        value[length] = 0;
        return 1;
    }
    return 0;
}

// The number after a prefix of a name ("*CFGVAR12" -> 12); -1 when the rest is not a number.
static int NumberAfter(const char* name, size_t prefix)
{
    const char* digits = name + prefix;
    if (!*digits) return -1;
    // At most seven digits pass, so atoi cannot overflow. A sign, a blank or a letter anywhere
    // makes the whole rest invalid, and so does an empty rest.
    for (const char* p = digits; *p; p++)
        if (*p < '0' || *p > '9' || p - digits > 6) return -1;
    return atoi(digits);
}

static int HasPrefix(const char* name, const char* prefix)
{
    size_t n = strlen(prefix);
    char head[32];
    // Both lengths are checked before the copy: the name must hold at least n characters, and the
    // prefix must fit into head with its terminator. Prefixes are therefore limited to 31
    // characters.
    if (strlen(name) < n || n >= sizeof head) return 0;
    memcpy(head, name, n);
    head[n] = 0;
    return CompareNoCase(head, prefix) == 0;
}

// The names are tried in turn, and one that matches none is passed to OsVariable in the output
// buffer. name must not point into out, since out is written while name may still be needed.
void OsVariableValue(AppContext* ctx, const char* name, char* out, int capacity)
{
    ScriptBlock& s = ctx->script;
    NavigationState& nav = ctx->page.nav;
    if (capacity <= 0) return;
    // The numeric values and the version are written only when out has room for more than 10
    // characters; in a smaller buffer out stays as it was.
    const bool numbersFit = capacity > 10;
    if (CompareNoCase(name, "*LUMOVERSION") == 0) {
        if (numbersFit) CopyText(out, capacity, "3.6");
        return;
    }
    if (CompareNoCase(name, "*CMDLINE") == 0) {
        CopyText(out, capacity, s.osSettings.commandLine);
        return;
    }
    if (HasPrefix(name, "*CFGVAR")) {
        int n = NumberAfter(name, 7);
        // Number 0 is accepted and reads as empty, while the settings themselves count from 1. A
        // rest that is no number, or one above kConfigSettingCount, gives back the name itself.
        if (n < 0 || n > kConfigSettingCount) {
            CopyText(out, capacity, name);
            return;
        }
        char value[kConfigValueLength + 1];
        CopyText(value, sizeof value, n > 0 ? nav.settings[n] : "");
        // The password is stored scrambled, see SetOsVariableValue. It passes through
        // ScramblePassword again on this local copy, so that reading does not alter the stored
        // setting.
        if (n == kConfigPwd) ScramblePassword(ctx, value, (int)strlen(value));
        CopyText(out, capacity, value);
        return;
    }
    if (CompareNoCase(name, "*HWND") == 0) {
        if (numbersFit) FormatText(out, (size_t)capacity, "%d", (int64_t)ctx->runtime.windowId);
        return;
    }
    if (HasPrefix(name, "*GL_")) {
        int n = NumberAfter(name, 4);
        // "*GL_12" gives interface text 12. An index outside the table returns the name unchanged,
        // which lets a script notice that there is no such text.
        CopyText(out, capacity, n >= 0 && n < kUiTextCount ? UiText(ctx, n) : name);
        return;
    }
    if (CompareNoCase(name, "*DEVINFO4SYNC") == 0) {
        CopyText(out, capacity, s.osSettings.deviceInfo);
        return;
    }
    if (CompareNoCase(name, "*NEEDRMOUSEEVENTS") == 0) {
        if (numbersFit) FormatText(out, (size_t)capacity, "%d", s.osSettings.rightPointerEvents);
        return;
    }
    if (CompareNoCase(name, "*PLATFORM") == 0) {
        CopyText(out, capacity, ctx->runtime.deviceType);
        return;
    }
    CopyText(out, capacity, name);
    OsVariable(out, capacity);
}

// The names handled here return 1 even when their number is out of range and nothing is stored.
// Only a name unknown here gets its result from the platform.
int SetOsVariableValue(AppContext* ctx, const char* name, const char* value)
{
    ScriptBlock& s = ctx->script;
    NavigationState& nav = ctx->page.nav;
    if (HasPrefix(name, "*CFGVAR")) {
        int n = NumberAfter(name, 7);
        // Writing accepts 1 to kConfigSettingCount, without the 0 that reading allows.
        if (n >= 1 && n <= kConfigSettingCount) {
            CopyText(nav.settings[n], sizeof nav.settings[n], value);
            // The password is kept scrambled, as "config.ini" holds it.
            if (n == kConfigPwd) ScramblePassword(ctx, nav.settings[n], (int)strlen(nav.settings[n]));
        }
        return 1;
    }
    if (CompareNoCase(name, "*TITLE") == 0) {
        CopyText(ctx->page.windowTitle, sizeof ctx->page.windowTitle, value);
        ctx->page.titleSet = 1;
        // The hook is optional and receives the stored title, which may have been cut to the size
        // of windowTitle. titleSet is already 1 when it runs.
        if (s.hooks.setWindowTitle) s.hooks.setWindowTitle(ctx, ctx->page.windowTitle);
        return 1;
    }
    if (HasPrefix(name, "*GL_")) {
        int n = NumberAfter(name, 4);
        if (n >= 0 && n < kUiTextCount) SetUiText(ctx, n, value);
        return 1;
    }
    if (CompareNoCase(name, "*DONTDECUTF8") == 0) {
        // atoi turns text that does not begin with a number into 0, so such a value resets this
        // setting. The numeric settings below behave alike.
        ctx->graphics.rawTextMode = atoi(value);
        return 1;
    }
    if (CompareNoCase(name, "*COMPRESSMINSIZE") == 0) {
        s.osSettings.compressMinSize = atoi(value);
        return 1;
    }
    if (CompareNoCase(name, "*DEVINFO4SYNC") == 0) {
        CopyText(s.osSettings.deviceInfo, sizeof s.osSettings.deviceInfo, value);
        return 1;
    }
    if (CompareNoCase(name, "*NEEDRMOUSEEVENTS") == 0) {
        s.osSettings.rightPointerEvents = atoi(value);
        return 1;
    }
    return PlatformSetOsVariable(name, value);
}

// Runs the script timer and paints its changes in one go, so several changes within a tick cost
// one drawing.
int ServiceScriptTimer(AppContext* ctx)
{
    if (ctx->page.menus.modalWaits > 0) return 0;  // a script waits in an overlay: see OverlayMayOpen
    // The generation is noted before the script runs, because the tick may replace the page. A
    // different value afterwards, or a result of 2, marks the whole page instead of the single
    // controls the script touched.
    uint32_t generation = ctx->page.pageGeneration;
    int ran = RunScriptTimer(ctx);
    if (ran && (ran == 2 || generation != ctx->page.pageGeneration)) MarkPage(ctx);
    PaintMarked(ctx);  // what the tick changed, once
    return ran;
}

// Drawing ------------------------------------------------------------------------------------

static ScriptValue StringArgument()
{
    // Only the type is set here. The text may be used once InitTemporary or GetLBasicParams has
    // succeeded for the value, and it is then released with FreeTemporary.
    ScriptValue v;
    v.type = ValueString;
    return v;
}

// Page coordinates to screen coordinates.
static int ScreenX(AppContext* ctx, int x) { return x - ctx->page.scrollX; }
// Scripts give positions on the page, while the drawing routines work on the screen. A y of 300 on
// a page scrolled by 120 is drawn at 180.
static int ScreenY(AppContext* ctx, int y) { return y - ctx->page.scrollY; }

static int32_t BuiltinSetPixel(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t x = 0, y = 0, colour = 0;
    // The pointers must stand in the order and number of the signature's letters in kRows, since
    // the call cannot check them. A negative result means that the arguments could not be read,
    // and nothing is drawn.
    if (GetLBasicParams(ctx, row.signature, &x, &y, &colour) < 0) return 0;
    SetPixel(ctx, ScreenX(ctx, x), ScreenY(ctx, y), colour);
    return 1;
}

static int32_t BuiltinDrawLine(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 0, colour = 0;
    if (GetLBasicParams(ctx, row.signature, &x1, &y1, &x2, &y2, &width, &colour) < 0) return 0;
    // Both end points are moved by the scroll position; the width is a size and stays as given.
    DrawLine(ctx, ScreenX(ctx, x1), ScreenY(ctx, y1), ScreenX(ctx, x2), ScreenY(ctx, y2), width, colour);
    return 1;
}

static int32_t BuiltinFillRect(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t x = 0, y = 0, w = 0, h = 0, colour = 0;
    if (GetLBasicParams(ctx, row.signature, &x, &y, &w, &h, &colour) < 0) return 0;
    // Only the corner depends on scrolling, so w and h are passed on unchanged.
    FillRect(ctx, ScreenX(ctx, x), ScreenY(ctx, y), w, h, colour);
    return 1;
}

static int32_t BuiltinDrawRect(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t x = 0, y = 0, w = 0, h = 0, border = 0, fill = 0, borderColour = 0, fillColour = 0;
    if (GetLBasicParams(ctx, row.signature, &x, &y, &w, &h, &border, &fill, &borderColour, &fillColour) < 0) return 0;
    DrawRect(ctx, ScreenX(ctx, x), ScreenY(ctx, y), w, h, border, fill, borderColour, fillColour);
    return 1;
}

// textout(x, y, text$, flags, colour[, font, w, h, opt]): with a width the text is drawn inside
// the box x, y, w, h (opt 1 wraps at words), otherwise from x, y.
static int32_t BuiltinTextOut(AppContext* ctx, const ScriptBuiltinRow& row)
{
    GraphicsBlock& g = ctx->graphics;
    // The defaults stand for arguments left out: font -1 keeps the current font, w 0 selects
    // drawing without a box, and h -1 asks for a height of one line.
    int32_t x = 0, y = 0, flags = 0, colour = 0, font = -1, w = 0, h = -1, opt = 0;
    ScriptValue text = StringArgument();
    if (GetLBasicParams(ctx, row.signature, &x, &y, &text, &flags, &colour, &font, &w, &h, &opt) < 0) return 0;
    int previousFont = g.currentFont;
    if (font >= 0) SelectFont(ctx, font);
    int previousColour = SetDrawColour(ctx, colour);
    int sx = ScreenX(ctx, x), sy = ScreenY(ctx, y);
    if (w != 0) {
        // The default height is computed after the font was selected, so it fits the font really
        // used. A font height of 16 gives a box of 17.
        if (h < 0) h = g.fontHeight + 1;
        DrawWrappedText(ctx, text.text, 0, sx, sy, sx, sx + w, sy + h, flags, opt);
    } else {
        DrawText(ctx, sx, sy, text.text, flags, -1, 0);
    }
    // Colour and font are shared by all drawing, so both are put back before returning; otherwise
    // the next control would be painted with the script's choice.
    SetDrawColour(ctx, previousColour);
    if (g.currentFont != previousFont) SelectFont(ctx, previousFont);
    FreeTemporary(&text);
    return 1;
}

// gettextwidth(text$, flags, font) and gettextheight(text$, flags, font).
static int32_t BuiltinTextSize(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue text = StringArgument();
    int32_t flags = 0, font = 0;
    if (GetLBasicParams(ctx, row.signature, &text, &flags, &font) < 0) return 0;
    // One handler serves both keywords, and the row's id tells which was called. The height
    // depends on the font alone, but the text is still read and must be released.
    int32_t size = row.id == KwGetTextWidth ? PageTextWidth(ctx, font, flags, text.text) : FontHeightOf(ctx, font);
    FreeTemporary(&text);
    return size;
}

// getxres([n]) and getyres([n]).
static int32_t BuiltinResolution(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t n = 0;
    if (GetLBasicParams(ctx, row.signature, &n) < 0) return 0;
    const RuntimeBlock& r = ctx->runtime;
    bool x = row.id == KwGetXRes;
    // The argument selects a pair of sizes: 0 the initial one, also used when it is left out, 1
    // the view, 2 the screen, 3 the framebuffer. Other numbers give 0.
    switch (n) {
    case 0: return x ? r.initialWidth : r.initialHeight;
    case 1: return x ? r.viewWidth : r.viewHeight;
    case 2: return x ? r.screenWidth : r.screenHeight;
    case 3: return x ? ctx->graphics.framebufferWidth : ctx->graphics.framebufferHeight;
    default: return 0;
    }
}

// Styles -------------------------------------------------------------------------------------

static int32_t BuiltinLoadCss(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue file = StringArgument();
    if (GetLBasicParams(ctx, row.signature, &file) < 0) return 0;
    // The script sees only 1 or 0; any result of LoadStyleFile other than 1 counts as not loaded.
    int32_t loaded = LoadStyleFile(ctx, file.text) == 1 ? 1 : 0;
    FreeTemporary(&file);
    return loaded;
}

// setstyle(index, value[, apply]): only items 0..192 exist.
static int32_t BuiltinSetStyle(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t item = 0, value = 0, apply = 0;
    if (GetLBasicParams(ctx, row.signature, &item, &value, &apply) < 0) return 0;
    // The index is checked here, before SetStyleItem sees it, so a script cannot address an item
    // outside the table. Of the apply values only exactly 1 applies the change.
    if (item < 0 || item >= kStyleItemCount) return 0;
    return SetStyleItem(ctx, item, value, apply == 1 ? 1 : 0);
}

// Boxes and menus ----------------------------------------------------------------------------

// msgbox(text$[, type, title$, f1, f2, f3]): type 2 only shows the busy sign; type 3 asks yes or
// no and returns the answer.
static int32_t BuiltinMsgBox(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue text = StringArgument(), title = StringArgument();
    int32_t type = 0, f1 = 0, f2 = 0, f3 = 0;
    // The title's default goes in before the call; GetLBasicParams replaces it only when given.
    if (!InitTemporary(ctx, &title, ValueString)) return 0;
    CopyText(title.text, title.capacity, "Message");
    // This copy shares the text pointer with title. It is the only way to reach the default text
    // again once GetLBasicParams has put the script's title in its place.
    ScriptValue defaultTitle = title;
    int read = GetLBasicParams(ctx, row.signature, &text, &type, &title, &f1, &f2, &f3);
    if (read < 0) {
        FreeTemporary(&defaultTitle);
        return 0;
    }
    // Different pointers mean that the script gave a title, so the default is released here. When
    // they are equal the default is still in use and is released once, through title, at the end.
    if (title.text != defaultTitle.text) FreeTemporary(&defaultTitle);
    int32_t result = 0;
    if (type == 2) {
        DrawBusyIndicator(ctx);
        result = 1;
    } else {
        ShowMessageBox(ctx, text.text, title.text, type == 3 ? 1 : 0, f1, f2, f3);
        // The answer is fetched only for the yes or no box; a plain message returns 0.
        if (type == 3) result = MessageBoxAnswer(ctx);
    }
    FreeTemporary(&text);
    FreeTemporary(&title);
    return result;
}

static int32_t BuiltinConfirm(AppContext* ctx, const ScriptBuiltinRow&) { return MessageBoxAnswer(ctx); }

// loadmenu(menu$[, font, keepLevel, delim$]): menu$ is the definition itself, or, when it holds no
// delimiter, the name of a bundle file holding it.
static int32_t BuiltinLoadMenu(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue menu = StringArgument(), delim = StringArgument();
    int32_t font = 6, keep = 0;
    if (!InitTemporary(ctx, &delim, ValueString)) return 0;
    CopyText(delim.text, delim.capacity, ",");
    // The default delimiter is handled like the title in BuiltinMsgBox: two structs may share one
    // text, and comparing the pointers decides whether the default has to be released separately.
    ScriptValue defaultDelim = delim;
    if (GetLBasicParams(ctx, row.signature, &menu, &font, &keep, &delim) < 0) {
        FreeTemporary(&defaultDelim);
        return 0;
    }
    if (delim.text != defaultDelim.text) FreeTemporary(&defaultDelim);
    // Only the first character of delim$ counts, and an empty text falls back to the comma.
    char separator = delim.text[0] ? delim.text[0] : ',';
    std::string text = menu.text;
    std::string file;
    // A text without the separator is tried as a file name. If no such file can be read, the text
    // itself is used as the definition, so a menu with a single entry still works.
    if (!text.empty() && text.find(separator) == std::string::npos && ReadBundleText(ctx, menu.text, &file))
        text = file;
    int32_t result = SetMenu(ctx, text.c_str(), font, keep, separator);
    FreeTemporary(&menu);
    FreeTemporary(&delim);
    return result;
}

static int32_t BuiltinGetMenuId(AppContext* ctx, const ScriptBuiltinRow&) { return MenuChosenId(ctx); }

static int32_t BuiltinSetFormRes(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t w = 0, h = 0;
    if (GetLBasicParams(ctx, row.signature, &w, &h) < 0) return 0;
    return 1;
}

// Logon, user and page data ------------------------------------------------------------------

static void BuiltinGetUsrId(AppContext* ctx, const ScriptBuiltinRow&, ScriptValue* result)
{
    // This is the setting that authsuccess overwrites, so a user id given there is returned here.
    const char* id = ctx->page.nav.settings[kConfigUsrId];
    SetTemporaryText(ctx, result, id, (int32_t)strlen(id));
}

// authsuccess([user$]): the user counts as logged on for this run; "config.ini" is left alone.
static int32_t BuiltinAuthSuccess(AppContext* ctx, const ScriptBuiltinRow& row)
{
    NavigationState& nav = ctx->page.nav;
    ScriptValue user = StringArgument();
    int read = GetLBasicParams(ctx, row.signature, &user);
    if (read < 0) return 0;
    nav.loggedOn = 1;
    // The user is optional, and read tells whether it was given; only then is there a text to use
    // and release. An empty one keeps the user id as it is, while the logon state is set in either
    // case.
    if (read > 0) {
        if (user.text[0]) CopyText(nav.settings[kConfigUsrId], sizeof nav.settings[kConfigUsrId], user.text);
        FreeTemporary(&user);
    }
    return 1;
}

static void BuiltinRequest(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    ScriptValue name = StringArgument();
    if (GetLBasicParams(ctx, row.signature, &name) < 0) return;
    // The size matches the 1024 bytes at which FindUrlParameter cuts a value, plus the terminator.
    // A missing parameter gives the script an empty text.
    char value[1025];
    FindUrlParameter(ctx->page.currentPageUrl, name.text, value, (int)sizeof value);
    SetTemporaryText(ctx, result, value, (int32_t)strlen(value));
    FreeTemporary(&name);
}

static int32_t BuiltinGetFormData(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue var;
    if (GetLBasicParams(ctx, row.signature, &var) < 0) return 0;
    // The submission text is written straight into the script's variable, limited by its capacity.
    int32_t result = BuildSubmissionText(ctx, var.text, var.capacity);
    // Only a text that the value owns is released; otherwise the storage belongs to someone else,
    // and freeing it would pull it away from the owner.
    if (var.storage == StorageOwned) FreeTemporary(&var);
    return result;
}

// OS variables -------------------------------------------------------------------------------

static void BuiltinGetOsVar(AppContext* ctx, const ScriptBuiltinRow& row, ScriptValue* result)
{
    if (GetLBasicParams(ctx, row.signature) < 0) return;
    char name[1025];
    // The name arrives in result, which is also where the value goes. It is copied first, because
    // OsVariableValue writes to its output while it still reads the name. Longer names are cut at
    // 1024 characters.
    CopyText(name, sizeof name, result->text);
    OsVariableValue(ctx, name, result->text, result->capacity);
}

static int32_t BuiltinSetOsVar(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue name = StringArgument(), value = StringArgument();
    if (GetLBasicParams(ctx, row.signature, &name, &value) < 0) return 0;
    int32_t result = SetOsVariableValue(ctx, name.text, value.text);
    FreeTemporary(&name);
    FreeTemporary(&value);
    return result;
}

// Each row ties a keyword to its signature and handler. Letters after the blank are optional
// arguments, so "iisii iiii" needs five and allows nine. A null signature belongs to handlers that
// read no arguments. When a handler's parameter list changes, its row must change with it.
static const ScriptBuiltinRow kRows[] = {
    {KwSetPixel, "iii", BuiltinSetPixel},
    {KwDrawLine, "iiiiii", BuiltinDrawLine},
    {KwFillRect, "iiiii", BuiltinFillRect},
    {KwDrawRect, "iiiiiiii", BuiltinDrawRect},
    {KwTextOut, "iisii iiii", BuiltinTextOut},
    {KwGetTextWidth, "sii", BuiltinTextSize},
    {KwGetTextHeight, "sii", BuiltinTextSize},
    {KwGetXRes, " i", BuiltinResolution},
    {KwGetYRes, " i", BuiltinResolution},
    {KwLoadCss, "s", BuiltinLoadCss},
    {KwSetStyle, "ii i", BuiltinSetStyle},
    {KwMsgBox, "s isiii", BuiltinMsgBox},
    {KwConfirm, nullptr, BuiltinConfirm},
    {KwLoadMenu, "s iis", BuiltinLoadMenu},
    {KwGetMenuId, nullptr, BuiltinGetMenuId},
    {KwSetFormRes, "ii", BuiltinSetFormRes},
    {KwGetUsrId, nullptr, BuiltinGetUsrId},
    {KwAuthSuccess, " s", BuiltinAuthSuccess},
    {KwRequest, "s", BuiltinRequest},
    {KwGetFormData, "x", BuiltinGetFormData},
    {KwGetOsVar, "l", BuiltinGetOsVar},
    {KwSetOsVar, "ss", BuiltinSetOsVar},
};

// The handlers and the table are static, so the script side reaches them only through this object.
const ScriptBuiltinFamily UiBuiltins = {"drawing and interface", kRows};
