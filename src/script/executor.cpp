// The statement executor: the run loop, every statement, calls with their frames and parameters,
// the loop stack, and RunScript with its four modes.
#include "script/executor.h"

#include <cstdlib>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "script/builtins.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/keyword_table.h"
#include "script/labels.h"
#include "script/resolved_code.h"
#include "script/script_errors.h"
#include "script/script_hooks.h"
#include "script/tokenizer.h"
#include "script/variables.h"

// Runs script text statement by statement. ExecuteStatements first tries the resolved form of a
// statement when the reader stands in the page script, and otherwise reads a token and hands it to
// StatementAssignment or DispatchKeyword. The handlers share the read position, the frame stack
// and the loop stack in ctx->script: control statements work by moving the position, calls by
// pushing a frame. Errors travel through s.scriptError, which the run loop tests, and stopRun
// makes nested run loops end as well. A function called inside an expression runs in a nested
// ExecuteStatements.
constexpr int kMaxIfDepth = 24;
constexpr int kMaxParameters = 255;
constexpr int kMaxDimNames = 255;
constexpr int kMaxNestedRuns = 16;
constexpr int kContinue = -1;
constexpr int kQuitPollSteps = 4096;  // statements between two asks for a quit request  // statement result: go on with the next statement

static bool IsDelim(const ScriptToken& t, char c) { return t.kind == TokenDelimiter && t.text[0] == c; }
static bool IsKeyword(const ScriptToken& t, int id) { return t.kind == TokenKeyword && t.id == id; }
static bool IsLineEnd(const ScriptToken& t) { return t.kind == TokenEndOfLine || t.kind == TokenEndOfText; }
static bool IsName(const ScriptToken& t) { return t.kind == TokenNumericName || t.kind == TokenStringName; }

// The running frame. Frame 0 stands for the main body, since ReturnFromCall refuses to return from
// it. A reference taken here goes on naming the same slot after a call has pushed another frame,
// so code that pushes must ask again.
static CallFrame& Frame(AppContext* ctx) { return ctx->script.frames[ctx->script.frameTop]; }

// Moves the read position; positions inside the page script read it in its own keyword mode.
static void JumpTo(AppContext* ctx, const char* position)
{
    ScriptBlock& s = ctx->script;
    // The end itself counts as inside. For a position elsewhere, such as text given to execcode,
    // source and mode are left as they are; the way back from a page sub into such text relies on
    // the values kept in its frame.
    if (s.script && position >= s.script && position <= s.script + s.scriptLength) {
        s.sourceStart = s.script;
        s.storedMode = s.pageStoredMode;
    }
    s.position = position;
}

// Reads a token, folding "end sub", "end function..." and "end if" into one keyword.
static void NextFoldedToken(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (!IsKeyword(s.token, KwEnd)) return;
    // Saved right behind "end", so that a following word that does not fold can be unread
    // completely.
    ReaderState before = SaveReader(ctx);
    NextToken(ctx);
    int folded = 0;
    if (s.token.kind == TokenKeyword) {
        switch (s.token.id) {
        case KwSub: folded = KwEndSub; break;
        case KwFunction:
        case KwFunctionI:
        case KwFunctionF:
        case KwFunctionS: folded = KwEndFunction; break;
        case KwIf: folded = KwEndIf; break;
        default: break;
        }
    }
    s.token.from = s.token.begin = nullptr;  // the buffer no longer holds the token read there
    if (folded) {
        // The reader stays behind the second word: "end sub" is now consumed as a whole and looks
        // to callers like the one-word keyword.
        s.token.id = folded;
        s.token.entry = KeywordById(ctx, folded);
        return;
    }
    RestoreReader(ctx, before);
    // The lookahead has overwritten the token, so the "end" is put together again by hand.
    s.token.kind = TokenKeyword;
    s.token.id = KwEnd;
    s.token.entry = KeywordById(ctx, KwEnd);
}

// Frames and loops --------------------------------------------------------------------------

static void PopLoop(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    // loopDepth counts the loops of all frames, loopCount those of the current one. They must move
    // together, because UnwindFrames subtracts loopCount from loopDepth when it drops a frame.
    if (s.loopDepth > 0) s.loopDepth--;
    if (Frame(ctx).loopCount > 0) Frame(ctx).loopCount--;
}

static int PushLoop(AppContext* ctx, const LoopEntry& entry)
{
    ScriptBlock& s = ctx->script;
    if (s.loopDepth >= kScriptLoops) {
        RaiseScriptError(ctx, kErrTooManyForLoops);
        return 0;
    }
    // The entry is copied. For a for loop it carries a pointer to the variable's value, which must
    // stay valid while the loop is open.
    s.loops[s.loopDepth++] = entry;
    Frame(ctx).loopCount++;
    return 1;
}

void UnwindFrames(AppContext* ctx, int depth)
{
    ScriptBlock& s = ctx->script;
    while (s.frameTop > depth) {
        CallFrame& f = s.frames[s.frameTop];
        // Loops left open in the dropped frame go with it: with five open loops, two of them in
        // this frame, three remain for the callers.
        s.loopDepth -= f.loopCount;
        if (s.loopDepth < 0) s.loopDepth = 0;
        FreeFrameLocals(ctx, &f);
        f = CallFrame();
        s.frameTop--;
    }
}

// Returns from the current sub or function. 1: the frame was entered from outside (the run loop
// returns), 0: execution goes on at the return position, -1: error.
static int ReturnFromCall(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    CallFrame& f = Frame(ctx);
    // A frame can be left only with its loops and ifs closed. StatementReturn lowers both counts
    // on its way to the end of the body, so a return from inside a loop passes these tests.
    if (f.loopCount > 0) {
        RaiseScriptError(ctx, kErrLoopNotClosed);
        return -1;
    }
    if (f.ifDepth > 0) {
        RaiseScriptError(ctx, kErrEndIfExpected);
        return -1;
    }
    if (s.frameTop == 0) {
        RaiseScriptError(ctx, kErrReturnWithoutCall);
        return -1;
    }
    // What the return still needs is copied out first, because f is reset below.
    int callMode = f.callMode;
    const char* returnPosition = f.returnPosition;
    const char* returnSource = f.returnSource;
    int returnMode = f.returnStoredMode;
    // A result nobody fetched is released before the new one takes its place. Clearing f.result
    // then leaves returnedResult as the one holder when the frame is torn down.
    ReleaseVariable(ctx, s.returnedResult);
    s.returnedResult = f.result;
    f.result = nullptr;
    FreeFrameLocals(ctx, &f);
    f = CallFrame();
    s.frameTop--;
    // Null for a call made by EnterHandlerCall: there is no place to go back to, and the reader
    // stays behind the body. Otherwise source and mode return together with the position, since
    // the call may have come from text outside the page script.
    if (returnPosition) {
        s.sourceStart = returnSource;
        s.storedMode = returnMode;
        s.position = returnPosition;
    }
    return callMode == 1 ? 1 : 0;
}

// Calls ----------------------------------------------------------------------------------------

struct Argument {
    ScriptValue value;            // by-value argument (numeric or string)
    ScriptValue* alias = nullptr; // by-reference argument
    bool isString = false;
};

// Raises an error of the formal parameter list, unless reading ahead quietly.
static void FormalsError(AppContext* ctx, int quiet, int code, bool* failed)
{
    *failed = true;
    if (!quiet) RaiseScriptError(ctx, code);
}

// Reads the formal parameter list after the label name into formals (items malloc'ed).
static int ReadFormals(AppContext* ctx, const LabelSlot* label, CallFormals* formals, int quiet)
{
    ScriptBlock& s = ctx->script;
    // The call site is in the middle of being read, so its reader state is put back at the end,
    // after a failure too.
    ReaderState saved = SaveReader(ctx);
    JumpTo(ctx, label->position);
    std::vector<CallFormal> items;
    bool failed = false;
    // Without a parenthesis the body starts at the label position itself; with one it is moved
    // behind the ")" below.
    formals->body = label->position;
    NextToken(ctx);
    if (IsDelim(s.token, '(')) {
        NextToken(ctx);
        if (!IsDelim(s.token, ')')) {
            for (;;) {
                if (s.scriptError || s.quietTokenFailed) {
                    failed = true;
                    break;
                }
                // A name is required at this point, so "(a,)" fails at the ")" behind the comma,
                // and a 256th parameter fails on the count.
                if (IsLineEnd(s.token) || !IsName(s.token) || items.size() >= (size_t)kMaxParameters) {
                    FormalsError(ctx, quiet, kErrParamCountMismatch, &failed);
                    break;
                }
                CallFormal f;
                CopyText(f.name, (int)sizeof f.name, s.token.text);
                // Hashed once here, so that binding the parameter at a call needs no new hash.
                f.hash = ScriptNameHash(f.name);
                f.isString = s.token.kind == TokenStringName;
                items.push_back(f);
                NextToken(ctx);
                if (IsDelim(s.token, ')')) break;
                if (IsLineEnd(s.token)) {
                    FormalsError(ctx, quiet, kErrParamCountMismatch, &failed);
                    break;
                }
                if (!IsDelim(s.token, ',')) {
                    FormalsError(ctx, quiet, kErrCommaExpected, &failed);
                    break;
                }
                NextToken(ctx);
            }
        }
        formals->body = s.position;
    }
    RestoreReader(ctx, saved);
    // The token was read from the formal list, so its source pointers are cleared and cannot be
    // taken for places at the call site.
    s.token.from = s.token.begin = nullptr;
    if (failed || s.scriptError || s.quietTokenFailed) return 0;
    formals->count = (int32_t)items.size();
    // The extra byte avoids a request for 0 bytes, to which malloc may answer null: FormalsOf
    // takes non-null items as the sign of a filled slot, also for a sub without parameters.
    formals->items = (CallFormal*)malloc(items.size() * sizeof(CallFormal) + 1);
    if (!formals->items) {
        FormalsError(ctx, quiet, kErrTooManyVariables, &failed);
        return 0;
    }
    if (!items.empty()) memcpy(formals->items, items.data(), items.size() * sizeof(CallFormal));
    // Set last, after the steps that can fail. A slot left half done does not match its label and
    // is read again at the next call.
    formals->labelPosition = label->position;
    return 1;
}

const CallFormals* FormalsOf(AppContext* ctx, const LabelSlot* label, int quiet)
{
    CallFormals* slot = FormalsSlot(ctx, label);
    if (!slot) {
        if (!quiet) RaiseScriptError(ctx, kErrTooManyVariables);
        return nullptr;
    }
    // A list is read once and reused while the slot still describes this label position. Otherwise
    // the old items are freed and the list is read anew. The slot keeps ownership, so callers must
    // not free what they get.
    if (slot->labelPosition == label->position && slot->items) return slot;
    free(slot->items);
    *slot = CallFormals();
    return ReadFormals(ctx, label, slot, quiet) ? slot : nullptr;
}

bool ArgumentIsExpression(const char* p)
{
    // The raw text is searched up to the next comma, ")" or line end. A bare name$ gives false and
    // can go by reference; a$ + b$ gives true at the "+", left$(a$, 2) at the "(". A comma inside
    // quotes does no harm, since the opening quote has already decided.
    static const char kMarks[] = "\"+-*^/%=;(),><\\#@";
    while (*p == ' ' || *p == '\t') p++;
    for (; *p && *p != ',' && *p != ')' && *p != '\n' && *p != '\r'; p++)
        if (strchr(kMarks, *p)) return true;
    return false;
}

