// Code of the page script resolved on its first execution. A numeric expression becomes a small
// tree with its literals decoded and its names bound to variables; string operands joined by "+",
// string comparisons and calls of the string and number builtins (their arguments evaluated before
// the call) are nodes of it too, and a string expression has a tree of its own. Numeric
// assignments and the heads of if and while become records that run without reading their tokens
// again. Everything else, and every text other than the page script (execcode code, computed
// names), is read token by token as before. A binding is checked on every use against the binding epoch (any variable
// created or freed) and the serial of the call frame, so a page reset, a redim, a new local that
// hides a page variable, recursion or execcode creating a variable never meet a stale binding.
#pragma once
#include <cstdint>

#include "base/app_context.h"
#include "script/expression.h"
#include "script/script_block.h"

struct AppContext;
struct LabelSlot;
struct ResolvedExpr;

// Binding of a name to the variable it found.
struct NameBinding {
    ScriptVariable* variable;
    uint32_t epoch;
    uint32_t serial;
    // A parameter (slot 0..) or the result (slot -1) of a function holds in every call of it.
    const LabelSlot* label;
    int32_t slot;
};

enum ResolvedStatementKind : int32_t {
    ResolvedAssign = 1,         // numeric name = expression, line end
    ResolvedAssignElement = 2,  // numeric name(indices) = expression, line end
    ResolvedIf = 3,             // if condition then
    ResolvedWhile = 4,          // while condition
    ResolvedKeyword = 5,        // next, wend, endif, else, endsub, endfunction: only its token is passed over
};

struct ResolvedStatement {
    int32_t kind;
    const char* start;          // first token
    const char* end;            // read position after the statement
    const char* lineAfter;      // line start after the line end it consumed, or null
    const char* name;           // assignment target
    uint32_t hash;
    NameBinding binding;
    ResolvedExpr* value;        // assigned value, or the condition
    int32_t valueIsName;        // the value is a name alone (an array is copied whole)
    ResolvedExpr* indices[5];
    int32_t indexCount;
    int32_t keyword;            // ResolvedKeyword: the keyword id
};

// Formal parameters of a sub or function, read once per page script.
struct CallFormal {
    char name[50];
    uint32_t hash;
    int32_t isString;
};
struct CallFormals {
    const char* labelPosition;  // the label these were read for (null: not read yet)
    const char* body;           // where the body begins
    int32_t count;
    CallFormal* items;
};

// The resolved statement at read position p of the page script, resolving it on first use; null
// when the statement has no resolved form (or p is not in the page script).
ResolvedStatement* ResolvedStatementAt(AppContext* ctx, const char* p);
// The statement's target variable through its binding; null when no such variable exists.
ScriptVariable* ResolvedTarget(AppContext* ctx, ResolvedStatement* st);
// Evaluates a resolved expression as EvaluateExpression does in acc's context (ValueInt or
// ValueFloat). Returns 1, or 0 after an error.
int EvaluateResolved(AppContext* ctx, ResolvedExpr* e, ScriptNumber* acc);
// EvaluateExpression through the resolved form of the expression at the read position, in acc's
// context (a string context needs acc's buffer). Returns 1 when it was evaluated (*ok its result,
// the read position after it), 0 when it has none.
int TryEvaluateResolved(AppContext* ctx, ScriptValue* acc, int* ok);
// The cache slot of a label's formal parameters (null outside a page script).
CallFormals* FormalsSlot(AppContext* ctx, const LabelSlot* label);
// Frees every resolved form (the page script changed or the page was reset); while a resolved
// statement or expression runs, its records are kept until it ends.
void FreeResolvedCode(AppContext* ctx);
void FreeRetiredResolved(AppContext* ctx);
inline void BeginResolvedUse(AppContext* ctx) { ctx->script.resolvedInUse++; }
inline void EndResolvedUse(AppContext* ctx)
{
    if (--ctx->script.resolvedInUse == 0 && ctx->script.retiredResolved) FreeRetiredResolved(ctx);
}
// 1 when the assigned value is a numeric array named alone (copied whole by the token path).
int ResolvedCopiesArray(AppContext* ctx, ResolvedStatement* st);
// Skips of blocks and loop bodies taken before (kind is the executor's; id the keyword that ended
// the skip). Find gives the id (0 when unknown) and where the skip ended.
int FindResolvedSkip(AppContext* ctx, int kind, const char* from, const char** end, const char** tokenStart);
void RecordResolvedSkip(AppContext* ctx, int kind, const char* from, const char* end, const char* tokenStart, int id);
