// Builtins of the grids: db_showgrid, gridsuccess (also spelt gridsucess) and gridselected$.
#include "forms/grid_builtins.h"

#include <cstring>

#include "base/app_context.h"
#include "forms/data_grid_view.h"
#include "forms/overlay_class.h"
#include "script/builtins.h"
#include "script/expression.h"
#include "script/keyword_table.h"
#include "script/variables.h"

namespace {

// Lets a script run the data grid as a modal overlay and then ask what was chosen. The opening
// builtin resets the shared grid state, loads the query and waits for the overlay to end. The two
// readers only look at the result flag and text held in that state.
ScriptValue StringArgument()
{
    ScriptValue v;
    v.type = ValueString;
    return v;
}

// db_showgrid(sql$, title$ [, widths$, workspace]): 1 a row was chosen, 0 closed without a choice,
// -1 the query failed or another overlay is open.
int32_t BuiltinShowGrid(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue sql = StringArgument(), title = StringArgument(), widths = StringArgument();
    int32_t workspace = 9;
    int read = GetLBasicParams(ctx, row.signature, &sql, &title, &widths, &workspace);
    if (read < 0) return 0;
    // Stands until the grid has run, so a refused overlay, a workspace outside 0 to 9 and a failed
    // load all return -1.
    int32_t result = -1;
    DataGridState& g = ctx->page.dataGrid;
    if (OverlayMayOpen(ctx) && workspace >= 0 && workspace <= 9) {
        g.scriptMode = 1;
        // Keeps an earlier grid's choice from counting as this one's; a call refused by the test
        // above leaves the old flag.
        g.resultFlag = 0;
        OpenDataGrid(ctx);
        if (LoadDataGrid(ctx, sql.text, title.text, workspace)) {
            // The count includes the two required texts: 2 means no widths and workspace 9, 3 adds
            // widths, 4 a workspace.
            if (read >= 3) SetDataGridWidths(ctx, widths.text);
            RunOverlayModal(ctx, kOverlayDataGrid);
            result = g.resultFlag;
        }
    }
    FreeTemporary(&sql);
    FreeTemporary(&title);
    if (read >= 3) FreeTemporary(&widths);
    return result;
}

int32_t BuiltinGridSuccess(AppContext* ctx, const ScriptBuiltinRow&) { return ctx->page.dataGrid.resultFlag; }

void BuiltinGridSelected(AppContext* ctx, const ScriptBuiltinRow&, ScriptValue* result)
{
    const std::string& text = ctx->page.dataGrid.resultText;
    SetTemporaryText(ctx, result, text.c_str(), (int32_t)text.size());
}

// A numeric builtin returns its value, while a text one fills the result it is handed.
const ScriptBuiltinRow kRows[] = {
    {KwDbShowGrid, "ss sw", BuiltinShowGrid},
    {KwGridSuccess, nullptr, BuiltinGridSuccess},
    {KwGridSelected, nullptr, BuiltinGridSelected},
};

}  // namespace

const ScriptBuiltinFamily GridBuiltins = {"grids", kRows, {}};