// Reads one actual argument for a formal parameter.
static int ReadArgument(AppContext* ctx, const CallFormal& formal, Argument& arg)
{
    ScriptBlock& s = ctx->script;
    ReaderState start = SaveReader(ctx);
    // A string expression is evaluated into a value of its own. A string argument that is a bare
    // name goes on below and is passed by reference.
    if (formal.isString && ArgumentIsExpression(s.position)) {
        arg.isString = true;
        return EvaluateString(ctx, &arg.value);
    }
    NextToken(ctx);
    if (s.scriptError) return 0;
    if (IsName(s.token) && s.token.text[0] != '#' && s.token.text[0] != '@') {
        char name[1034];
        memcpy(name, s.token.text, strlen(s.token.text) + 1);
        bool stringName = s.token.kind == TokenStringName;
        NextToken(ctx);
        // Only a name that makes up the whole argument can go by reference. A name followed by an
        // operator or an index is evaluated as an expression further down.
        bool bare = IsDelim(s.token, ',') || IsDelim(s.token, ')');
        PushBackToken(ctx);
        if (bare) {
            ScriptValue* v = FindValue(ctx, name);
            if (s.scriptError) return 0;
            if (formal.isString) {
                // The parameter will share the caller's variable, so that variable must exist
                // already; it is not created here.
                if (!v) {
                    RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
                    return 0;
                }
                if (!stringName || (v->type != ValueString && v->type != ValueStringArray)) {
                    RaiseScriptError(ctx, kErrParamCountMismatch);
                    return 0;
                }
                arg.alias = v;
                arg.isString = true;
                return 1;
            }
            // Arrays go by reference. A bare numeric scalar falls through to the evaluation below,
            // so the callee gets a copy and cannot change the caller's variable.
            if (v && (v->type == ValueIntArray || v->type == ValueFloatArray)) {
                arg.alias = v;
                return 1;
            }
            if (stringName) {
                RaiseScriptError(ctx, kErrParamCountMismatch);
                return 0;
            }
        }
    } else if (s.token.kind == TokenString ||
               (s.token.kind == TokenKeyword && s.token.entry && (s.token.entry->kind & KindStringResult))) {
        RaiseScriptError(ctx, kErrParamCountMismatch);
        return 0;
    }
    // Back to the first character of the argument, because the evaluation has to see the whole of
    // it.
    RestoreReader(ctx, start);
    if (formal.isString) {  // a numeric argument for a string parameter
        RaiseScriptError(ctx, kErrParamCountMismatch);
        return 0;
    }
    arg.value = ScriptValue();
    // Numbers are read as floating values whatever the default type is; SetNumericParameter
    // converts them when the parameter is bound.
    arg.value.type = ValueFloat;
    return EvaluateExpression(ctx, &arg.value);
}

static void FreeArguments(std::vector<Argument>& args)
{
    // Only the value member is released. The variable an alias points to belongs to the caller and
    // is not touched.
    for (Argument& a : args) FreeTemporary(&a.value);
}

// Pushes the frame of a call and creates a function's result variable. 1, or 0 after an error.
static int PushCallFrame(AppContext* ctx, const LabelSlot* label, int callMode, const char* returnPosition)
{
    ScriptBlock& s = ctx->script;
    // There is no limit test here: callers must have compared frameTop + 1 with kScriptFrames
    // before.
    s.frameTop++;
    CallFrame& f = Frame(ctx);
    f = CallFrame();
    // A slot that is used again gets another serial than the call that had it before.
    f.serial = ++s.lastFrameSerial;
    f.label = label;
    f.callMode = callMode;
    f.returnPosition = returnPosition;
    // Still the caller's source and mode, since the jump to the body comes after the push.
    f.returnSource = s.sourceStart;
    f.returnStoredMode = s.storedMode;
    // A sub has no result variable, so its frame is complete here.
    if (!(label->kind & LabelFunctionBit)) return 1;
    ScriptVariable* result = NewVariableRecord(ctx, label->name, label->hash);
    if (!result) {
        f = CallFrame();
        s.frameTop--;
        RaiseScriptError(ctx, kErrTooManyVariables);
        return 0;
    }
    // The keyword chooses the result type and a plain function takes the default type. A string
    // name then overrides that choice.
    int type = label->kind == LabelFunctionI ? ValueInt : label->kind == LabelFunctionF ? ValueFloat
                                                       : label->kind == LabelFunctionS ? ValueString
                                                                                       : s.defaultType;
    if (IsStringName(label->name)) type = ValueString;
    f.result = result;
    if (!DeclareValue(ctx, &result->value, type, nullptr, 0, kStringDefaultLength + 1)) {
        // The frame has already been pushed, so it is unwound; one level below the top is where
        // the caller stood.
        UnwindFrames(ctx, s.frameTop - 1);
        return 0;
    }
    return 1;
}

// A numeric parameter passed by value takes the default numeric type.
static void SetNumericParameter(AppContext* ctx, ScriptVariable* local, double value)
{
    ScriptBlock& s = ctx->script;
    local->value.type = s.defaultType;
    if (s.defaultType == ValueInt)
        SetInteger(&local->value, TruncateToInt(value));
    else
        SetNumber(&local->value, value);
}

// Gives a parameter passed by value its value: a string parameter a copy of the text (at least the
// default length), a numeric one the number. 1, or 0 after an error.
static int BindParameter(AppContext* ctx, ScriptVariable* local, const CallFormal& formal, const ScriptValue& value)
{
    if (!formal.isString) {
        SetNumericParameter(ctx, local, value.real);
        return 1;
    }
    int32_t length = (int32_t)strlen(value.text);
    // Counts the NUL. With a default length of L, a shorter text still gets L + 1 bytes, so the
    // body can lengthen it; a text of L + 10 characters gets L + 11.
    int32_t capacity = length + 1 > kStringDefaultLength + 1 ? length + 1 : kStringDefaultLength + 1;
    if (!DeclareValue(ctx, &local->value, ValueString, nullptr, 0, capacity)) return 0;
    memcpy(local->value.text, value.text, (size_t)length + 1);
    return 1;
}

// Enters a sub or function: reads the formals, the actual arguments at the call site (the "("
// has been read when argsOpen), pushes the frame and binds the parameters. Returns 1 or 0.
static int EnterCall(AppContext* ctx, const LabelSlot* label, int argsOpen, int callMode, int returnHere)
{
    ScriptBlock& s = ctx->script;
    // The formals come first because they decide how the arguments are read: as string or number,
    // by reference or by value.
    const CallFormals* formals = FormalsOf(ctx, label, 0);
    if (!formals) return 0;
    size_t formalCount = (size_t)formals->count;
    std::vector<Argument> args;
    if (argsOpen) {
        NextToken(ctx);
        if (!IsDelim(s.token, ')')) {
            PushBackToken(ctx);
            for (;;) {
                // Tested before reading, so there is a formal for the argument that comes next.
                if (args.size() >= formalCount) {
                    RaiseScriptError(ctx, kErrParamCountMismatch);
                    break;
                }
                // The entry is added before it is filled, so even a half-read argument is in the
                // list that FreeArguments releases.
                args.emplace_back();
                if (!ReadArgument(ctx, formals->items[args.size() - 1], args.back())) break;
                NextToken(ctx);
                if (s.scriptError) break;
                if (IsDelim(s.token, ')')) break;
                if (!IsDelim(s.token, ',')) {
                    RaiseScriptError(ctx, kErrCommaExpected);
                    break;
                }
            }
        }
    }
    // Too many arguments were caught in the loop; this finds too few, including a call without
    // parentheses of a sub that has parameters.
    if (!s.scriptError && args.size() != formalCount) RaiseScriptError(ctx, kErrParamCountMismatch);
    if (!s.scriptError && (label->kind & LabelFunctionBit) && label->kind == LabelFunctionS && !IsStringName(label->name))
        RaiseScriptError(ctx, kErrStringNameWithoutDollar);
    if (!s.scriptError && s.frameTop + 1 >= kScriptFrames) RaiseScriptError(ctx, kErrTooManyNestedCalls);
    // Up to here names were looked up in the caller's scope; after the push, new locals belong to
    // the callee. With an error already set no frame is pushed, so there is only the argument list
    // to release.
    if (s.scriptError || !PushCallFrame(ctx, label, callMode, returnHere ? s.position : nullptr)) {
        FreeArguments(args);
        return 0;
    }
    for (size_t k = 0; k < formalCount; k++) {
        const CallFormal& formal = formals->items[k];
        ScriptVariable* local = AddLocalHashed(ctx, formal.name, formal.hash);
        if (!local) break;
        Argument& a = args[k];
        if (a.alias) {
            // The local holds no value of its own but leads to the caller's variable, which is how
            // a sub hands back changes to strings and arrays.
            local->alias = a.alias;
            continue;
        }
        if (!BindParameter(ctx, local, formal, a.value)) break;
    }
    // BindParameter has copied the texts, so the temporaries can go before the body runs.
    FreeArguments(args);
    if (s.scriptError) {
        UnwindFrames(ctx, s.frameTop - 1);
        return 0;
    }
    Frame(ctx).formalCount = formals->count;
    // Only the reader is moved. The body is executed by whichever run loop goes on next.
    JumpTo(ctx, formals->body);
    return 1;
}

int EnterHandlerCall(AppContext* ctx, const LabelSlot* label, int argsOpen)
{
    // Call mode 1 makes the end of the body end the run loop with RunCompleted. Without a return
    // position the reader is not moved back afterwards.
    return EnterCall(ctx, label, argsOpen, 1, 0);
}

// Runs a function entered from an expression to its end; its result variable, or null.
static ScriptVariable* RunCalledFunction(AppContext* ctx, int depth)
{
    ScriptBlock& s = ctx->script;
    // The body runs in its own run loop while the expression that called it waits on the C++
    // stack. The counter tells statements such as showmenu that they stand inside such a call.
    s.functionCallDepth++;
    int result = ExecuteStatements(ctx, RunHandler);
    s.functionCallDepth--;
    // A normal end that left a result is the one success. A stop requested inside the function
    // also lands here, even without an error; the frames above depth and a result that may be
    // there are dropped.
    if (s.scriptError || s.stopRun || result != RunCompleted || !s.returnedResult) {
        UnwindFrames(ctx, depth);
        ReleaseVariable(ctx, s.returnedResult);
        s.returnedResult = nullptr;
        return nullptr;
    }
    ScriptVariable* r = s.returnedResult;
    // The caller takes the variable over and has to release it, so the shared slot is emptied.
    s.returnedResult = nullptr;
    return r;
}

ScriptVariable* CallFunctionInExpression(AppContext* ctx, const LabelSlot* label)
{
    // Taken before the push, so unwinding to it removes the function's frame and whatever stands
    // above it.
    int depth = ctx->script.frameTop;
    if (!EnterCall(ctx, label, 1, 1, 1)) return nullptr;
    return RunCalledFunction(ctx, depth);
}

