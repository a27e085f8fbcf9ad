// The lookup list: loading rows (a LIKE search or an index prefix search), keys, presses, the
// choice and the fields it fills, and the painter. Every value from outside (the search text, a
// key) reaches the engine as a bound parameter or, in a script's own query, as a quoted literal;
// the list reads its rows in a statement of its own, never in a script's workspace.
#include "forms/lookup_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/app_context.h"
#include "base/format_text.h"
#include "base/key_codes.h"
#include "base/text_utils.h"
#include "data/database.h"
#include "forms/control.h"
#include "forms/control_events.h"
#include "forms/focus.h"
#include "forms/overlay_class.h"
#include "forms/picker_parts.h"
#include "forms/scroll_bar_draw.h"
#include "forms/show_message.h"
#include "forms/styles.h"
#include "forms/ui_texts.h"
#include "graphics/font.h"
#include "graphics/framebuffer.h"
#include "graphics/text.h"

namespace {

// In bytes. LutFillLinkedFields cuts at this limit first and trims spaces afterwards, so the
// stored value can come out shorter.
constexpr int kLinkedValueLimit = 1024;
constexpr int kErrorCapacity = 300;

// The page holds a single lookup state, so one list exists at a time and a new opening overwrites
// the settings of the last. LutOpen or LutShowQuery fills the settings, LoadRows fills keys and
// texts, input moves top and selected, and Choose or Cancel records the result and closes.
LookupState& Lut(AppContext* ctx) { return ctx->page.lookup; }

// Null for a script's list, and possibly null for a field whose page has been replaced since the
// opening, so callers must test it. The field pointer in the state should not be used without this
// check.
Control* OwnerControl(AppContext* ctx)
{
    LookupState& s = Lut(ctx);
    return s.scriptMode ? nullptr : PickerOwner(ctx, s.control, s.controlGeneration);
}

// At least 1, because VisibleRows and LutPress divide by it.
int LineHeight(AppContext* ctx) { return std::max(ctx->graphics.fontHeight, 1); }

// Rows the list shows: the height in lines less the caption, bar and button lines; at least one.
int VisibleRows(AppContext* ctx)
{
    const LookupState& s = Lut(ctx);
    // The list's font must be current before LineHeight reads the font height, or the rows would
    // be counted in another font's lines. With h 400 and a line of 20 the result is 20 - 5 = 15
    // rows.
    PickerFont scope(ctx, s.font);
    return std::max(s.h / LineHeight(ctx) - 5, 1);
}

int Count(const LookupState& s) { return (int)s.texts.size(); }

// The search text for LIKE: the wildcards and the escape character stand for themselves.
std::string LikePattern(const char* search)
{
    // The text "50%_a" becomes "50\%\_a%". The final '%' makes it a prefix search, and the
    // backslash must match the escape clause that LoadRows writes.
    std::string pattern;
    for (const char* p = search; *p; p++) {
        if (*p == '%' || *p == '_' || *p == '\\') pattern.push_back('\\');
        pattern.push_back(*p);
    }
    pattern.push_back('%');
    return pattern;
}

// A text as an SQL string literal, its quotes doubled.
std::string QuotedLiteral(const char* text)
{
    // O'Neil becomes 'O''Neil', with the outer quotes included.
    std::string literal = "'";
    for (const char* p = text; *p; p++) {
        if (*p == '\'') literal.push_back('\'');
        literal.push_back(*p);
    }
    literal.push_back('\'');
    return literal;
}

// The script's query with its first '?' given the search text: inside a quoted literal the text
// goes in with its quotes doubled, elsewhere as a literal of its own.
std::string ScriptQuery(const std::string& query, const char* search)
{
    // A doubled quote inside a literal flips this twice, so the state is right again after it. A
    // query without '?' is returned unchanged, and then typing does not narrow its rows.
    bool quoted = false;
    for (size_t i = 0; i < query.size(); i++) {
        char ch = query[i];
        if (ch == '\'') quoted = !quoted;
        if (ch != '?') continue;
        std::string text = QuotedLiteral(search);
        // Drops the outer quotes but keeps the doubled ones. For the search O'N, like '?%' becomes
        // like 'O''N%', while a bare id = ? becomes id = 'O''N'.
        if (quoted) text = text.substr(1, text.size() - 2);
        return query.substr(0, i) + text + query.substr(i + 1);
    }
    return query;
}

// Reaches TakeRow through the query's void pointer. The flag lets LoadRows tell a query with too
// few columns from one that failed.
struct RowSink {
    LookupState* s;
    int tooFewColumns;
};

int TakeRow(void* data, int columnCount, const char* const* values, const char* const*)
{
    RowSink* sink = (RowSink*)data;
    if (columnCount < 2) {
        sink->tooFewColumns = 1;
        return 0;
    }
    // Both vectors grow together, so one index names the same row in each. A null column is stored
    // as an empty text.
    sink->s->keys.emplace_back(values[0] ? values[0] : "");
    sink->s->texts.emplace_back(values[1] ? values[1] : "");
    // Returning 0 stops the query. The test comes after the append, so with maxRows 30 the
    // thirtieth row is kept and ends the loading.
    return Count(*sink->s) < sink->s->maxRows;
}

// indexMode goes back to 0 with the rows, because it says whether the keys are row ids or values
// of the key column.
void FreeRows(LookupState& s)
{
    s.keys.clear();
    s.texts.clear();
    s.indexMode = 0;
}

// Leaves success, selectedKey and selectedText alone so a script can read them afterwards. It does
// reset scriptMode, so a caller that depends on the mode must test it before closing.
void CloseList(AppContext* ctx)
{
    LookupState& s = Lut(ctx);
    ctx->interaction.overlayMode = kOverlayNone;
    s.scriptMode = 0;
    s.dragAnchor = -1;
    FreeRows(s);
    ctx->runtime.redrawRequest = 1;
}

// A failure closes the list and shows the message.
int LoadFailed(AppContext* ctx, const char* message)
{
    // LoadRows returns this 0 as its own failure result. The list is already closed by then, and
    // its rows are gone.
    CloseList(ctx);
    ShowMessage(ctx, message);
    return 0;
}

// Appends the matching rows, with row ids as keys. On failure it returns 0 before adding anything,
// which lets LoadRows go on to the LIKE search for a field's list.
int IndexSearch(AppContext* ctx, const char* indexName)
{
    LookupState& s = Lut(ctx);
    DbConnection* db = ctx->data.databaseWorkspace;
    int maximum = std::max(s.maxRows, 1);
    std::vector<char*> ids((size_t)maximum, nullptr), values((size_t)maximum, nullptr);
    int count = 0;
    if (!DbIndexSearch(db, 0, indexName, s.search, ids.data(), values.data(), &count, maximum)) return 0;
    for (int k = 0; k < count; k++) {
        s.keys.emplace_back(ids[(size_t)k] ? ids[(size_t)k] : "");
        s.texts.emplace_back(values[(size_t)k] ? values[(size_t)k] : "");
    }
    // The rows were copied into strings above, so the engine's results can be released here and
    // the list does not depend on them.
    DbFreeSearchResults(db, 0, ids.data(), values.data(), count);
    s.indexMode = 1;
    return 1;
}

// "IDX:key column,table,index[,show column]".
int ParseIndexQuery(LookupState& s, const std::string& query)
{
    // The caller has already found "IDX:", so the position is valid. Text in front of it is
    // ignored.
    size_t at = query.find("IDX:");
    std::string rest = query.substr(at + 4);
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        size_t comma = rest.find(',', from);
        std::string part = rest.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // TrimBoth works in place on a character array, so each part passes through this buffer.
        // "IDX:id, people ,byname" gives id, people and byname.
        char trimmed[256];
        CopyText(trimmed, sizeof trimmed, part.c_str());
        TrimBoth(trimmed);
        parts.emplace_back(trimmed);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    // The first three parts must not be empty. An empty fourth part is accepted and means the same
    // as leaving it out: ReadIndexedRow then shows the key column.
    if (parts.size() < 3 || parts.size() > 4 || parts[0].empty() || parts[1].empty() || parts[2].empty()) return 0;
    s.keyColumn = parts[0];
    s.table = parts[1];
    s.indexName = parts[2];
    s.showColumn = parts.size() == 4 ? parts[3] : "";
    return 1;
}

// Replaces the rows but leaves top and selected as they are, so callers set both to 0 first. On
// failure the list is closed and a message shown, which callers must expect after every keystroke
// that reloads.
int LoadRows(AppContext* ctx)
{
    LookupState& s = Lut(ctx);
    FreeRows(s);
    DbConnection* db = ctx->data.databaseWorkspace;
    char error[kErrorCapacity] = {};
    std::string sql;
    std::vector<const char*> params;
    // Declared outside the branch because params keeps a pointer into it until DbQueryRows has
    // run.
    std::string pattern;
    if (s.scriptMode) {
        if (s.query.find("IDX:") != std::string::npos) {
            if (!ParseIndexQuery(s, s.query) || !IndexSearch(ctx, s.indexName.c_str()))
                return LoadFailed(ctx, "Index search failed.");
            return 1;
        }
        sql = ScriptQuery(s.query, s.search);
    } else {
        // Only a failed index search falls through to LIKE. One that succeeds without finding rows
        // gives an empty list.
        if (!s.indexName.empty() && IndexSearch(ctx, s.indexName.c_str())) return 1;
        FreeRows(s);
        // Table and column names cannot be bound in SQL, so they are joined into the text, and
        // only the search pattern is a parameter.
        sql = "select " + s.keyColumn + "," + s.showColumn + " from " + s.table + " where " + s.showColumn +
              " like ?1 escape '\\'";
        pattern = LikePattern(s.search);
        params.push_back(pattern.c_str());
    }
    RowSink sink{&s, 0};
    if (!DbQueryRows(db, sql.c_str(), params.data(), (int)params.size(), TakeRow, &sink, error, sizeof error))
        return LoadFailed(ctx, error[0] ? error : "Query failed.");
    // TakeRow stops the query quietly in this case, so the flag has to be tested after the query
    // has succeeded.
    if (sink.tooFewColumns) return LoadFailed(ctx, "Atleast two cols required.");
    return 1;
}

// Brings top and selected back into range after a move that may have left the window. With 10
// visible rows, top 0 and selected 10 become top 1 and selected 9, which is the same row after
// scrolling by one.
void Normalise(AppContext* ctx)
{
    LookupState& s = Lut(ctx);
    int visible = VisibleRows(ctx), count = Count(s);
    if (s.top < 0) s.top = 0;
    if (s.selected >= visible) {
        s.top += s.selected - visible + 1;
        s.selected = visible - 1;
    }
    if (s.selected >= 0 && s.top + s.selected >= count) {
        if (count == 0) {
            s.top = 0;
            s.selected = -1;
        } else {
            // Past the end, the selection falls back to the last row: with 5 rows, top 3 and
            // selected 4 become selected 1. If top itself lies beyond the rows, the result is
            // negative and top moves to the last row.
            s.selected = count - 1 - s.top;
            if (s.selected < 0) {
                s.top = count - 1;
                s.selected = 0;
            }
        }
    }
    // Moving up from the first visible row scrolls by one while rows remain above. At the very top
    // the selection becomes -1, meaning no row.
    if (s.selected < -1 || (s.selected == -1 && s.top > 0)) {
        if (s.top > 0) {
            s.top--;
            s.selected = 0;
        } else {
            s.selected = -1;
        }
    }
}

// With top 12 and selected 3 this is row 15. The range is tested again here because the paging and
// scrolling keys move top without calling Normalise.
int SelectedIndex(const LookupState& s)
{
    int i = s.top + s.selected;
    return s.selected >= 0 && i >= 0 && i < Count(s) ? i : -1;
}

// The first two columns of the first row of a query with one bound text; 0 when the query
// failed or found no row.
int FirstPair(AppContext* ctx, const std::string& sql, const char* param, std::string* key, std::string* text)
{
    // Results are gathered here and copied out only on success, so a failure leaves the caller's
    // key and text as they were.
    struct Found {
        std::string key, text;
        int found = 0;
    } found;
    // The lambda captures nothing, so it can be passed as a plain function pointer. Returning 0
    // ends the query after the first row.
    auto take = [](void* data, int columns, const char* const* values, const char* const*) {
        Found* f = (Found*)data;
        if (columns >= 2) {
            f->key = values[0] ? values[0] : "";
            f->text = values[1] ? values[1] : "";
            f->found = 1;
        }
        return 0;
    };
    char error[kErrorCapacity];
    const char* params[] = {param};
    if (!DbQueryRows(ctx->data.databaseWorkspace, sql.c_str(), params, 1, take, &found, error, sizeof error) ||
        !found.found)
        return 0;
    *key = found.key;
    *text = found.text;
    return 1;
}

// In index mode the key column and the shown value of the row id are read from the table.
int ReadIndexedRow(AppContext* ctx, const char* rowId, std::string* key, std::string* text)
{
    LookupState& s = Lut(ctx);
    // A script's index query may leave out the show column; the key column then serves as both key
    // and text.
    const std::string& show = s.showColumn.empty() ? s.keyColumn : s.showColumn;
    std::string sql = "select " + s.keyColumn + "," + show + " from " + s.table + " where rowid=?1";
    return FirstPair(ctx, sql, rowId, key, text);
}

// Cuts a text to at most n bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string* text, size_t n)
{
    // The byte at n is the first one to be dropped. If it continues a sequence, the cut moves back
    // to that sequence's start: "aé" takes three bytes, and cut to 2 it becomes "a".
    if (text->size() <= n) return;
    while (n > 0 && ((unsigned char)(*text)[n] & 0xC0) == 0x80) n--;
    text->resize(n);
}

std::string Trimmed(const std::string& text)
{
    // Only spaces are trimmed, not tabs or line breaks. A text of nothing but spaces gives an
    // empty string.
    size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

// Ends the list with the selected row or with none. No row is a valid answer too: it empties the
// field and its linked fields, or gives a script success 2.
int Choose(AppContext* ctx)
{
    LookupState& s = Lut(ctx);
    int index = SelectedIndex(s);
    std::string key, text;
    int readable = 1;
    if (index >= 0) {
        key = s.keys[(size_t)index];
        text = s.texts[(size_t)index];
        // In index mode the stored key is a row id, so the real key and text are read from the
        // table now. If that fails the choice counts as empty, and the row id must not remain in
        // key.
        if (s.indexMode) readable = ReadIndexedRow(ctx, s.keys[(size_t)index].c_str(), &key, &text);
    }
    if (index < 0 || !readable) key.clear(), text.clear();
    CopyText(s.selectedKey, sizeof s.selectedKey, key.c_str());
    CopyText(s.selectedText, sizeof s.selectedText, text.c_str());

    if (s.scriptMode) {
        // A script sees 2 when no row was selected, 1 for a row that was read and 0 for a row that
        // could not be read. It is set before CloseList clears the mode.
        s.success = index < 0 ? 2 : readable;
        CloseList(ctx);
        return 1;
    }
    Control* c = OwnerControl(ctx);
    s.success = 1;
    if (!c) {
        CloseList(ctx);
        return 1;
    }
    LookupExt* e = (LookupExt*)c->ext;
    // Kept on the field so that LutOpen can restore it when SaveSearch is 1.
    if (e) CopyText(e->LutSearchStr, kLutSearchLimit + 1, s.search);
    std::string value;
    if (index >= 0 && readable) value = LutComposeValue(text.c_str(), key.c_str(), c->MaxLength);
    SetControlValueText(ctx, c, value.c_str());
    // Noted before the Change handler can run. If the handler replaces the page, the number
    // differs and c must not be touched again.
    uint32_t generation = ctx->page.pageGeneration;
    int filled = LutFillLinkedFields(ctx, c, index >= 0 && readable ? key.c_str() : "");
    // LutFillLinkedFields has already closed the list if its query failed. Otherwise it closes
    // here, before the Change handler runs.
    if (ctx->interaction.overlayMode == kOverlayLookup) CloseList(ctx);
    if (!filled) return 1;
    RaiseControlEvent(ctx, c, kEventChange);
    if (ctx->runtime.quitRequested || ctx->script.scriptError || ctx->page.pageGeneration != generation) return 1;
    // Focus moves on only when it is still on this field, so a handler that moved it elsewhere
    // keeps its choice.
    if (ctx->page.focusControl == c) FocusNext(ctx, 0);
    return 1;
}

// The selected key and text are not cleared here; for a script, LutShowQuery emptied them at the
// start.
int Cancel(AppContext* ctx)
{
    Lut(ctx).success = 0;
    CloseList(ctx);
    return 1;
}

// A typed character joins the search text when it fits the caption line.
int TypeCharacter(AppContext* ctx, int key)
{
    LookupState& s = Lut(ctx);
    if (key < 32 || key == '%') return 0;
    // std::toupper is defined only for unsigned char values, so characters beyond ASCII keep their
    // case.
    if (key < 128) key = std::toupper(key);
    char encoded[8] = {};
    int n = 0;
    Utf8Encode(encoded, (uint32_t)key, &n);
    // The limit counts bytes, not characters: with 49 bytes in use a two-byte character is
    // refused, since 49 + 2 exceeds 50.
    if (n <= 0 || s.searchLength + n > kLutSearchLimit) return 0;
    {
        // The inner block ends the font scope before LoadRows runs.
        PickerFont scope(ctx, s.font);
        std::string line = (s.caption.empty() ? std::string("Search:") : s.caption) + s.search + encoded;
        if (TextWidth(ctx, line.c_str(), 0) + 2 * ctx->graphics.digitWidth > s.w) return 0;
    }
    std::memcpy(s.search + s.searchLength, encoded, (size_t)n);
    s.searchLength += n;
    s.search[s.searchLength] = 0;
    s.top = s.selected = 0;
    LoadRows(ctx);
    return 1;
}

void RemoveLastCharacter(LookupState& s)
{
    // Steps back over continuation bytes, so a character of several bytes goes as a whole.
    if (s.searchLength <= 0) return;
    int n = s.searchLength - 1;
    while (n > 0 && ((unsigned char)s.search[n] & 0xC0) == 0x80) n--;
    s.searchLength = n;
    s.search[n] = 0;
}

// Geometry of the parts, in the list's font.
struct Parts {
    // Computed afresh for each press, drag and paint. The caller must have set the list's font
    // first, because lh follows the current font.
    int lh, rowsTop, rowsBottom, barX, barY, barLength, bar;
};

Parts PartsOf(AppContext* ctx)
{
    const LookupState& s = Lut(ctx);
    Parts p{};
    p.lh = LineHeight(ctx);
    // With y 0, h 400 and a line of 20, rows run from 60 to 360, the 15 lines VisibleRows counts.
    // The bar starts one line higher, at 40, and also ends at 360.
    p.rowsTop = s.y + 3 * p.lh;
    p.rowsBottom = s.y + s.h - 2 * p.lh;
    p.bar = ctx->page.scrollBarSize;
    p.barX = s.x + s.w - p.bar - 1;
    p.barY = s.y + 2 * p.lh;
    p.barLength = s.h - 4 * p.lh;
    return p;
}

int InBar(const LookupState& s, const Parts& p, int x, int y)
{
    return s.showScroll && x >= p.barX && x <= p.barX + p.bar && y >= p.barY && y < p.barY + p.barLength;
}

int BarPress(AppContext* ctx, const Parts& p, int y)
{
    LookupState& s = Lut(ctx);
    int visible = VisibleRows(ctx);
    if (y < p.barY + p.bar) {
        // On the first row the Up key would leave no row selected, so the arrow does nothing
        // there.
        if (s.top + s.selected > 0) return LutKey(ctx, kKeyUp);
        return 0;
    }
    if (y >= p.barY + p.barLength - p.bar) return LutKey(ctx, kKeyDown);
    if (y < s.thumbTop) {
        s.selected -= visible;
    } else if (y >= s.thumbTop + s.thumbLength) {
        // The selection is pushed out of the window and Normalise scrolls after it. With 10
        // visible rows and enough loaded, top 0 and selected 3 go to 13, then to top 4 and
        // selected 9.
        s.selected += visible;
    } else {
        // Remembers where the thumb stood when it was pressed, and LutDrag measures from there.
        // Nothing has moved yet, so no repaint is asked for.
        s.dragAnchor = s.thumbTop;
        return 0;
    }
    Normalise(ctx);
    return 1;
}

int OverlayKeyHandler(AppContext* ctx, int key, int, int) { return LutKey(ctx, key); }
int OverlayDrag(AppContext* ctx, int x, int y, int, int pressY) { return LutDrag(ctx, x, y, pressY); }
int OverlayRelease(AppContext* ctx, int, int)
{
    // Without this reset a later drag that began elsewhere would still scroll the list.
    Lut(ctx).dragAnchor = -1;
    return 0;
}
// Goes through Cancel, so a list closed from outside reports success 0.
void OverlayClose(AppContext* ctx) { Cancel(ctx); }

}  // namespace

int LutConfigured(const Control* c)
{
    // These three names go into the SQL, so none may be empty. The index name is not required,
    // because LoadRows can search with LIKE.
    const LookupExt* e = c ? (const LookupExt*)c->ext : nullptr;
    return e && e->ShowField[0] && e->IDField[0] && e->TableName[0] ? 1 : 0;
}

std::string LutComposeValue(const char* shown, const char* key, int maxLength)
{
    std::string text, id = Trimmed(key ? key : "");
    // '~' separates text from key in the stored value, so the shown text must not contain it.
    for (const char* p = shown ? shown : ""; *p; p++)
        if (*p != '~') text.push_back(*p);
    text = Trimmed(text);
    if (id.empty() && text.empty()) return std::string();
    if (maxLength > 0) {
        // One byte is for '~' and the rest of the reserve for the key. "SmithJones" with key 42
        // and a length of 10 has room for 7 bytes and gives "SmithJo~42". A key that fills the
        // length leaves no shown text but is not cut itself. A length of 0 or less sets no limit.
        size_t room = (size_t)std::max(maxLength - 1 - (int)id.size(), 0);
        CutUtf8(&text, room);
        // The cut can leave a space at the end, so the text is trimmed again.
        text = Trimmed(text);
    }
    return text + "~" + id;
}

// Typing into the list's search text is the same entry as typing into a text field: the on-screen
// keyboard shows when its layout auto-shows. It does so first, so a list sized to the form area
// stays above the keyboard.
static void ShowKeyboardForList(AppContext* ctx)
{
    if (Painter show = PainterAt(ctx, kPainterKeyboardAutoShow)) show(ctx);
}

int LutOpen(AppContext* ctx, Control* c)
{
    if (!c || !LutConfigured(c) || !OverlayMayOpen(ctx)) return 0;
    ShowKeyboardForList(ctx);
    LookupState& s = Lut(ctx);
    const LookupExt* e = (const LookupExt*)c->ext;
    // The settings are taken from the field every time: a script lookup in between changed them.
    s.table = e->TableName;
    s.showColumn = e->ShowField;
    s.keyColumn = e->IDField;
    s.indexName = e->IDXName;
    s.caption = e->Label;
    s.x = e->LutX;
    s.y = e->LutY;
    s.w = e->LutW == -1 ? ctx->runtime.screenWidth : e->LutW;
    s.h = e->LutH == -1 ? ctx->runtime.screenHeight : e->LutH;
    s.showScroll = e->ShowScroll;
    s.showButtons = e->ShowButtons;
    // A smaller MaxRows is raised to 30.
    s.maxRows = std::max(e->MaxRows, kLutMinimumRows);
    s.font = c->Font;
    s.scriptMode = 0;
    s.query.clear();
    s.control = c;
    s.controlGeneration = ctx->page.pageGeneration;
    s.top = s.selected = 0;
    s.lastPressed = -1;
    s.dragAnchor = -1;
    s.success = 0;
    LutSetSearchText(ctx, e->SaveSearch == 1 ? e->LutSearchStr : "");
    // Set before LoadRows, because a failed load closes the list by resetting this mode. In the
    // other order a failed list would stay open.
    ctx->interaction.overlayMode = kOverlayLookup;
    return LoadRows(ctx);
}

int LutShowQuery(AppContext* ctx, const char* query, const char* caption, int x, int y, int w, int h,
                 int showScroll, int maxRows, int showButtons)
{
    // Read before the keyboard shows, to tell whether it took space. If the height drops from 480
    // to 300, a list at y 100 with h 380 is cut to 200.
    int formHeight = ctx->runtime.screenHeight;
    ShowKeyboardForList(ctx);
    // A list that reached the bottom of the form area is cut to the part the keyboard left.
    if (ctx->runtime.screenHeight < formHeight && y + h > ctx->runtime.screenHeight)
        h = std::max(ctx->runtime.screenHeight - y, 0);
    LookupState& s = Lut(ctx);
    s.query = query ? query : "";
    s.caption = caption ? caption : "";
    if (s.caption.size() > 50) CutUtf8(&s.caption, 50);
    s.table.clear();
    s.showColumn.clear();
    s.keyColumn.clear();
    s.indexName.clear();
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    s.showScroll = showScroll;
    s.showButtons = showButtons;
    s.maxRows = std::max(maxRows, kLutMinimumRows);
    s.font = ctx->graphics.currentFont;
    // Must be set before LoadRows, which uses it to decide between the script's query and a
    // field's table.
    s.scriptMode = 1;
    s.control = nullptr;
    s.top = s.selected = 0;
    s.lastPressed = -1;
    s.dragAnchor = -1;
    s.success = 0;
    // Emptied so that a cancelled lookup does not hand the script an earlier choice.
    s.selectedKey[0] = s.selectedText[0] = 0;
    return LoadRows(ctx);  // from the search text as it stands (setlutstr may have preset it)
}

void LutSetSearchText(AppContext* ctx, const char* text)
{
    LookupState& s = Lut(ctx);
    std::string t = text ? text : "";
    // Cut at a character boundary first, so that the copy into the fixed buffer does not split a
    // character.
    CutUtf8(&t, kLutSearchLimit);
    CopyText(s.search, sizeof s.search, t.c_str());
    s.searchLength = (int32_t)std::strlen(s.search);
}

int LutKey(AppContext* ctx, int key)
{
    LookupState& s = Lut(ctx);
    // A key press in between means the next press on a row only selects it, even if it is the row
    // pressed last.
    s.lastPressed = -1;
    int visible = VisibleRows(ctx), count = Count(s);
    bool full = count >= visible;
    // Paging keeps two rows of the old page in view: 15 visible rows move by 13.
    int step = std::max(visible - 2, 1);
    switch (key) {
    case kKeyEnter: return Choose(ctx);
    // Confirms with no row, which empties the field.
    case kKeyF2: s.selected = -1; return Choose(ctx);
    case kKeyEscape: return Cancel(ctx);
    case kKeyBackspace:
    case kKeyLeft:
        RemoveLastCharacter(s);
        s.top = s.selected = 0;
        LoadRows(ctx);
        return 1;
    case kKeyPageUp:
        // selected is relative to top, so the highlight keeps its place in the window while the
        // rows move under it.
        if (full) s.top = std::max(s.top - step, 0);
        return 1;
    case kKeyPageDown:
        // The last page stays full: with 40 rows, 15 visible and top 20, the step would reach 33
        // but stops at 25.
        if (full && s.top + visible < count) s.top = std::min(s.top + step, count - visible);
        return 1;
    case kKeyHome: s.top = s.selected = 0; return 1;
    case kKeyEnd:
        if (count == 0) return 1;
        if (full) s.top = count - visible;
        s.selected = count - 1 - s.top;
        return 1;
    case kKeyUp:
    case kKeyDown:
        s.selected += key == kKeyUp ? -1 : 1;
        Normalise(ctx);
        return 1;
    case kKeyShiftUp:
        if (full && s.top > 0) s.top--;
        return 1;
    case kKeyShiftDown:
        if (full && s.top + visible < count) s.top++;
        return 1;
    default: return TypeCharacter(ctx, key);
    }
}

int LutPress(AppContext* ctx, int x, int y)
{
    LookupState& s = Lut(ctx);
    if (x < s.x || x >= s.x + s.w || y < s.y || y >= s.y + s.h) return 0;
    PickerFont scope(ctx, s.font);
    Parts p = PartsOf(ctx);
    if (InBar(s, p, x, y)) return BarPress(ctx, p, y);
    // Button positions come from the last paint, so a press is matched with what was on screen.
    // Two extra pixels above and below count as the button.
    if (s.showButtons && y >= s.buttonY - 2 && y < s.buttonY + p.lh + 2) {
        for (int b = 0; b < 3; b++) {
            if (x < s.buttonX[b] || x > s.buttonX[b] + s.buttonW[b]) continue;
            // Button 0 chooses, button 1 cancels, and button 2 confirms with no row, as F2 does.
            if (b == 0) return Choose(ctx);
            if (b == 1) return Cancel(ctx);
            s.selected = -1;
            return Choose(ctx);
        }
        return 0;
    }
    if (y < p.rowsTop || y >= p.rowsBottom) return 0;
    int count = Count(s);
    if (count == 0) return 0;
    int row = (y - p.rowsTop) / p.lh;
    // A press below the last row, or in a leftover strip shorter than a line, counts as the last
    // row shown. With h 410 and a line of 20, a press at 365 gives 15 and is brought down to 14.
    row = std::min(row, std::min(VisibleRows(ctx), count - s.top) - 1);
    if (row < 0) return 0;
    // A second press on the same row chooses it. The selection is compared too, because the scroll
    // bar can move it without resetting lastPressed.
    if (row == s.lastPressed && row == s.selected) return Choose(ctx);
    s.selected = row;
    s.lastPressed = row;
    return 1;
}

int LutDoublePress(AppContext* ctx, int x, int y)
{
    LookupState& s = Lut(ctx);
    if (x < s.x || x >= s.x + s.w || y < s.y || y >= s.y + s.h) return 0;
    {
        PickerFont scope(ctx, s.font);
        Parts p = PartsOf(ctx);
        // Outside the rows a double press acts as one ordinary press, so it does not choose a row.
        if (InBar(s, p, x, y) || y < p.rowsTop || y >= p.rowsBottom) return LutPress(ctx, x, y);
    }
    int r = LutPress(ctx, x, y);
    // LutPress chooses by itself when the row had been pressed before, and the list is then
    // closed. Choosing again would act on a list without rows.
    if (ctx->interaction.overlayMode != kOverlayLookup) return r;
    return Choose(ctx);
}

int LutDrag(AppContext* ctx, int x, int y, int pressY)
{
    (void)x;
    LookupState& s = Lut(ctx);
    if (s.dragAnchor < 0) return 0;
    PickerFont scope(ctx, s.font);
    Parts p = PartsOf(ctx);
    int visible = VisibleRows(ctx), count = Count(s);
    // The thumb follows the distance moved, not the pointer itself: pressed at 70 with its top at
    // 60, a move to 95 puts the top at 85.
    int top = VerticalThumbToOffset(p.barY, p.barLength, p.bar, visible, count, s.dragAnchor + (y - pressY));
    s.top = std::clamp(top, 0, std::max(count - visible, 0));
    Normalise(ctx);
    return 1;
}

int LutSetValueById(AppContext* ctx, Control* c, const char* key)
{
    if (!c) return 0;
    const char* id = key ? key : "";
    // Until the table answers, the key stands for itself so that a submission still carries it.
    SetControlValueText(ctx, c, LutComposeValue(id, id, c->MaxLength).c_str());
    // With no table configured or an empty key there is nothing to look up, and the value set
    // above stands.
    if (!LutConfigured(c) || !id[0]) return 0;
    const LookupExt* e = (const LookupExt*)c->ext;
    std::string sql = std::string("select ") + e->IDField + "," + e->ShowField + " from " + e->TableName + " where " +
                      e->IDField + " = ?1";
    std::string foundKey, foundText;
    if (!FirstPair(ctx, sql, id, &foundKey, &foundText)) return 0;
    // Uses the key as the table returns it, which may be written differently from the one passed
    // in.
    SetControlValueText(ctx, c, LutComposeValue(foundText.c_str(), foundKey.c_str(), c->MaxLength).c_str());
    return 1;
}

int LutFillLinkedFields(AppContext* ctx, Control* c, const char* key)
{
    if (!c) return 0;
    auto bound = [&](Control* f) {
        // A field takes part when it is a text field, names a source column and is bound to this
        // control's name, ignoring case. The control itself is left out so that its own value is
        // not overwritten.
        return f != c && IsTextFamily(f) && f->LutSrcField[0] && CompareNoCase(f->LutBind, c->Name) == 0;
    };
    // Emptying the fields counts as success, so Choose still raises the Change event when no row
    // was picked.
    if (!key || !key[0]) {
        for (Control* f = ctx->page.firstControl; f; f = f->next)
            if (bound(f)) SetControlValueText(ctx, f, "");
        return 1;
    }
    const LookupExt* e = (const LookupExt*)c->ext;
    if (!LutConfigured(c)) return 1;
    // All columns are read because each bound field names its own; they are matched by name
    // further down.
    std::string sql = std::string("select * from ") + e->TableName + " where " + e->IDField + " = ?1";
    struct Row {
        std::vector<std::string> names, values;
        int found = 0;
    } row;
    auto take = [](void* data, int columns, const char* const* values, const char* const* names) {
        Row* r = (Row*)data;
        for (int k = 0; k < columns; k++) {
            r->names.emplace_back(names[k] ? names[k] : "");
            r->values.emplace_back(values[k] ? values[k] : "");
        }
        r->found = 1;
        return 0;
    };
    char error[kErrorCapacity];
    const char* params[] = {key};
    if (!DbQueryRows(ctx->data.databaseWorkspace, sql.c_str(), params, 1, take, &row, error, sizeof error)) {
        // Tested first because the function can also be called with no list open.
        if (ctx->interaction.overlayMode == kOverlayLookup) CloseList(ctx);
        ShowMessage(ctx, "DB Error in FilLnkFld");
        return 0;
    }
    // A key without a row leaves the bound fields as they are, but the result is still 1.
    if (!row.found) return 1;
    for (Control* f = ctx->page.firstControl; f; f = f->next) {
        if (!bound(f)) continue;
        // Stays empty when no column has the field's source name, so such a field is emptied.
        std::string value;
        for (size_t k = 0; k < row.names.size(); k++)
            if (CompareNoCase(row.names[k].c_str(), f->LutSrcField) == 0) {
                value = row.values[k];
                break;
            }
        CutUtf8(&value, kLinkedValueLimit);
        SetControlValueText(ctx, f, Trimmed(value).c_str());
    }
    return 1;
}

void PaintLookupList(AppContext* ctx)
{
    LookupState& s = Lut(ctx);
    // Painting also records the thumb and button positions that presses use, so the list must be
    // painted before those parts can be hit correctly.
    PickerFont scope(ctx, s.font);
    const auto& items = ctx->page.styleItems;
    Control* c = OwnerControl(ctx);
    int fg = c ? c->FG : items[kStyleLookup], bg = c ? c->BG : items[kStyleLookup + 1];
    int selBg = c ? c->SelBG : items[kStyleLookup + 2], selFg = c ? c->SelFG : items[kStyleLookup + 3];
    int border = c ? c->Brdr : items[kStyleLookup + 4];
    Parts p = PartsOf(ctx);
    int cw = std::max(ctx->graphics.digitWidth, 1);
    // The caller's drawing colour, put back at the end.
    int previousColour = GetDrawColour(ctx);
    DrawRect(ctx, s.x, s.y, s.w, s.h, 1, 1, border, bg);

    SetDrawColour(ctx, fg);
    std::string line = s.caption.empty() ? std::string("Search:") : s.caption;
    int tx = s.x + cw, ty = s.y + p.lh / 2;
    DrawText(ctx, tx, ty, line.c_str(), 0, s.x + s.w - 2, 0);
    int sx = tx + TextWidth(ctx, line.c_str(), 0) + cw / 2;
    DrawText(ctx, sx, ty, s.search, 0, s.x + s.w - 2, 0);
    // Held inside the right border when the search text reaches it.
    SetCaretRect(ctx, std::min(sx + TextWidth(ctx, s.search, 0), s.x + s.w - 3), ty, 2, p.lh);

    int visible = VisibleRows(ctx), count = Count(s);
    int right = (s.showScroll ? p.barX : s.x + s.w) - 2;
    for (int r = 0; r < visible && s.top + r < count; r++) {
        int ry = p.rowsTop + r * p.lh;
        // VisibleRows returns at least 1 even for a very low list, so the row must still be tested
        // against the bottom edge.
        if (ry + p.lh > s.y + s.h) break;
        const std::string& text = s.texts[(size_t)(s.top + r)];
        if (r == s.selected) {
            FillRect(ctx, s.x + 2, ry, right - s.x - 2, p.lh, selBg);
            SetDrawColour(ctx, selFg);
        } else {
            SetDrawColour(ctx, fg);
        }
        DrawTextRun(ctx, s.x + cw, ry, text.c_str(), 0, right, s.x + 2, 0, -1, -1, 0, 0, 0);
    }
    // The bar is drawn only when there is room between its two arrows. Otherwise the thumb fields
    // keep their earlier values.
    if (s.showScroll && p.barLength > 2 * p.bar)
        DrawVerticalScrollBar(ctx, p.barX, p.barY, p.barLength, p.bar, visible, count, s.top, &s.thumbLength,
                              &s.thumbTop);
    if (s.showButtons) {
        const int slots[3] = {0, 3, 5};
        int bx = s.w / 2 + s.x - 11 * cw;
        s.buttonY = s.y + s.h - 2 * p.lh + p.lh / 2;
        for (int b = 0; b < 3; b++) {
            int bh = 0;
            SetDrawColour(ctx, items[kStyleButton]);
            // DrawButton reports the width it used, which places the next button and gives
            // LutPress its hit area.
            DrawButton(ctx, bx, s.buttonY, UiText(ctx, slots[b]), &s.buttonW[b], &bh, items[kStyleButton + 1],
                       items[kStyleButton + 4], items[kStyleButton + 1], 0, 0, 0, 0, items[kStyleButtonLight],
                       items[kStyleButtonDark]);
            s.buttonX[b] = bx;
            bx += s.buttonW[b] + 2 * cw;
        }
    }
    SetDrawColour(ctx, previousColour);
}

// Ties kOverlayLookup, the mode LutOpen sets, to the handlers. The small wrappers above exist
// because the overlay's signatures pass more arguments than the Lut functions take.
extern const OverlayClass lookupOverlay = {
    .name = "lookup list",
    .mode = kOverlayLookup,
    .key = OverlayKeyHandler,
    .press = LutPress,
    .drag = OverlayDrag,
    .release = OverlayRelease,
    .doublePress = LutDoublePress,
    .paint = PaintLookupList,
    .close = OverlayClose,
};
