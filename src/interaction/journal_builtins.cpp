// The journal builtins. jsave and jload take an optional file name that is passed along and not
// used: the journal lives in memory only.
#include "interaction/journal_builtins.h"

#include "base/app_context.h"
#include "interaction/journal.h"
#include "script/expression.h"
#include "script/keyword_table.h"

namespace {

int32_t BuiltinJRec(AppContext* ctx, const ScriptBuiltinRow&) { return JournalStartRecording(ctx); }

int32_t BuiltinJStop(AppContext* ctx, const ScriptBuiltinRow&)
{
    JournalStop(ctx);
    return 1;
}

int32_t BuiltinJState(AppContext* ctx, const ScriptBuiltinRow&) { return ctx->interaction.journalState; }

int32_t BuiltinJSaveLoad(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue name;
    name.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &name) < 0) return 0;
    const char* file = name.text ? name.text : "";
    int32_t result = row.id == KwJSave ? JournalSave(ctx, file) : JournalLoad(ctx, file);
    FreeTemporary(&name);
    return result;
}

const ScriptBuiltinRow kRows[] = {
    {KwJRec, nullptr, BuiltinJRec},
    {KwJStop, nullptr, BuiltinJStop},
    {KwJState, nullptr, BuiltinJState},
    {KwJSave, " s", BuiltinJSaveLoad},
    {KwJLoad, " s", BuiltinJSaveLoad},
};

}  // namespace

const ScriptBuiltinFamily JournalBuiltins = {"journal", kRows};