ScriptVariable* CallFunctionWithValues(AppContext* ctx, const LabelSlot* label, const CallFormals* formals,
                                       const ScriptValue* values, ScriptValue* const* aliases)
{
    ScriptBlock& s = ctx->script;
    int depth = s.frameTop;
    if (s.frameTop + 1 >= kScriptFrames) {
        RaiseScriptError(ctx, kErrTooManyNestedCalls);
        return nullptr;
    }
    // The current position becomes the place of return, so the reader must already stand where the
    // expression goes on.
    if (!PushCallFrame(ctx, label, 1, s.position)) return nullptr;
    for (int32_t k = 0; k < formals->count; k++) {
        ScriptVariable* local = AddLocalHashed(ctx, formals->items[k].name, formals->items[k].hash);
        if (!local) {
            UnwindFrames(ctx, depth);
            return nullptr;
        }
        // The arguments are already evaluated. A non-null alias wins over the value of the same
        // index, and aliases needs an entry for each formal, null where the value counts.
        if (aliases[k]) {
            local->alias = aliases[k];
        } else if (!BindParameter(ctx, local, formals->items[k], values[k])) {
            UnwindFrames(ctx, depth);
            return nullptr;
        }
    }
    Frame(ctx).formalCount = formals->count;
    JumpTo(ctx, formals->body);
    return RunCalledFunction(ctx, depth);
}

int ResolveComputedName(AppContext* ctx, const char* name, char* out, int capacity)
{
    const char* open = strchr(name, '{');
    if (!open) {
        RaiseScriptError(ctx, kErrOpenBraceExpected);
        return 0;
    }
    // The first "}" closes the name, so braces do not nest. With p$ holding "page", "{p$}_load"
    // becomes "page_load"; text before the "{" is dropped.
    const char* close = strchr(open, '}');
    if (!close) {
        RaiseScriptError(ctx, kErrCloseBraceExpected);
        return 0;
    }
    size_t length = (size_t)(close - open - 1);
    char* code = (char*)malloc(length + 1);
    if (!code) {
        RaiseScriptError(ctx, kErrNoMemoryForDim);
        return 0;
    }
    memcpy(code, open + 1, length);
    code[length] = 0;
    // The expression is read from the malloc'ed copy, so the reader has to be put back before that
    // copy is freed.
    ReaderState saved = SaveReader(ctx);
    BeginReading(ctx, code);
    ScriptValue value;
    int ok = EvaluateString(ctx, &value);
    RestoreReader(ctx, saved);
    free(code);
    if (ok && value.text[0] == 0) {
        RaiseScriptError(ctx, kErrFunctionNotAssigned);
        ok = 0;
    }
    if (ok) FormatText(out, (size_t)capacity, "%s%s", value.text, close + 1);
    FreeTemporary(&value);
    return ok;
}

// Statements -----------------------------------------------------------------------------------

void ExecuteDbgCmd(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (s.scriptError) return;
    char text[256];
    // The token text is cut to 255 characters before it becomes the debug location.
    CopyText(text, (int)sizeof text, s.token.text);
    CopyText(s.debugLocation, kScriptMessageSize, text);
}

static int ExpectLineEnd(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    // An error raised by the statement stays the one reported: no further token is read and no
    // second error raised.
    if (s.scriptError) return 0;
    NextToken(ctx);
    if (IsLineEnd(s.token)) return 1;
    RaiseScriptError(ctx, kErrUnknownIdentifier);
    return 0;
}

// Skips whose end is known once taken: they start at the same place and read the same tokens.
enum SkipKind { SkipToElse = 1, SkipToEndIf = 2, SkipToNext = 3, SkipToWend = 4 };

// Moves past a skip already taken from this position; its closing keyword id, or 0.
static int TakeKnownSkip(AppContext* ctx, int kind, const char* from)
{
    ScriptBlock& s = ctx->script;
    const char* end = nullptr;
    const char* tokenStart = nullptr;
    int id = FindResolvedSkip(ctx, kind, from, &end, &tokenStart);
    if (!id) return 0;
    // Puts the reader where the full scan would have left it, just behind the closing keyword.
    s.position = end;
    s.tokenStart = tokenStart;
    s.token.from = s.token.begin = nullptr;
    return id;
}

// Records where a skip from this position ended; returns id.
static int RememberSkip(AppContext* ctx, int kind, const char* from, int id)
{
    ScriptBlock& s = ctx->script;
    // Has to run right after the closing keyword was read, while position and tokenStart still
    // belong to it.
    RecordResolvedSkip(ctx, kind, from, s.position, s.tokenStart, id);
    return id;
}

// Skips a block after a false condition or a taken branch. toEnd: only the matching endif ends
// the skip; otherwise also an elseif or else of the same depth. Returns the id that ended it.
static int SkipIfBlock(AppContext* ctx, bool toEnd)
{
    ScriptBlock& s = ctx->script;
    // A skip from one place can have two ends, the next else or the endif, so the two are stored
    // under different kinds.
    int kind = toEnd ? SkipToEndIf : SkipToElse;
    const char* from = s.position;
    int known = TakeKnownSkip(ctx, kind, from);
    if (known) return known;
    int nest = 0;
    for (;;) {
        NextFoldedToken(ctx);
        if (s.scriptError) return 0;
        // An "end" that did not fold with the next word counts here like the end of the text: the
        // endif should have come before it.
        if (s.token.kind == TokenEndOfText || IsKeyword(s.token, KwEnd)) {
            RaiseScriptError(ctx, kErrEndIfExpected);
            return 0;
        }
        if (s.token.kind != TokenKeyword) continue;
        switch (s.token.id) {
        // The rest of a remark is passed over, so that an if or endif written in it is not
        // counted.
        case KwRem: SkipPhysicalLine(ctx); break;
        // While skipping "if b then ... else ... endif else", the inner if raises nest to 1, its
        // else is ignored, the endif brings nest back to 0 and the second else ends the skip. An
        // iff is not counted, since it takes no endif.
        case KwIf: nest++; break;
        case KwEndIf:
            if (nest == 0) return RememberSkip(ctx, kind, from, KwEndIf);
            nest--;
            break;
        case KwElseIf:
        case KwElse:
            if (nest == 0 && !toEnd) return RememberSkip(ctx, kind, from, s.token.id);
            break;
        default: break;
        }
    }
}

// Skips a loop body to after its matching closing keyword, counting nested loops of the same
// kind; adjustIf keeps the frame's if depth in step (break, continue).
static int SkipLoopBody(AppContext* ctx, int openId, int closeId, int missingError, bool adjustIf)
{
    ScriptBlock& s = ctx->script;
    // Without if depths to keep in step the skip always ends at the same place: it is taken once.
    int kind = adjustIf ? 0 : openId == KwFor ? SkipToNext : SkipToWend;
    const char* from = s.position;
    if (kind && TakeKnownSkip(ctx, kind, from)) return 1;
    int nest = 0;
    for (;;) {
        NextFoldedToken(ctx);
        if (s.scriptError) return 0;
        if (s.token.kind == TokenEndOfText || IsKeyword(s.token, KwEnd)) {
            RaiseScriptError(ctx, missingError);
            return 0;
        }
        if (s.token.kind != TokenKeyword) continue;
        // Loops of the other kind do not matter here: while skipping to a next, a while and its
        // wend are passed over like other words.
        int id = s.token.id;
        if (id == KwRem) {
            SkipPhysicalLine(ctx);
        } else if (id == openId) {
            nest++;
        } else if (id == closeId) {
            if (nest == 0) return kind ? (RememberSkip(ctx, kind, from, id) ? 1 : 0) : 1;
            nest--;
        } else if (adjustIf && id == KwIf) {
            // The if depth follows the text passed over. For a break inside one if, the endif
            // behind it lowers ifDepth from 1 to 0, so that at the next the depth is what it was
            // when the loop began.
            CallFrame& f = Frame(ctx);
            if (f.ifDepth < kMaxIfDepth) f.ifDepth++;
            f.ifFlags[f.ifDepth] = 1;
        } else if (adjustIf && id == KwEndIf) {
            if (Frame(ctx).ifDepth > 0) Frame(ctx).ifDepth--;
        }
    }
}

static int StatementEndIf(AppContext* ctx)
{
    CallFrame& f = Frame(ctx);
    // Here as in the other statement handlers, an error is followed by kContinue; the run loop
    // sees s.scriptError and stops.
    if (f.ifDepth == 0) {
        RaiseScriptError(ctx, kErrIfMismatch);
        return kContinue;
    }
    f.ifDepth--;
    return kContinue;
}

// Evaluates "cond then" of an if or elseif; 1 true, 0 false, -1 error.
static int IfCondition(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    int32_t cond = 0;
    if (!EvaluateInteger(ctx, &cond)) return -1;
    NextToken(ctx);
    if (!IsKeyword(s.token, KwThen)) {
        RaiseScriptError(ctx, kErrThenExpected);
        return -1;
    }
    return cond ? 1 : 0;
}

// After a false condition: skips to the elseif, else or endif of this depth and goes on there.
// A chain of false elseif branches is walked in this loop, not by recursion.
static int AfterFalseCondition(AppContext* ctx)
{
    for (;;) {
        // For "if 0 then A elseif 0 then B else C endif" the first skip ends at the elseif, whose
        // condition is 0 again; the second ends at the else, the flag becomes 1 and C runs. The
        // endif then closes the depth in the normal flow.
        CallFrame& f = Frame(ctx);
        f.ifFlags[f.ifDepth] = 0;
        int id = SkipIfBlock(ctx, false);
        if (id == KwEndIf) return StatementEndIf(ctx);
        if (id == KwElse) {
            f.ifFlags[f.ifDepth] = 1;
            return kContinue;
        }
        if (id != KwElseIf) return kContinue;  // error raised while skipping
        int cond = IfCondition(ctx);
        if (cond < 0) return kContinue;
        if (cond) {
            f.ifFlags[f.ifDepth] = 1;
            return kContinue;
        }
    }
}

static int StatementIf(AppContext* ctx)
{
    CallFrame& f = Frame(ctx);
    // The depth is raised first and the flag written at the new depth, so flags are used from
    // index 1 up to kMaxIfDepth.
    if (f.ifDepth >= kMaxIfDepth) {
        RaiseScriptError(ctx, kErrTooManyNestedIfs);
        return kContinue;
    }
    f.ifDepth++;
    int cond = IfCondition(ctx);
    if (cond < 0) return kContinue;
    // The flag remembers whether a branch of this if has run. An elseif or else met later looks at
    // it to decide if the rest is skipped.
    f.ifFlags[f.ifDepth] = (uint8_t)cond;
    return cond ? kContinue : AfterFalseCondition(ctx);
}

// Common start of elseif and else: without an open if it is error 48; when a branch of the if
// already ran, the rest of the block is skipped. Returns true when the statement is done.
static bool EndsAtElse(AppContext* ctx)
{
    CallFrame& f = Frame(ctx);
    if (f.ifDepth == 0) {
        RaiseScriptError(ctx, kErrIfMismatch);
        return true;
    }
    // With the flag set, the branch above has just come to its end. The skip consumes the endif,
    // so the depth is lowered here and not by StatementEndIf; after a failed skip it stays.
    if (f.ifFlags[f.ifDepth]) {
        if (SkipIfBlock(ctx, true)) f.ifDepth--;
        return true;
    }
    return false;
}

static int StatementElseIf(AppContext* ctx)
{
    // A false condition deals with the following elseif inside AfterFalseCondition, so an elseif
    // met by the run loop usually ends a branch that ran.
    if (EndsAtElse(ctx)) return kContinue;
    CallFrame& f = Frame(ctx);
    int cond = IfCondition(ctx);
    if (cond < 0) return kContinue;
    if (cond) {
        f.ifFlags[f.ifDepth] = 1;
        return kContinue;
    }
    return AfterFalseCondition(ctx);
}

