// The lookup list: a full-screen overlay in which the user picks one row of a table by typing the
// first letters of its shown value. A LUT field opens it for its table; db_showlut opens it for a
// query of the script's own and leaves the choice for lutsuccess, lutselected$ and lutselname$.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AppContext;
struct Control;
struct OverlayClass;

constexpr int kLutSearchLimit = 50;     // bytes of search text
constexpr int kLutSelectedCapacity = 256;
constexpr int kLutMinimumRows = 30;

struct LookupState {
    std::string table, showColumn, keyColumn, indexName;
    std::string caption;  // empty: "Search:"
    char search[kLutSearchLimit + 1] = {};
    int32_t searchLength = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t showScroll = 1, showButtons = 1, maxRows = kLutMinimumRows;
    int32_t font = 3;
    std::vector<std::string> keys, texts;  // loaded rows (index mode: the keys are row ids)
    int32_t indexMode = 0;
    int32_t top = 0, selected = 0;  // selected is relative to top, -1 none
    int32_t lastPressed = -1;
    int32_t success = 0;            // 0 cancelled, 1 chosen, 2 confirmed without a row (scripts)
    char selectedKey[kLutSelectedCapacity] = {};
    char selectedText[kLutSelectedCapacity] = {};
    int32_t scriptMode = 0;
    std::string query;              // the script's query
    Control* control = nullptr;     // the LUT field the list is open for
    uint32_t controlGeneration = 0;
    // As last painted: the scroll bar's thumb and the buttons, for presses.
    int32_t thumbTop = 0, thumbLength = 0, dragAnchor = -1;
    int32_t buttonX[3] = {}, buttonW[3] = {}, buttonY = 0;
};

// Whether a LUT field names its table, shown column and key column.
int LutConfigured(const Control* c);
// Opens the list for the LUT field (its settings are read afresh at every opening). 1 when open.
int LutOpen(AppContext* ctx, Control* c);
// Prepares a script lookup (the query may start with "IDX:"): the list opens with
// RunOverlayModal. Returns 1 when the first rows loaded; 0 (a message shown) otherwise.
int LutShowQuery(AppContext* ctx, const char* query, const char* caption, int x, int y, int w, int h,
                 int showScroll, int maxRows, int showButtons);
// Replaces the search text (cut to 50 bytes at a character boundary).
void LutSetSearchText(AppContext* ctx, const char* text);
// Overlay input; each returns 1 when the list must be repainted.
int LutKey(AppContext* ctx, int key);
int LutPress(AppContext* ctx, int x, int y);
int LutDoublePress(AppContext* ctx, int x, int y);
int LutDrag(AppContext* ctx, int x, int y, int pressY);
void PaintLookupList(AppContext* ctx);
// Gives the LUT field the value of the key: "shown~key" when its table has the key, else
// "key~key" (result 0), so the key is never lost.
int LutSetValueById(AppContext* ctx, Control* c, const char* key);
// Copies the row of the key into the fields bound to the LUT (LutBind, LutSrcField); an empty key
// empties them. 0 when the query failed.
int LutFillLinkedFields(AppContext* ctx, Control* c, const char* key);
// The value "shown~key" for a field of maxLength bytes: '~' leaves the shown text, and the shown
// text is shortened so that the key stays whole.
std::string LutComposeValue(const char* shown, const char* key, int maxLength);

extern const OverlayClass lookupOverlay;
