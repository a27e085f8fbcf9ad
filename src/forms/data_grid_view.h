// The data grid view: the result of a query as a read-only table over the whole screen (overlay
// mode 5), with a title line, a header of column names, up to 255 rows and two scroll bars. A GRID
// control opens it on its query; the builtin db_showgrid opens it for a script, which gets the
// first field of the chosen row (gridsuccess, gridselected$).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AppContext;
struct Control;
struct OverlayClass;

constexpr int kDataGridMaxRows = 255;
constexpr int kDataGridMaxColumns = 255;
constexpr int kDataGridTextLimit = 255;   // bytes of the title and of the result text
constexpr int kDataGridRowLimit = 2047;   // bytes of values and separators in one row
constexpr char kDataGridFieldEnd = '\xFF';  // ends each value in a row text

// The view's state in the context. Rows, names, widths and title belong to the open grid and are
// released when it closes; the result survives until the grid is opened again.
struct DataGridState {
    int32_t opened = 0;       // OpenDataGrid ran since the last release
    int32_t columnCount = 0;
    int32_t loaded = 0;       // at least one row was loaded; 0 shows "No Data"
    std::vector<int32_t> widths;
    int32_t offset = 0;       // horizontal offset in pixels
    int32_t firstRow = 0;
    int32_t lastRow = 0;      // set by painting
    int32_t contentWidth = 0; // set by header painting
    int32_t pageRows = 0;
    int32_t selectedLine = 0; // selection within the page (row firstRow + selectedLine)
    std::vector<std::string> names;
    int32_t scriptMode = 0;   // a script waits for the choice
    int32_t resultFlag = 0;   // a row was chosen in script mode
    std::string title;
    std::vector<std::string> rows;  // values each followed by kDataGridFieldEnd
    int32_t recordSet = -1;   // workspace of an open record set, -1 none
    std::string resultText;
    uint8_t textFlags = 0;
    int32_t hThumbStart = 0, vThumbStart = 0;
    int32_t hDragAnchor = -1, vDragAnchor = -1;
    int32_t vThumbLength = 0, hThumbLength = 0;
};

extern const OverlayClass dataGridOverlay;

// Resets the grid for a new query (releases what an earlier opening left, empties the result).
int OpenDataGrid(AppContext* ctx);
// Runs the query in the workspace and fills the grid. 1 when the grid can be shown (also with no
// rows), 0 when the query failed or has too many columns (the grid is closed, the message shown).
int LoadDataGrid(AppContext* ctx, const char* sql, const char* title, int workspace);
// Sets the overlay mode and draws the whole grid.
int PaintDataGrid(AppContext* ctx);
int DataGridKey(AppContext* ctx, int key);
int DataGridPress(AppContext* ctx, int x, int y, int drag);
int DataGridDrag(AppContext* ctx, int x, int y, int pressX, int pressY);
void ReleaseDataGrid(AppContext* ctx);
void CloseDataGrid(AppContext* ctx);
// Column widths from a list of decimal numbers separated by ","; empty items keep the width.
void SetDataGridWidths(AppContext* ctx, const char* widths);

// A GRID control's Enter: opens the view on its query (SQL) with its Value as title. 0 always (the
// overlay, when it opened, takes the following input).
int OpenDataGridForControl(AppContext* ctx, Control* c);