static int StatementElse(AppContext* ctx)
{
    if (EndsAtElse(ctx)) return kContinue;
    CallFrame& f = Frame(ctx);
    f.ifFlags[f.ifDepth] = 1;
    return kContinue;
}

static int StatementIff(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    int32_t cond = 0;
    if (!EvaluateInteger(ctx, &cond)) return kContinue;
    // The one-line form: false drops the rest of the physical line, true lets it run as ordinary
    // statements. No if depth is opened, so no endif belongs to it.
    if (!cond) {
        SkipPhysicalLine(ctx);
        return kContinue;
    }
    NextToken(ctx);
    if (!IsKeyword(s.token, KwThen)) RaiseScriptError(ctx, kErrThenExpected);
    return kContinue;
}

static bool LoopFinished(const LoopEntry& e)
{
    const ScriptValue* v = e.variable;
    // The limit is part of the loop, and the sign of the step gives the direction. "for i = 10 to
    // 1 step -4" runs with 10, 6 and 2, and ends when i becomes -2, which is below 1.
    if (v->type == ValueInt) return e.stepInt < 0 ? v->integer < e.limitInt : v->integer > e.limitInt;
    return e.stepReal < 0 ? v->real < e.limitReal : v->real > e.limitReal;
}

static void StepLoop(LoopEntry& e)
{
    ScriptValue* v = e.variable;
    // The integer sum is formed unsigned, because signed overflow is undefined in C++; 2147483647
    // plus 1 wraps to -2147483648.
    if (v->type == ValueInt)
        SetInteger(v, (int32_t)((uint32_t)v->integer + (uint32_t)e.stepInt));
    else
        SetNumber(v, v->real + e.stepReal);
}

static int StatementFor(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (s.token.kind != TokenNumericName) {
        RaiseScriptError(ctx, s.token.kind == TokenStringName ? 60 : 3);
        return kContinue;
    }
    char name[1034];
    memcpy(name, s.token.text, strlen(s.token.text) + 1);
    // An unknown loop variable is created as an integer, whatever the default type is.
    ScriptVariable* var = FindOrCreateVariable(ctx, name, ValueInt);
    if (!var) return kContinue;
    ScriptValue* v = VariableValue(var);
    // Arrays are turned away here: the loop entry needs one number that it can step and compare.
    if (v->type != ValueInt && v->type != ValueFloat) {
        RaiseScriptError(ctx, kErrNumericVariableExpected);
        return kContinue;
    }
    NextToken(ctx);
    if (!IsDelim(s.token, '=')) {
        RaiseScriptError(ctx, kErrUnknownIdentifier);
        return kContinue;
    }
    LoopEntry e = {};
    e.variable = v;
    e.kind = 1;
    bool isInt = v->type == ValueInt;
    int32_t i = 0;
    double r = 0;
    // The start is stored before the limit is evaluated, so in "for i = 5 to i + 2" the limit is
    // 7. Limit and step are evaluated once; changing their variables in the body does not alter
    // the loop.
    if (isInt ? !EvaluateInteger(ctx, &i) : !EvaluateFloat(ctx, &r)) return kContinue;
    if (isInt)
        SetInteger(v, i);
    else
        SetNumber(v, r);
    NextToken(ctx);
    if (!IsKeyword(s.token, KwTo)) {
        RaiseScriptError(ctx, kErrToExpected);
        return kContinue;
    }
    if (isInt ? !EvaluateInteger(ctx, &e.limitInt) : !EvaluateFloat(ctx, &e.limitReal)) return kContinue;
    e.stepInt = 1;
    e.stepReal = 1;
    // The word behind the limit is read to look for step. Anything else is given back, since it
    // may end the line or begin the next statement.
    NextToken(ctx);
    if (IsKeyword(s.token, KwStep)) {
        if (isInt ? !EvaluateInteger(ctx, &e.stepInt) : !EvaluateFloat(ctx, &e.stepReal)) return kContinue;
    } else {
        PushBackToken(ctx);
    }
    if (isInt) {
        // For an integer loop the real pair mirrors the integer one, so the entry holds the same
        // numbers in both forms.
        e.limitReal = e.limitInt;
        e.stepReal = e.stepInt;
    }
    if ((isInt && e.stepInt == 0) || (!isInt && e.stepReal == 0)) {
        RaiseScriptError(ctx, kErrInfiniteLoop);
        return kContinue;
    }
    // Tested before the first pass: "for i = 5 to 1" runs no body and leaves 5 in i. No entry is
    // pushed, so the skip has to consume the next.
    if (LoopFinished(e)) {
        SkipLoopBody(ctx, KwFor, KwNext, kErrNextExpected, false);
        return kContinue;
    }
    // Behind the header, so next goes straight to the body without evaluating the header again.
    e.position = s.position;
    PushLoop(ctx, e);
    return kContinue;
}

// The innermost loop of the current frame when it is of the given kind (1 for, 2 while);
// otherwise raises emptyError (no loop open) or 70 (a loop of the other kind) and gives null.
static LoopEntry* InnermostLoop(AppContext* ctx, int kind, int emptyError)
{
    ScriptBlock& s = ctx->script;
    // Counting by frame keeps a sub from closing a loop of its caller, which lies below on the
    // same stack.
    if (Frame(ctx).loopCount == 0) {
        RaiseScriptError(ctx, emptyError);
        return nullptr;
    }
    LoopEntry* e = &s.loops[s.loopDepth - 1];
    if (e->kind != kind) {
        RaiseScriptError(ctx, kErrLoopNotClosed);
        return nullptr;
    }
    return e;
}

// Takes the innermost loop of the current frame (see InnermostLoop) off the stack.
static bool PopInnermostLoop(AppContext* ctx, int kind, int emptyError, LoopEntry* out)
{
    LoopEntry* e = InnermostLoop(ctx, kind, emptyError);
    if (!e) return false;
    *out = *e;
    PopLoop(ctx);
    return true;
}

static int StatementNext(AppContext* ctx)
{
    // The entry is stepped where it stands and popped only when the loop is finished.
    LoopEntry* e = InnermostLoop(ctx, 1, kErrNextWithoutFor);
    if (!e) return kContinue;
    // Stepped before the test, so after "for i = 1 to 3" the variable holds 4.
    StepLoop(*e);
    if (LoopFinished(*e)) {
        PopLoop(ctx);
        return kContinue;
    }
    JumpTo(ctx, e->position);
    return kContinue;
}

static int StatementWhile(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    // Taken before the condition is evaluated, because reading it moves tokenStart.
    const char* start = s.tokenStart;
    int32_t cond = 0;
    if (!EvaluateInteger(ctx, &cond)) return kContinue;
    if (!cond) {
        SkipLoopBody(ctx, KwWhile, KwWend, kErrWendExpected, false);
        return kContinue;
    }
    LoopEntry e = {};
    e.kind = 2;
    // wend returns to the while keyword itself, which evaluates the condition again and pushes a
    // new entry. That is why wend pops the entry, where next keeps it.
    e.position = start;
    PushLoop(ctx, e);
    return kContinue;
}

static int StatementWend(AppContext* ctx)
{
    LoopEntry e;
    if (!PopInnermostLoop(ctx, 2, kErrWhileWendMismatch, &e)) return kContinue;
    JumpTo(ctx, e.position);
    return kContinue;
}

static int StatementBreak(AppContext* ctx, bool isContinue)
{
    ScriptBlock& s = ctx->script;
    if (Frame(ctx).loopCount == 0) {
        RaiseScriptError(ctx, kErrWhileWendMismatch);
        return kContinue;
    }
    // Copied before the pop, since continue may have to push the same entry again.
    LoopEntry e = s.loops[s.loopDepth - 1];
    PopLoop(ctx);
    if (e.kind != 1 && e.kind != 2) {
        RaiseScriptError(ctx, kErrUnexpectedBreak);
        return kContinue;
    }
    if (e.kind == 1) {
        // continue takes the skip just as break does. When the body is left from inside an if, it
        // is the skip over the endif that brings ifDepth back to the level of the loop.
        if (!SkipLoopBody(ctx, KwFor, KwNext, kErrNextExpected, true)) return kContinue;
        if (isContinue) {
            StepLoop(e);
            // The loop goes on only if a further pass is due; otherwise the reader is already
            // behind the next, and the loop has ended as usual.
            if (!LoopFinished(e) && PushLoop(ctx, e)) JumpTo(ctx, e.position);
        }
    } else {
        if (!SkipLoopBody(ctx, KwWhile, KwWend, kErrWendExpected, true)) return kContinue;
        // Back at the while keyword, the condition decides and a fresh entry is pushed, so none is
        // pushed here.
        if (isContinue) JumpTo(ctx, e.position);
    }
    return kContinue;
}

// return: skips to the end of the current sub or function keeping loops and ifs balanced.
static int StatementReturn(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    // These count what opens during the skip. A closing word without such a partner closes
    // something really open: for a return inside an if inside a for, the endif lowers ifDepth to
    // 0, the next pops the loop, and the end of the sub finds a balanced frame.
    int forNest = 0, whileNest = 0, ifNest = 0;
    for (;;) {
        NextFoldedToken(ctx);
        if (s.scriptError) return kContinue;
        if (s.token.kind == TokenEndOfText || IsKeyword(s.token, KwEnd)) {
            RaiseScriptError(ctx, kErrEndSubExpected);
            return kContinue;
        }
        if (s.token.kind != TokenKeyword) continue;
        CallFrame& f = Frame(ctx);
        switch (s.token.id) {
        case KwRem: SkipPhysicalLine(ctx); break;
        case KwFor: forNest++; break;
        case KwWhile: whileNest++; break;
        case KwNext:
        case KwWend: {
            int& nest = s.token.id == KwNext ? forNest : whileNest;
            if (nest > 0)
                nest--;
            else if (f.loopCount > 0)
                PopLoop(ctx);
            break;
        }
        case KwIf: ifNest++; break;
        case KwEndIf:
            if (ifNest > 0)
                ifNest--;
            else if (f.ifDepth > 0)
                f.ifDepth--;
            break;
        case KwEndSub:
        case KwEndFunction: {
            // An error result of -1 also gives kContinue, since the run loop tests s.scriptError.
            int r = ReturnFromCall(ctx);
            return r == 1 ? RunCompleted : kContinue;
        }
        default: break;
        }
    }
}

// Skips a sub or function reached in the flow of the main body.
static int SkipSubBody(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    // Bodies run only through calls. When the flow reaches a definition, it is passed over and
    // execution goes on behind its end.
    for (;;) {
        NextFoldedToken(ctx);
        if (s.scriptError || s.token.kind == TokenEndOfText) return kContinue;
        if (s.token.kind != TokenKeyword) continue;
        if (s.token.id == KwRem) SkipPhysicalLine(ctx);
        if (s.token.id == KwEndSub || s.token.id == KwEndFunction || s.token.id == KwEnd) return kContinue;
    }
}

static int StatementGoto(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (s.scriptError) return kContinue;
    if (s.token.kind != TokenLabelName) {
        RaiseScriptError(ctx, kErrUndefinedLabel);
        return kContinue;
    }
    char name[1034];
    // Copied because resolving a computed name reads further tokens into the same buffer.
    memcpy(name, s.token.text, strlen(s.token.text) + 1);
    if (strchr(name, '{')) {
        char resolved[1034];
        if (!ResolveComputedName(ctx, name, resolved, (int)sizeof resolved)) return kContinue;
        resolved[0] = '!';
        memcpy(name, resolved, strlen(resolved) + 1);
    }
    const LabelSlot* label = FindLabel(ctx, name);
    if (!label) {
        RaiseScriptError(ctx, kErrUndefinedLabel);
        return kContinue;
    }
    // Only the read position changes. Open loops and the if depth of the frame stay as they are,
    // so a jump out of a block does not close it.
    JumpTo(ctx, label->position);
    return kContinue;
}

