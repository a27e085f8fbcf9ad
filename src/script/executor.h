// The statement executor: statements, call frames and the loop stack.
#pragma once
#include "script/script_block.h"

struct AppContext;
struct LabelSlot;
struct CallFormals;

// Calls a function from inside an expression; the "(" after its name has been read. Returns the
// result variable (the caller frees it with FreeVariable), or null after an error.
ScriptVariable* CallFunctionInExpression(AppContext* ctx, const LabelSlot* label);
// The formal parameters of a sub or function, read once per page script; null after an error
// (57, 19; raised unless quiet).
const CallFormals* FormalsOf(AppContext* ctx, const LabelSlot* label, int quiet);
// Calls a function from a resolved expression whose arguments are evaluated: values[k] for a
// parameter passed by value (a float, or the text for a string parameter), aliases[k] (when not
// null) for an array passed by name. Returns the result variable (the caller releases it with
// ReleaseVariable), or null after an error.
ScriptVariable* CallFunctionWithValues(AppContext* ctx, const LabelSlot* label, const CallFormals* formals,
                                       const ScriptValue* values, ScriptValue* const* aliases);
// 1 when the argument text at p (up to "," or ")") holds an operator, quote or parenthesis: a
// string parameter then receives it by value as a string expression (a bare name by reference).
bool ArgumentIsExpression(const char* p);
// Enters a sub or function for a run from outside (mode 1); the "(" of arguments written into
// the handler text has been read when argsOpen. Returns 1, or 0 after an error.
int EnterHandlerCall(AppContext* ctx, const LabelSlot* label, int argsOpen);
// dbgcmd: the next token's text becomes the debug location.
void ExecuteDbgCmd(AppContext* ctx);
// Evaluates "{expr}" inside a name: out receives the value followed by the text after "}".
// Returns 1, or 0 after error 64, 65 or 74 (empty result).
int ResolveComputedName(AppContext* ctx, const char* name, char* out, int capacity);
// Runs statements in the given mode until the run ends; the RunScript result.
int ExecuteStatements(AppContext* ctx, int mode);
// Pops frames above depth (freeing their locals) and the loop entries they pushed.
void UnwindFrames(AppContext* ctx, int depth);