static int StatementCall(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (s.scriptError) return kContinue;
    if (!IsName(s.token) && s.token.kind != TokenLabelName) {
        RaiseScriptError(ctx, kErrUndefinedLabel);
        return kContinue;
    }
    char name[1034];
    memcpy(name, s.token.text, strlen(s.token.text) + 1);
    if (strchr(name, '{')) {
        char resolved[1034];
        if (!ResolveComputedName(ctx, name, resolved, (int)sizeof resolved)) return kContinue;
        memcpy(name, resolved, strlen(resolved) + 1);
    }
    const LabelSlot* label = FindLabel(ctx, name);
    if (!label) {
        RaiseScriptError(ctx, kErrUndefinedLabel);
        return kContinue;
    }
    if (label->kind == LabelFunction) {
        RaiseScriptError(ctx, kErrFunctionNotAssigned);
        return kContinue;
    }
    NextToken(ctx);
    int open = IsDelim(s.token, '(');
    if (!open) PushBackToken(ctx);
    // Mode 0 uses no nested run loop: the call pushes a frame and moves the reader into the body,
    // the present loop executes it, and the end of the sub brings the reader back behind the
    // arguments.
    EnterCall(ctx, label, open, 0, 1);
    return kContinue;
}

// dim, dimi, dimf, dims, redim.
static int StatementDim(AppContext* ctx, int id)
{
    ScriptBlock& s = ctx->script;
    int names = 0;
    for (;;) {
        NextToken(ctx);
        if (s.scriptError) return kContinue;
        if (!IsName(s.token) || ++names > kMaxDimNames) {
            RaiseScriptError(ctx, kErrSyntax);
            return kContinue;
        }
        char name[1034];
        memcpy(name, s.token.text, strlen(s.token.text) + 1);
        bool isString = s.token.kind == TokenStringName;
        // dimi and dimf demand a numeric name and dims a string name; plain dim takes both and
        // lets the name decide.
        if ((id == KwDimi || id == KwDimf) && isString) {
            RaiseScriptError(ctx, kErrNumericVariableExpected);
            return kContinue;
        }
        if (id == KwDims && !isString) {
            RaiseScriptError(ctx, kErrStringNameWithoutDollar);
            return kContinue;
        }
        // One more entry than the four dimensions allowed, so a fifth can be read and reported.
        int32_t dims[5] = {};
        int dimCount = 0;
        NextToken(ctx);
        if (IsDelim(s.token, '(')) {
            dimCount = ReadIndices(ctx, dims);
            if (dimCount < 0) return kContinue;
            if (dimCount > 4) {
                RaiseScriptError(ctx, kErrDimSize);
                return kContinue;
            }
        } else {
            PushBackToken(ctx);
        }
        ScriptValue* v = nullptr;
        if (id == KwRedim) {
            v = FindValue(ctx, name);
            if (!v) {
                if (!s.scriptError) RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
                return kContinue;
            }
            int category = v->type;
            id = (category == ValueInt || category == ValueIntArray) ? KwDimi
                 : (category == ValueFloat || category == ValueFloatArray) ? KwDimf
                                                                            : KwDims;
            if (id == KwDims && !isString) {
                RaiseScriptError(ctx, kErrStringNameWithoutDollar);
                return kContinue;
            }
        } else if (name[0] == '~') {
            v = FindValue(ctx, name);
        } else {
            // Only the current scope is searched, so a local may bear a name that exists outside
            // it; declaring a name twice in one scope is the error.
            if (FindInCurrentScope(ctx, name)) {
                RaiseScriptError(ctx, kErrVariableRedeclared);
                return kContinue;
            }
            ScriptVariable* var = CreateVariable(ctx, name);
            v = var ? VariableValue(var) : nullptr;
        }
        if (!v) return kContinue;
        int ok = 1;
        int32_t full = kStringDefaultLength + 1;
        // For dim with a string name the last number is a length: "dim a$(50)" makes one string
        // with room for 51 bytes, "dim a$(10, 50)" an array with the dimension 10 of such strings.
        // With dims the numbers are all dimensions, so "dims a$(10)" is an array of strings of the
        // default length.
        switch (id) {
        case KwDim:
            if (!isString)
                ok = DeclareValue(ctx, v, dimCount ? ValueIntArray : s.defaultType, dims, dimCount, 0);
            else if (dimCount == 0)
                ok = DeclareValue(ctx, v, ValueString, nullptr, 0, full);
            else if (dims[dimCount - 1] <= 0 || dims[dimCount - 1] >= kScriptMaxBlock)
                // The last number is the length of each string; its capacity is one more.
                ok = (RaiseScriptError(ctx, dims[dimCount - 1] <= 0 ? kErrDimSize : kErrNoMemoryForDim), 0);
            else if (dimCount == 1)
                ok = DeclareValue(ctx, v, ValueString, nullptr, 0, dims[0] + 1);
            else
                ok = DeclareValue(ctx, v, ValueStringArray, dims, dimCount - 1, dims[dimCount - 1] + 1);
            break;
        case KwDimi: ok = DeclareValue(ctx, v, dimCount ? ValueIntArray : ValueInt, dims, dimCount, 0); break;
        case KwDimf: ok = DeclareValue(ctx, v, dimCount ? ValueFloatArray : ValueFloat, dims, dimCount, 0); break;
        default: ok = DeclareValue(ctx, v, dimCount ? ValueStringArray : ValueString, dims, dimCount, full); break;
        }
        if (!ok) return kContinue;
        NextToken(ctx);
        if (IsDelim(s.token, ',')) continue;
        if (IsLineEnd(s.token)) {
            // The line end is given back, so the run loop meets it as after other statements.
            PushBackToken(ctx);
            return kContinue;
        }
        RaiseScriptError(ctx, kErrSyntax);
        return kContinue;
    }
}

// Output targets of print, pprint and fprint.
struct PrintTarget {
    int kind;  // 0 page, 1 serial port, 2 script file
    int slot;
};

static int Emit(AppContext* ctx, const PrintTarget& target, const char* text, int length, int endOfLine)
{
    ScriptBlock& s = ctx->script;
    // The page takes the text unchanged, with the line end as a flag. For the other targets line
    // feeds are expanded below: "a" and a line feed become three bytes.
    if (target.kind == 0) {
        ScriptOutput(ctx, text, length, endOfLine);
        return 1;
    }
    // Serial and file output write line ends as CR LF.
    std::vector<char> out;
    out.reserve((size_t)length + 2);
    for (int k = 0; k < length; k++) {
        if (text[k] == '\n') out.push_back('\r');
        out.push_back(text[k]);
    }
    // Without a serial hook the output is dropped and counts as written. A missing file hook is an
    // error, as no slot can be open then.
    if (target.kind == 1) return s.hooks.serialWrite ? s.hooks.serialWrite(ctx, out.data(), (int)out.size()) : 1;
    if (s.hooks.fileWrite) return s.hooks.fileWrite(ctx, target.slot, out.data(), (int)out.size());
    RaiseScriptError(ctx, kErrFileNotOpen);
    return 0;
}

static bool StartsStringItem(const ScriptToken& t)
{
    return t.kind == TokenString || t.kind == TokenStringName ||
           (t.kind == TokenKeyword && t.entry && (t.entry->kind & KindFunction) && (t.entry->kind & KindStringResult));
}

static int StatementPrint(AppContext* ctx, PrintTarget target)
{
    ScriptBlock& s = ctx->script;
    if (target.kind == 2) {
        if (!EvaluateInteger(ctx, &target.slot)) return kContinue;
        NextToken(ctx);
        if (!IsDelim(s.token, ',')) {
            RaiseScriptError(ctx, kErrCommaExpected);
            return kContinue;
        }
    }
    // Counts the characters of this statement only, so the tab stops of ";" start anew with each
    // print.
    int column = 0;
    bool separated = false;
    NextToken(ctx);
    if (s.scriptError) return kContinue;
    bool ended = IsLineEnd(s.token) || (s.token.kind == TokenKeyword && !(s.token.entry->kind & KindFunction));
    while (!ended) {
        bool isString = StartsStringItem(s.token);
        // The token was read just to choose between string and number; the evaluator has to start
        // with it.
        PushBackToken(ctx);
        ScriptValue item;
        char number[400];
        const char* text;
        int ok;
        if (isString) {
            ok = EvaluateString(ctx, &item);
            text = item.text;
        } else {
            double value = 0;
            item = ScriptValue();
            ok = EvaluateFloat(ctx, &value);
            FloatText(number, (int)sizeof number, value);
            text = number;
        }
        if (ok) {
            int length = (int)strlen(text);
            Emit(ctx, target, text, length, 0);
            column += length;
        }
        // Released after the output, since text may point into the item.
        FreeTemporary(&item);
        if (!ok || s.scriptError) return kContinue;
        NextToken(ctx);
        separated = false;
        if (IsDelim(s.token, ';')) {
            static const char kSpaces[] = "        ";
            // Fills up to the next multiple of 8. After "abc" five spaces follow; at column 8 a
            // full eight do, so two items are kept apart by at least one space.
            int pad = 8 - column % 8;
            Emit(ctx, target, kSpaces, pad, 0);
            column += pad;
            separated = true;
            NextToken(ctx);
        } else if (IsDelim(s.token, ',')) {
            separated = true;
            NextToken(ctx);
        }
        if (s.scriptError) return kContinue;
        if (s.token.kind == TokenEndOfLine) break;
        if (s.token.kind == TokenKeyword && (!separated || !(s.token.entry->kind & KindFunction))) break;
        if (s.token.kind == TokenEndOfText && separated) break;
        if (!separated) {
            RaiseScriptError(ctx, kErrSyntax);
            return kContinue;
        }
    }
    // A separator behind the last item suppresses the line end, so the next print goes on in the
    // same line.
    if (!separated) Emit(ctx, target, "\n", 1, 1);
    return kContinue;
}

static int StatementExecCode(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (!IsDelim(s.token, '(')) {
        RaiseScriptError(ctx, kErrOpenParenExpected);
        return kContinue;
    }
    ScriptValue code;
    if (!EvaluateString(ctx, &code)) {
        FreeTemporary(&code);
        return kContinue;
    }
    NextToken(ctx);
    if (!IsDelim(s.token, ')')) {
        FreeTemporary(&code);
        RaiseScriptError(ctx, kErrCloseParenExpected);
        return kContinue;
    }
    size_t length = strlen(code.text);
    // The code must end with a line end. StatementPrint, for one, accepts the end of the text
    // after an item only if a separator stood before it.
    if (length == 0 || code.text[length - 1] != '\n') {
        if (!SetTemporaryText(ctx, &code, code.text, (int32_t)length)) {
            FreeTemporary(&code);
            return kContinue;
        }
        code.text[length] = '\n';
        code.text[length + 1] = 0;
    }
    // Runs inside this statement. The text is what the nested run reads, so it is released only
    // afterwards.
    int result = RunScript(ctx, code.text, RunCode);
    FreeTemporary(&code);
    // Leaving the page or waiting for a menu concerns the surrounding run too, so the result is
    // passed on through stopRun. Other results end just the inner run.
    if (result == RunPageLeft || result == RunSuspended) s.stopRun = result + 1;
    return kContinue;
}

// Reads the optional parentheses of a navigation statement; 1 when "(" was read.
static int OpenOptional(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (IsDelim(s.token, '(')) return 1;
    PushBackToken(ctx);
    return 0;
}

static int CloseOptional(AppContext* ctx, int opened)
{
    ScriptBlock& s = ctx->script;
    // Without an opening parenthesis no token is read; the answer then tells only whether an error
    // is set.
    if (!opened || s.scriptError) return !s.scriptError;
    NextToken(ctx);
    if (IsDelim(s.token, ')')) return 1;
    RaiseScriptError(ctx, kErrCloseParenExpected);
    return 0;
}

static int StatementLoadUrl(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    int opened = OpenOptional(ctx);
    ScriptValue url;
    url.type = ValueString;
    if (GetLBasicParams(ctx, "s", &url) < 0 || !CloseOptional(ctx, opened)) {
        FreeTemporary(&url);
        return kContinue;
    }
    // The hook, when installed, decides; the loggedOn field counts only without one.
    int loggedOn = s.hooks.isLoggedOn ? s.hooks.isLoggedOn(ctx) : s.loggedOn;
    if (!loggedOn) {
        FreeTemporary(&url);
        RaiseScriptErrorText(ctx, "Error", "Not Authenticated.", kErrDatabase);
        return kContinue;
    }
    // The hook can refuse by returning 0, and the script then goes on with the next statement.
    // Without a hook the address is kept in lastUrl and the page counts as left.
    int left = 1;
    if (s.hooks.loadUrl)
        left = s.hooks.loadUrl(ctx, url.text);
    else
        CopyText(s.lastUrl, (int)sizeof s.lastUrl, url.text);
    FreeTemporary(&url);
    return left ? RunPageLeft : kContinue;
}

static int StatementShowMenu(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    int opened = OpenOptional(ctx);
    // These values stand for omitted arguments; all four are optional.
    int32_t keep = 0, x = -1, y = -1, up = 0;
    if (GetLBasicParams(ctx, " iiii", &keep, &x, &y, &up) < 0 || !CloseOptional(ctx, opened)) return kContinue;
    if (ctx->interaction.overlayMode == 2) {
        RaiseScriptErrorText(ctx, "Only One menu can be displayed at a time.", "", kErrSyntax);
        return kContinue;
    }
    // A function runs in a nested run loop below an unfinished expression. A suspended run keeps
    // only a read position, which could not bring that expression back.
    if (s.functionCallDepth > 0) {
        RaiseScriptErrorMessage(ctx, kErrSyntax, "SHOWMENU Not allowed In Function");
        return kContinue;
    }
    if (!s.hooks.showMenu || !s.hooks.showMenu(ctx, keep, x, y, up)) return kContinue;
    // Behind the whole statement, so a resumed run does not show the menu again.
    s.resumePosition = s.position;
    return RunSuspended;
}

static int StatementHideMenu(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    int opened = OpenOptional(ctx);
    if (!CloseOptional(ctx, opened)) return kContinue;
    // Outside a menu this statement stops the run, and DispatchKeyword passes that on through
    // stopRun.
    if (ctx->interaction.overlayMode != 2) return RunStopped;
    if (s.hooks.hideMenu)
        s.hooks.hideMenu(ctx);
    else
        s.menuSelection = -1;
    return kContinue;
}

// Assignment -----------------------------------------------------------------------------------

static int StoreNumber(AppContext* ctx, ScriptValue* v, bool isInt)
{
    ScriptBlock& s = ctx->script;
    if (isInt) {
        // Evaluated into a local first, so a failed expression leaves the target as it was.
        int32_t value = 0;
        if (!EvaluateInteger(ctx, &value)) return 0;
        SetInteger(v, value);
    } else {
        double value = 0;
        if (!EvaluateFloat(ctx, &value)) return 0;
        SetNumber(v, value);
    }
    return !s.scriptError;
}

// When the expression is a bare array name of the given category not followed by "(", copies it
// into the target. Returns 1 when it was such a copy (done or failed), 0 otherwise.
static int TryArrayCopy(AppContext* ctx, const char* target, bool isString)
{
    ScriptBlock& s = ctx->script;
    ReaderState start = SaveReader(ctx);
    NextToken(ctx);
    if (!IsName(s.token) || (s.token.kind == TokenStringName) != isString || s.token.text[0] == '#' ||
        s.token.text[0] == '@') {
        RestoreReader(ctx, start);
        return 0;
    }
    char source[1034];
    memcpy(source, s.token.text, strlen(s.token.text) + 1);
    NextToken(ctx);
    // The name must be all there is on the rest of the line: "a = b" can copy an array, while "a =
    // b + 1" goes back to the start and is evaluated as an expression.
    if (!IsLineEnd(s.token)) {
        RestoreReader(ctx, start);
        return 0;
    }
    ScriptValue* src = FindValue(ctx, source);
    bool array = src && (isString ? src->type == ValueStringArray
                                  : (src->type == ValueIntArray || src->type == ValueFloatArray));
    if (!array) {
        RestoreReader(ctx, start);
        return 0;
    }
    // The line end is given back, because the caller checks for it with ExpectLineEnd.
    PushBackToken(ctx);
    ScriptVariable* dst = FindVariable(ctx, target);
    if (!dst) {
        if (s.explicitOnly) {
            RaiseScriptErrorText(ctx, "Variable Not Found", target, kErrVariableNotFound);
            return 1;
        }
        dst = CreateVariable(ctx, target);
        if (!dst) return 1;
    }
    CopyArrayValue(ctx, VariableValue(dst), src);
    return 1;
}

// "v$ = v$ + a + b ...": appends to the variable's own buffer instead of copying its text into an
// accumulator and back, which keeps repeated appends linear. Taken only when the rest of the line
// is a plain chain of terms that cannot change any variable (literals, numbers, variables, string
// builtins, arithmetic in parentheses) and holds no comparison or logical word, so the result is
// exactly what the general evaluation gives. Returns 1 done, -1 error, 0 not this form.
static int TryAppendInPlace(AppContext* ctx, ScriptValue* v)
{
    ScriptBlock& s = ctx->script;
    ReaderState start = SaveReader(ctx);
    NextToken(ctx);
    bool same = s.token.kind == TokenStringName && s.token.text[0] != '#' && s.token.text[0] != '@';
    if (same) {
        ScriptVariable* var = FindVariableHashed(ctx, s.token.text, s.token.hash);
        // Compared by address and not by name, so the first term has to be the very variable that
        // is assigned.
        same = var && VariableValue(var) == v;
    }
    if (same) {
        NextToken(ctx);
        same = IsDelim(s.token, '+') && *s.position != '+';
    }
    // The place behind the first "+". The check below only reads tokens; evaluation starts again
    // from here.
    ReaderState terms = SaveReader(ctx);
    // Check the rest of the line.
    int depth = 0;
    bool operandEnded = false;
    while (same) {
        NextToken(ctx);
        const ScriptToken& t = s.token;
        if (s.scriptError) return -1;
        if (IsLineEnd(t)) break;
        if (t.kind == TokenDelimiter) {
            char c = t.text[0];
            if (c == '<' || c == '>' || c == '=' || c == ',' || c == ';') same = false;
            if (c == '(') depth++;
            if (c == ')') depth--;
            operandEnded = c == ')';
            continue;
        }
        if (operandEnded && depth == 0) same = false;  // a word after an operand is `and` / `or`
        if (t.kind == TokenKeyword) {
            same = (t.entry->kind & KindFunction) && (t.entry->kind & KindStringResult);
            operandEnded = false;
            continue;
        }
        if (t.kind == TokenNumericName || t.kind == TokenStringName) {
            // An unknown name ends the attempt, so creating it or reporting it is left to the
            // general evaluation.
            same = same && t.text[0] != '#' && t.text[0] != '@' && t.text[0] != '~' &&
                   FindVariableHashed(ctx, t.text, t.hash) != nullptr;
        } else if (t.kind != TokenString && t.kind != TokenNumber) {
            same = false;
        }
        operandEnded = true;
    }
    if (!same || depth != 0) {
        RestoreReader(ctx, start);
        return 0;
    }
    RestoreReader(ctx, terms);
    // The terms are gathered apart from the target, since they may contain it. With v$ holding
    // "ab", v$ + "x" + v$ gathers "xab" and gives "abxab"; appending term by term would read the
    // already changed text.
    std::string rest;
    for (;;) {
        ScriptValue term;
        int ok = EvaluateStringOperand(ctx, &term);
        // Limits the gathered text before it grows, so its length also fits the int32_t given to
        // AppendString.
        if (ok && (int64_t)(rest.size() + strlen(term.text)) >= kScriptMaxBlock) {
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            ok = 0;
        }
        if (ok) rest += term.text;
        FreeTemporary(&term);
        if (!ok || s.scriptError) return -1;
        NextToken(ctx);
        if (IsDelim(s.token, '+')) continue;
        PushBackToken(ctx);
        break;
    }
    return AppendString(ctx, v, rest.data(), (int32_t)rest.size()) ? 1 : -1;
}

// A function called while the value was evaluated may have redimensioned the array: the element
// must still be there (error 20 otherwise) before the value is stored.
static bool StillHoldsElement(AppContext* ctx, const ScriptValue* v, int arrayType, int32_t k)
{
    if (v->type == arrayType && k < ArrayCount(v)) return true;
    RaiseScriptError(ctx, kErrBoundsOverflow);
    return false;
}

static int AssignIndexed(AppContext* ctx, const char* name)
{
    ScriptBlock& s = ctx->script;
    ScriptValue* v = FindValue(ctx, name);
    if (s.scriptError) return 0;
    if (!v) {
        // No such variable: a look at the labels gives a more fitting error for a function or sub
        // name used as an array.
        const LabelSlot* label = FindLabel(ctx, name);
        if (label && (label->kind & LabelFunctionBit))
            RaiseScriptError(ctx, kErrFunctionNotAssigned);
        else if (label && label->kind == LabelSub)
            RaiseScriptError(ctx, kErrCallMissing);
        else
            RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
        return 0;
    }
    // Up to four dimensions and a character index behind them.
    int32_t idx[5];
    int n = ReadIndices(ctx, idx);
    if (n < 0) return 0;
    NextToken(ctx);
    if (!IsDelim(s.token, '=')) {
        RaiseScriptError(ctx, kErrUnknownIdentifier);
        return 0;
    }
    switch (v->type) {
    case ValueInt:
    case ValueFloat:
        RaiseScriptError(ctx, kErrArrayExpected);
        return 0;
    case ValueIntArray:
    case ValueFloatArray: {
        int32_t k = ElementPosition(ctx, v, idx, n);
        if (k < 0) return 0;
        ScriptValue element;
        int arrayType = v->type;
        element.type = v->type == ValueIntArray ? ValueInt : ValueFloat;
        // The value goes into a temporary element first. It reaches the array only after
        // StillHoldsElement has confirmed the place found before the evaluation.
        if (!StoreNumber(ctx, &element, v->type == ValueIntArray)) return 0;
        if (!StillHoldsElement(ctx, v, arrayType, k)) return 0;
        if (v->type == ValueIntArray)
            v->array->integers[k] = element.integer;
        else
            v->array->reals[k] = element.real;
        return 1;
    }
    case ValueString:
    case ValueStringArray: {
        const int type = v->type;
        int dims = type == ValueString ? 0 : DimensionCount(v);
        char** buffer = nullptr;
        int32_t capacity = 0;
        int32_t k = 0;
        int32_t j = -1;
        if (type == ValueString) {
            if (n != 1) {
                RaiseScriptError(ctx, kErrArrayDimsMismatch);
                return 0;
            }
            // For a single string the index names one character, counted from 0: with v$ holding
            // "cat", v$(0) = "b" gives "bat".
            j = idx[0];
        } else {
            // One index more than the array has dimensions means a character of the element, so
            // that last index is kept out of the element position.
            k = ElementPosition(ctx, v, idx, n == dims + 1 ? dims : n);
            if (k < 0) return 0;
            if (n == dims + 1) j = idx[dims];
        }
        // The target as the variable stands now (its buffer and capacity), with error 20 when it
        // no longer holds it or has no room for character j and the terminating NUL. Checked again
        // after the value is evaluated: a function called there may have redimensioned the array
        // or given the string a new buffer.
        auto holdsTarget = [&]() {
            if (v->type != type || (type == ValueStringArray && k >= ArrayCount(v))) return false;
            buffer = type == ValueString ? &v->text : &v->array->strings[k];
            capacity = type == ValueString ? v->capacity : v->array->capacities[k];
            if (j >= 0 && j >= capacity) return false;
            // Writing at or behind the end moves the NUL to j + 1, which must still lie in the
            // buffer. With a capacity of 11, index 9 can extend the text but index 10 cannot.
            return !(j >= 0 && *buffer && (size_t)j >= strlen(*buffer) && j + 1 >= capacity);
        };
        if (!holdsTarget()) {
            RaiseScriptError(ctx, kErrBoundsOverflow);
            return 0;
        }
        ScriptValue value;
        int ok = EvaluateString(ctx, &value);
        if (ok && !holdsTarget()) {
            RaiseScriptError(ctx, kErrBoundsOverflow);
            ok = 0;
        }
        if (ok) {
            if (j >= 0) {
                if (!*buffer) {
                    RaiseScriptError(ctx, kErrBoundsOverflow);
                    ok = 0;
                } else {
                    // Replacing a character past the end keeps the text readable: the gap is
                    // filled with spaces so no NUL hides the new character.
                    size_t len = strlen(*buffer);
                    // With "ab" and j = 4, two spaces fill the gap and the NUL goes to index 5,
                    // giving "ab", two spaces and the new character. An empty value skips this and
                    // writes a NUL at j, which cuts the text there.
                    if ((size_t)j >= len && value.text[0]) {
                        memset(*buffer + len, ' ', (size_t)j - len);
                        (*buffer)[j + 1] = 0;
                    }
                    (*buffer)[j] = value.text[0];
                }
            } else {
                ok = AssignStringElement(ctx, v, k, value.text, (int32_t)strlen(value.text));
            }
        }
        FreeTemporary(&value);
        return ok;
    }
    default:
        RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
        return 0;
    }
}

static int AssignCompound(AppContext* ctx, const char* name, char op)
{
    ScriptBlock& s = ctx->script;
    // Looks at the character directly behind the operator, so "+=" and "++" must be written
    // without a blank between.
    char nextChar = *s.position;
    bool step = (op == '+' || op == '-') && nextChar == op;
    if (!step && nextChar != '=') {
        RaiseScriptError(ctx, kErrUnknownIdentifier);
        return 0;
    }
    s.position++;
    ScriptValue* v = FindValue(ctx, name);
    if (s.scriptError) return 0;
    if (!v) {
        RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
        return 0;
    }
    if (v->type != ValueInt && v->type != ValueFloat) {
        RaiseScriptError(ctx, kErrNumericVariableExpected);
        return 0;
    }
    ScriptValue right;
    right.type = v->type;
    if (step) {
        SetInteger(&right, 1);
    } else if (!StoreNumber(ctx, &right, v->type == ValueInt)) {
        return 0;
    }
    // Calculated in a copy, so a failing operation leaves the variable unchanged. The copy is
    // taken after the right side was evaluated and sees what a function called there did to the
    // variable.
    ScriptValue acc = *v;
    acc.type = v->type;
    if (!ApplyArithmetic(ctx, op, &acc, &right)) return 0;
    if (v->type == ValueInt)
        SetInteger(v, acc.integer);
    else
        SetNumber(v, acc.real);
    return 1;
}

static int StatementAssignment(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    char name[1034];
    // The name is copied with its NUL, because the following tokens overwrite the buffer.
    memcpy(name, s.token.text, (size_t)s.token.length + 1);
    bool isString = s.token.kind == TokenStringName;
    unsigned char first = (unsigned char)name[0];
    bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    // A 0 from this function makes the run loop stop, so it goes with an error that has been
    // raised.
    if (!letter && first != '_' && first != '~' && first != '#' && first != '@') {
        RaiseScriptError(ctx, kErrNotANumber);
        return 0;
    }
    if (first == '@') {
        RaiseScriptError(ctx, kErrDatabaseFieldReadOnly);
        return 0;
    }
    if (first == '#') {
        NextToken(ctx);
        // A "#" name followed by "=" is written to; anything else is given back and the name is
        // handled as a method call.
        if (IsDelim(s.token, '=')) {
            ScriptValue value;
            int ok;
            if (isString) {
                ok = EvaluateString(ctx, &value);
            } else {
                InitTemporary(ctx, &value, ValueFloat);
                ok = EvaluateExpression(ctx, &value);
            }
            if (ok) CallFormWrite(ctx, name, &value);
            FreeTemporary(&value);
        } else {
            PushBackToken(ctx);
            CallFormMethod(ctx, name);
        }
        return ExpectLineEnd(ctx);
    }
    // Uses the hash of the name token, so it has to come before the next token is read.
    ScriptVariable* found = FindVariableHashed(ctx, name, s.token.hash);
    if (!found && !s.scriptError) {
        const LabelSlot* label = FindLabel(ctx, name);
        if (label && label->kind == LabelSub) {
            RaiseScriptError(ctx, kErrCallMissing);
            return 0;
        }
    }
    if (s.scriptError) return 0;
    NextToken(ctx);
    if (s.token.kind != TokenDelimiter) {
        RaiseScriptError(ctx, kErrUnknownIdentifier);
        return 0;
    }
    char op = s.token.text[0];
    if (op == '(') {
        if (!AssignIndexed(ctx, name)) return 0;
        return ExpectLineEnd(ctx);
    }
    if (op != '=') {
        if (!strchr("+-*/\\%^", op)) {
            RaiseScriptError(ctx, kErrUnknownIdentifier);
            return 0;
        }
        if (!AssignCompound(ctx, name, op)) return 0;
        return ExpectLineEnd(ctx);
    }
    // Tried before the target is looked at as a scalar or created: an array copy makes its own
    // target and may replace what the variable held.
    if (TryArrayCopy(ctx, name, isString)) return s.scriptError ? 0 : ExpectLineEnd(ctx);
    if (s.scriptError) return 0;
    ScriptVariable* var = found ? found : FindOrCreateVariable(ctx, name, isString ? ValueString : s.defaultType);
    if (!var) return 0;
    ScriptValue* v = VariableValue(var);
    if (isString) {
        if (v->type == ValueStringArray) {
            RaiseScriptError(ctx, kErrArrayIndexExpected);
            return 0;
        }
        // 0 means the line has another form, with the reader back behind the "=", so the general
        // evaluation below can follow. A negative result has already raised its error.
        int appended = v->type == ValueString ? TryAppendInPlace(ctx, v) : 0;
        if (appended) return appended > 0 ? ExpectLineEnd(ctx) : 0;
        ScriptValue value;
        int ok = EvaluateString(ctx, &value);
        if (ok) {
            // A variable that held another type gives up its old value first, so that AssignString
            // finds a string.
            if (v->type != ValueString) {
                FreeValue(v);
                v->type = ValueString;
            }
            ok = AssignString(ctx, v, value.text, (int32_t)strlen(value.text));
        }
        FreeTemporary(&value);
        return ok ? ExpectLineEnd(ctx) : 0;
    }
    if (v->type == ValueIntArray || v->type == ValueFloatArray || v->type == ValueStringArray) {
        RaiseScriptError(ctx, kErrArrayIndexExpected);
        return 0;
    }
    if (v->type == ValueString) {
        RaiseScriptError(ctx, kErrNumericVariableExpected);
        return 0;
    }
    if (!StoreNumber(ctx, v, v->type == ValueInt)) return 0;
    return ExpectLineEnd(ctx);
}

// The run loop ---------------------------------------------------------------------------------

static int DispatchKeyword(AppContext* ctx, int id, int mode)
{
    ScriptBlock& s = ctx->script;
    switch (id) {
    // "end" joins with the word behind it: "end if" is run as endif, "end sub" as endsub. Before
    // another keyword the "end" is dropped and that keyword runs.
    case KwEnd: {
        NextToken(ctx);
        // In "end end ..." the first is dropped and the second looks at what follows it.
        while (!s.scriptError && IsKeyword(s.token, KwEnd)) NextToken(ctx);
        if (s.scriptError) return kContinue;
        if (s.token.kind == TokenKeyword) {
            switch (s.token.id) {
            case KwSub: return DispatchKeyword(ctx, KwEndSub, mode);
            case KwFunction:
            case KwFunctionI:
            case KwFunctionF:
            case KwFunctionS: return DispatchKeyword(ctx, KwEndFunction, mode);
            case KwIf: return DispatchKeyword(ctx, KwEndIf, mode);
            default: return DispatchKeyword(ctx, s.token.id, mode);
            }
        }
        if (!IsLineEnd(s.token)) return kContinue;  // "end" before another token is dropped
        PushBackToken(ctx);
        if (Frame(ctx).loopCount > 0) {
            RaiseScriptError(ctx, kErrLoopNotClosed);
            return kContinue;
        }
        if (Frame(ctx).ifDepth > 0) {
            RaiseScriptError(ctx, kErrEndIfExpected);
            return kContinue;
        }
        // Besides the return value, stopRun is set, so run loops further out stop too. When "end"
        // stands in a function called from an expression, RunCalledFunction sees it and gives up
        // the call.
        s.stopRun = RunCompleted + 1;
        return RunCompleted;
    }
    case KwExit:
        // exit also asks the program itself to quit, where "end" just finishes the script.
        ctx->runtime.quitRequested = 1;
        s.stopRun = RunStopped + 1;
        return RunStopped;
    case KwRem: SkipPhysicalLine(ctx); return kContinue;
    case KwGoto: return StatementGoto(ctx);
    case KwIf: return StatementIf(ctx);
    case KwElseIf: return StatementElseIf(ctx);
    case KwElse: return StatementElse(ctx);
    case KwEndIf: return StatementEndIf(ctx);
    case KwIff: return StatementIff(ctx);
    case KwFor: return StatementFor(ctx);
    case KwNext: return StatementNext(ctx);
    case KwWhile: return StatementWhile(ctx);
    case KwWend: return StatementWend(ctx);
    case KwBreak:
    case KwExitFor: return StatementBreak(ctx, false);
    case KwContinue: return StatementBreak(ctx, true);
    case KwSub:
    case KwFunction:
    case KwFunctionI:
    case KwFunctionF:
    case KwFunctionS: return SkipSubBody(ctx);
    case KwEndSub:
    case KwEndFunction: {
        int r = ReturnFromCall(ctx);
        return r == 1 ? RunCompleted : kContinue;
    }
    case KwReturn: return StatementReturn(ctx);
    case KwCall: return StatementCall(ctx);
    case KwDim:
    case KwDimi:
    case KwDimf:
    case KwDims:
    case KwRedim: return StatementDim(ctx, id);
    case KwDimo:
    case KwFunctionO: RaiseScriptError(ctx, kErrUnsupportedFunction); return kContinue;
    case KwPrint: return StatementPrint(ctx, {0, 0});
    case KwPprint: return StatementPrint(ctx, {1, 0});
    case KwFprint: return StatementPrint(ctx, {2, 0});
    case KwDbgCmd: ExecuteDbgCmd(ctx); return kContinue;
    case KwExecCode: return StatementExecCode(ctx);
    case KwLoadUrl: {
        int r = StatementLoadUrl(ctx);
        if (r == RunPageLeft) s.stopRun = RunPageLeft + 1;
        return r;
    }
    case KwSubmit: {
        // The parentheses are optional but must be empty. A hook that returns 0 lets the script go
        // on; without a hook the page counts as left.
        NextToken(ctx);
        if (!IsDelim(s.token, '(')) {
            PushBackToken(ctx);
        } else if (!CloseOptional(ctx, 1)) {
            return kContinue;
        }
        if (s.hooks.submit && !s.hooks.submit(ctx)) return kContinue;
        s.stopRun = RunPageLeft + 1;
        return RunPageLeft;
    }
    case KwShowMenu: {
        int r = StatementShowMenu(ctx);
        if (r == RunSuspended) s.stopRun = RunSuspended + 1;
        return r;
    }
    case KwHideMenu: {
        int r = StatementHideMenu(ctx);
        if (r == RunStopped) s.stopRun = RunStopped + 1;
        return r;
    }
    case KwJplay: {
        int opened = OpenOptional(ctx);
        if (!CloseOptional(ctx, opened)) return kContinue;
        if (s.hooks.jplay && !s.hooks.jplay(ctx)) return kContinue;
        s.stopRun = RunPageLeft + 1;
        return RunPageLeft;
    }
    default: break;
    }
    const KeywordEntry* entry = KeywordById(ctx, id);
    // A builtin function may stand alone as a statement. Words that are neither statements nor
    // functions end in the error below.
    if (entry && (entry->kind & KindFunction)) {
        CallBuiltinStatement(ctx, entry);
        return kContinue;
    }
    RaiseScriptError(ctx, kErrUnsupportedFunction);  // then, to, step and other words that start no statement
    return kContinue;
}

constexpr int kNotResolved = -2;  // the statement has no resolved form: read it by tokens

// Runs a resolved numeric assignment; kNotResolved when its target is not a numeric variable of
// the right kind (creating it, and every error about it, belong to the token path).
static int RunResolvedAssignment(AppContext* ctx, ResolvedStatement* st)
{
    ScriptBlock& s = ctx->script;
    // Up to the first evaluation nothing has been consumed, so kNotResolved can be returned and
    // the token path starts over at the same statement.
    ScriptVariable* var = ResolvedTarget(ctx, st);
    if (!var) return kNotResolved;
    ScriptValue* v = VariableValue(var);
    bool element = st->kind == ResolvedAssignElement;
    int type = v->type;
    if (element ? (type != ValueIntArray && type != ValueFloatArray) : (type != ValueInt && type != ValueFloat))
        return kNotResolved;
    // "a = b" with an array b copies the whole array, which TryArrayCopy does on the token path.
    if (!element && st->valueIsName && ResolvedCopiesArray(ctx, st)) return kNotResolved;
    s.tokenStart = st->start;
    s.token.from = s.token.begin = nullptr;
    int32_t k = 0;
    if (element) {
        int32_t idx[5];
        for (int j = 0; j < st->indexCount; j++) {
            ScriptNumber index{ValueInt, 0, 0};
            if (!EvaluateResolved(ctx, st->indices[j], &index)) return kContinue;
            idx[j] = index.integer;
        }
        // Found before the value is evaluated, as in AssignIndexed, and therefore checked again
        // before the store.
        k = ElementPosition(ctx, v, idx, st->indexCount);
        if (k < 0) return kContinue;
    }
    bool isInt = type == ValueInt || type == ValueIntArray;
    ScriptNumber value{isInt ? ValueInt : ValueFloat, 0, 0};
    if (!EvaluateResolved(ctx, st->value, &value)) return kContinue;
    if (element) {
        if (!StillHoldsElement(ctx, v, type, k)) return kContinue;
        if (isInt)
            v->array->integers[k] = value.integer;
        else
            v->array->reals[k] = value.real;
    } else if (isInt) {
        SetInteger(v, value.integer);
    } else {
        SetNumber(v, value.real);
    }
    // The reader moves only after the value is stored. Until then it stays at the start of the
    // statement, also when an evaluation fails.
    s.position = st->end;
    s.tokenStart = st->end;
    if (st->lineAfter) s.lineStart = st->lineAfter;
    return kContinue;
}

static int RunResolvedIf(AppContext* ctx, ResolvedStatement* st)
{
    ScriptBlock& s = ctx->script;
    CallFrame& f = Frame(ctx);
    s.tokenStart = st->start;
    s.token.from = s.token.begin = nullptr;
    if (f.ifDepth >= kMaxIfDepth) {
        RaiseScriptError(ctx, kErrTooManyNestedIfs);
        return kContinue;
    }
    f.ifDepth++;
    ScriptNumber cond{ValueInt, 0, 0};
    if (!EvaluateResolved(ctx, st->value, &cond)) return kContinue;
    // Must be set before AfterFalseCondition, which starts its skip at the read position.
    s.position = st->end;
    f.ifFlags[f.ifDepth] = cond.integer ? 1 : 0;
    return cond.integer ? kContinue : AfterFalseCondition(ctx);
}

static int RunResolvedWhile(AppContext* ctx, ResolvedStatement* st)
{
    ScriptBlock& s = ctx->script;
    s.tokenStart = st->start;
    s.token.from = s.token.begin = nullptr;
    ScriptNumber cond{ValueInt, 0, 0};
    if (!EvaluateResolved(ctx, st->value, &cond)) return kContinue;
    // The same order as in the resolved if: the skip over the body begins behind the condition.
    s.position = st->end;
    if (!cond.integer) {
        SkipLoopBody(ctx, KwWhile, KwWend, kErrWendExpected, false);
        return kContinue;
    }
    LoopEntry e = {};
    e.kind = 2;
    // The start of the statement, so wend comes back to this record and the condition is evaluated
    // anew.
    e.position = st->start;
    PushLoop(ctx, e);
    return kContinue;
}

// The statement at the read position in its resolved form: line ends and blanks before it are
// passed over as the token path would, then the record runs. kNotResolved when there is none.
static int RunResolvedStatement(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    const char* p = s.position;
    for (;;) {
        while (*p == ' ' || *p == '\t') p++;
        if (*p != '\n' && *p != '\r' && *p != ':') break;
        p++;
        s.lineStart = p + ((*p != 0 && (unsigned char)*p < 0x20) ? 1 : 0);
    }
    // Stored even when no record is found: the token path would pass over the same blanks and line
    // ends.
    s.position = p;
    ResolvedStatement* st = ResolvedStatementAt(ctx, p);
    if (!st) return kNotResolved;
    // Begin and end enclose the whole use of the record, so the cases below set r and do not
    // return directly.
    BeginResolvedUse(ctx);
    int r;
    switch (st->kind) {
    case ResolvedAssign:
    case ResolvedAssignElement: r = RunResolvedAssignment(ctx, st); break;
    case ResolvedIf: r = RunResolvedIf(ctx, st); break;
    case ResolvedWhile: r = RunResolvedWhile(ctx, st); break;
    case ResolvedKeyword:
        s.tokenStart = st->start;
        // Set before the handler runs, because else skips from here and next or wend may jump away
        // from here.
        s.position = st->end;
        s.token.from = s.token.begin = nullptr;
        switch (st->keyword) {
        case KwNext: r = StatementNext(ctx); break;
        case KwWend: r = StatementWend(ctx); break;
        case KwEndIf: r = StatementEndIf(ctx); break;
        case KwElse: r = StatementElse(ctx); break;
        default: r = ReturnFromCall(ctx) == 1 ? RunCompleted : kContinue; break;  // endsub, endfunction
        }
        break;
    default: r = kNotResolved; break;
    }
    EndResolvedUse(ctx);
    return r;
}

// Asks the installed hook whether the user wants the program to end. When so, the run ends with
// error 44 set without a message box (nobody is there to read it) and the quit request set, so
// every caller unwinds and the program shuts down in order.
static int PollQuitRequest(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    // The countdown restarts before the hook is asked, so the hook is called once in 4096
    // statements and not after each.
    s.quitPollCountdown = kQuitPollSteps;
    if (!s.quitRequestPending || !s.quitRequestPending(ctx)) return 0;
    ctx->runtime.quitRequested = 1;
    if (!s.scriptError) s.scriptError = kErrInfiniteLoop;
    return 1;
}

int ExecuteStatements(AppContext* ctx, int mode)
{
    ScriptBlock& s = ctx->script;
    for (;;) {
        // stopRun holds a run result plus one, so that 0 can mean that no stop was asked for,
        // whatever values the results have.
        if (s.stopRun) return s.stopRun - 1;
        if (s.scriptError || ctx->runtime.quitRequested) return RunStopped;
        // A limit of 0 switches the step count off. With a limit of 1000, the statement numbered
        // 1001 raises the error and does not run.
        if (s.stepLimit > 0 && ++s.steps > s.stepLimit) {
            RaiseScriptError(ctx, kErrInfiniteLoop);
            return RunStopped;
        }
        if (--s.quitPollCountdown <= 0 && PollQuitRequest(ctx)) return RunStopped;
        // Resolved forms are used only while reading the page script; text given to execcode goes
        // through the tokens.
        if (s.sourceStart == s.script && s.script) {
            int r = RunResolvedStatement(ctx);
            if (r != kNotResolved) {
                if (s.scriptError) return RunStopped;
                if (r != kContinue) return r;
                continue;
            }
        }
        NextToken(ctx);
        if (s.scriptError) return RunStopped;
        switch (s.token.kind) {
        case TokenEndOfText:
            // A main or execcode run may simply run out of text. In the other modes the end of the
            // text with an open loop, if or frame means that a closing word is missing.
            if (mode == RunMain || mode == RunCode) return RunCompleted;
            if (Frame(ctx).loopCount > 0) {
                RaiseScriptError(ctx, kErrLoopNotClosed);
                return RunStopped;
            }
            if (Frame(ctx).ifDepth > 0) {
                RaiseScriptError(ctx, kErrEndIfExpected);
                return RunStopped;
            }
            if (s.frameTop == 0) return RunCompleted;
            RaiseScriptError(ctx, kErrEndSubExpected);
            return RunStopped;
        case TokenNumericName:
        case TokenStringName:
            // StatementAssignment reads the name itself, so the token goes back first.
            PushBackToken(ctx);
            if (!StatementAssignment(ctx)) return RunStopped;
            break;
        case TokenKeyword: {
            int r = DispatchKeyword(ctx, s.token.id, mode);
            if (s.scriptError) return RunStopped;
            if (r != kContinue) return r;
            break;
        }
        // Line ends and other tokens that begin no statement are passed over.
        default: break;
        }
    }
}
