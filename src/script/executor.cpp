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
#include "script/script_errors.h"
#include "script/script_hooks.h"
#include "script/tokenizer.h"
#include "script/variables.h"

constexpr int kMaxIfDepth = 24;
constexpr int kMaxParameters = 255;
constexpr int kMaxDimNames = 255;
constexpr int kMaxNestedRuns = 16;
constexpr int kContinue = -1;  // statement result: go on with the next statement

static bool IsDelim(const ScriptToken& t, char c) { return t.kind == TokenDelimiter && t.text[0] == c; }
static bool IsKeyword(const ScriptToken& t, int id) { return t.kind == TokenKeyword && t.id == id; }
static bool IsLineEnd(const ScriptToken& t) { return t.kind == TokenEndOfLine || t.kind == TokenEndOfText; }
static bool IsName(const ScriptToken& t) { return t.kind == TokenNumericName || t.kind == TokenStringName; }

static CallFrame& Frame(AppContext* ctx) { return ctx->script.frames[ctx->script.frameTop]; }

// Moves the read position; positions inside the page script read it in its own keyword mode.
static void JumpTo(AppContext* ctx, const char* position)
{
    ScriptBlock& s = ctx->script;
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
        s.token.id = folded;
        s.token.entry = KeywordById(ctx, folded);
        return;
    }
    RestoreReader(ctx, before);
    s.token.kind = TokenKeyword;
    s.token.id = KwEnd;
    s.token.entry = KeywordById(ctx, KwEnd);
}

// Frames and loops --------------------------------------------------------------------------

static void PopLoop(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    if (s.loopDepth > 0) s.loopDepth--;
    if (Frame(ctx).loopCount > 0) Frame(ctx).loopCount--;
}

static int PushLoop(AppContext* ctx, const LoopEntry& entry)
{
    ScriptBlock& s = ctx->script;
    if (s.loopDepth >= kScriptLoops) {
        RaiseScriptError(ctx, 10);
        return 0;
    }
    s.loops[s.loopDepth++] = entry;
    Frame(ctx).loopCount++;
    return 1;
}

void UnwindFrames(AppContext* ctx, int depth)
{
    ScriptBlock& s = ctx->script;
    while (s.frameTop > depth) {
        CallFrame& f = s.frames[s.frameTop];
        s.loopDepth -= f.loopCount;
        if (s.loopDepth < 0) s.loopDepth = 0;
        FreeFrameLocals(&f);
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
    if (f.loopCount > 0) {
        RaiseScriptError(ctx, 70);
        return -1;
    }
    if (f.ifDepth > 0) {
        RaiseScriptError(ctx, 40);
        return -1;
    }
    if (s.frameTop == 0) {
        RaiseScriptError(ctx, 13);
        return -1;
    }
    int callMode = f.callMode;
    const char* returnPosition = f.returnPosition;
    const char* returnSource = f.returnSource;
    int returnMode = f.returnStoredMode;
    FreeVariable(s.returnedResult);
    s.returnedResult = f.result;
    f.result = nullptr;
    FreeFrameLocals(&f);
    f = CallFrame();
    s.frameTop--;
    if (returnPosition) {
        s.sourceStart = returnSource;
        s.storedMode = returnMode;
        s.position = returnPosition;
    }
    return callMode == 1 ? 1 : 0;
}

// Calls ----------------------------------------------------------------------------------------

struct Formal {
    char name[50];
    bool isString;
};

struct Argument {
    ScriptValue value;            // by-value argument (numeric or string)
    ScriptValue* alias = nullptr; // by-reference argument
    bool isString = false;
};

// Reads the formal parameter list after the label name; the body begins at *body.
static int ReadFormals(AppContext* ctx, const LabelSlot* label, std::vector<Formal>& formals, const char** body)
{
    ScriptBlock& s = ctx->script;
    ReaderState saved = SaveReader(ctx);
    JumpTo(ctx, label->position);
    *body = label->position;
    NextToken(ctx);
    if (IsDelim(s.token, '(')) {
        NextToken(ctx);
        if (!IsDelim(s.token, ')')) {
            for (;;) {
                if (s.scriptError) break;
                if (IsLineEnd(s.token)) {
                    RaiseScriptError(ctx, 57);
                    break;
                }
                if (!IsName(s.token) || formals.size() >= (size_t)kMaxParameters) {
                    RaiseScriptError(ctx, 57);
                    break;
                }
                Formal f;
                CopyText(f.name, (int)sizeof f.name, s.token.text);
                f.isString = s.token.kind == TokenStringName;
                formals.push_back(f);
                NextToken(ctx);
                if (IsDelim(s.token, ')')) break;
                if (IsLineEnd(s.token)) {
                    RaiseScriptError(ctx, 57);
                    break;
                }
                if (!IsDelim(s.token, ',')) {
                    RaiseScriptError(ctx, 19);
                    break;
                }
                NextToken(ctx);
            }
        }
        *body = s.position;
    }
    RestoreReader(ctx, saved);
    return s.scriptError ? 0 : 1;
}

// 1 when the argument text up to the next ',' or ')' holds an operator or quote, so a string
// parameter receives it by value as a string expression.
static bool ArgumentIsExpression(const char* p)
{
    static const char kMarks[] = "\"+-*^/%=;(),><\\#@";
    while (*p == ' ' || *p == '\t') p++;
    for (; *p && *p != ',' && *p != ')' && *p != '\n' && *p != '\r'; p++)
        if (strchr(kMarks, *p)) return true;
    return false;
}

// Reads one actual argument for a formal parameter.
static int ReadArgument(AppContext* ctx, const Formal& formal, Argument& arg)
{
    ScriptBlock& s = ctx->script;
    ReaderState start = SaveReader(ctx);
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
        bool bare = IsDelim(s.token, ',') || IsDelim(s.token, ')');
        PushBackToken(ctx);
        if (bare) {
            ScriptValue* v = FindValue(ctx, name);
            if (s.scriptError) return 0;
            if (formal.isString) {
                if (!v) {
                    RaiseScriptErrorText(ctx, "Variable Not Found", name, 14);
                    return 0;
                }
                if (!stringName || (v->type != ValueString && v->type != ValueStringArray)) {
                    RaiseScriptError(ctx, 57);
                    return 0;
                }
                arg.alias = v;
                arg.isString = true;
                return 1;
            }
            if (v && (v->type == ValueIntArray || v->type == ValueFloatArray)) {
                arg.alias = v;
                return 1;
            }
            if (stringName) {
                RaiseScriptError(ctx, 57);
                return 0;
            }
        }
    } else if (s.token.kind == TokenString ||
               (s.token.kind == TokenKeyword && s.token.entry && (s.token.entry->kind & KindStringResult))) {
        RaiseScriptError(ctx, 57);
        return 0;
    }
    RestoreReader(ctx, start);
    if (formal.isString) {  // a numeric argument for a string parameter
        RaiseScriptError(ctx, 57);
        return 0;
    }
    arg.value = ScriptValue();
    arg.value.type = ValueFloat;
    return EvaluateExpression(ctx, &arg.value);
}

static void FreeArguments(std::vector<Argument>& args)
{
    for (Argument& a : args) FreeTemporary(&a.value);
}

// Enters a sub or function: reads the formals, the actual arguments at the call site (the "("
// has been read when argsOpen), pushes the frame and binds the parameters. Returns 1 or 0.
static int EnterCall(AppContext* ctx, const LabelSlot* label, int argsOpen, int callMode, int returnHere)
{
    ScriptBlock& s = ctx->script;
    std::vector<Formal> formals;
    const char* body = nullptr;
    if (!ReadFormals(ctx, label, formals, &body)) return 0;
    std::vector<Argument> args;
    if (argsOpen) {
        NextToken(ctx);
        if (!IsDelim(s.token, ')')) {
            PushBackToken(ctx);
            for (;;) {
                if (args.size() >= formals.size()) {
                    RaiseScriptError(ctx, 57);
                    break;
                }
                args.emplace_back();
                if (!ReadArgument(ctx, formals[args.size() - 1], args.back())) break;
                NextToken(ctx);
                if (s.scriptError) break;
                if (IsDelim(s.token, ')')) break;
                if (!IsDelim(s.token, ',')) {
                    RaiseScriptError(ctx, 19);
                    break;
                }
            }
        }
    }
    if (!s.scriptError && args.size() != formals.size()) RaiseScriptError(ctx, 57);
    if (!s.scriptError && (label->kind & LabelFunctionBit) && label->kind == LabelFunctionS && !IsStringName(label->name))
        RaiseScriptError(ctx, 95);
    if (!s.scriptError && s.frameTop + 1 >= kScriptFrames) RaiseScriptError(ctx, 12);
    if (s.scriptError) {
        FreeArguments(args);
        return 0;
    }
    s.frameTop++;
    CallFrame& f = Frame(ctx);
    f = CallFrame();
    f.callMode = callMode;
    f.returnPosition = returnHere ? s.position : nullptr;
    f.returnSource = s.sourceStart;
    f.returnStoredMode = s.storedMode;
    if (label->kind & LabelFunctionBit) {
        ScriptVariable* result = (ScriptVariable*)calloc(1, sizeof(ScriptVariable));
        if (!result) {
            FreeArguments(args);
            s.frameTop--;
            RaiseScriptError(ctx, 56);
            return 0;
        }
        new (&result->value) ScriptValue();
        CopyText(result->name, (int)sizeof result->name, label->name);
        result->hash = ScriptNameHash(result->name);
        int type = label->kind == LabelFunctionI ? ValueInt : label->kind == LabelFunctionF ? ValueFloat
                                                           : label->kind == LabelFunctionS ? ValueString
                                                                                           : s.defaultType;
        if (IsStringName(label->name)) type = ValueString;
        f.result = result;
        if (!DeclareValue(ctx, &result->value, type, nullptr, 0, kStringDefaultLength + 1)) {
            FreeArguments(args);
            UnwindFrames(ctx, s.frameTop - 1);
            return 0;
        }
    }
    for (size_t k = 0; k < formals.size(); k++) {
        ScriptVariable* local = AddLocal(ctx, formals[k].name);
        if (!local) break;
        Argument& a = args[k];
        if (a.alias) {
            local->alias = a.alias;
            continue;
        }
        if (formals[k].isString) {
            int32_t length = (int32_t)strlen(a.value.text);
            int32_t capacity = length + 1 > kStringDefaultLength + 1 ? length + 1 : kStringDefaultLength + 1;
            if (!DeclareValue(ctx, &local->value, ValueString, nullptr, 0, capacity)) break;
            memcpy(local->value.text, a.value.text, (size_t)length + 1);
        } else {
            local->value.type = s.defaultType;
            if (s.defaultType == ValueInt)
                SetInteger(&local->value, TruncateToInt(a.value.real));
            else
                SetNumber(&local->value, a.value.real);
        }
    }
    FreeArguments(args);
    if (s.scriptError) {
        UnwindFrames(ctx, s.frameTop - 1);
        return 0;
    }
    JumpTo(ctx, body);
    return 1;
}

int EnterHandlerCall(AppContext* ctx, const LabelSlot* label, int argsOpen)
{
    return EnterCall(ctx, label, argsOpen, 1, 0);
}

ScriptVariable* CallFunctionInExpression(AppContext* ctx, const LabelSlot* label)
{
    ScriptBlock& s = ctx->script;
    int depth = s.frameTop;
    if (!EnterCall(ctx, label, 1, 1, 1)) return nullptr;
    s.functionCallDepth++;
    int result = ExecuteStatements(ctx, RunHandler);
    s.functionCallDepth--;
    if (s.scriptError || s.stopRun || result != RunCompleted || !s.returnedResult) {
        UnwindFrames(ctx, depth);
        FreeVariable(s.returnedResult);
        s.returnedResult = nullptr;
        return nullptr;
    }
    ScriptVariable* r = s.returnedResult;
    s.returnedResult = nullptr;
    return r;
}

int ResolveComputedName(AppContext* ctx, const char* name, char* out, int capacity)
{
    const char* open = strchr(name, '{');
    if (!open) {
        RaiseScriptError(ctx, 64);
        return 0;
    }
    const char* close = strchr(open, '}');
    if (!close) {
        RaiseScriptError(ctx, 65);
        return 0;
    }
    size_t length = (size_t)(close - open - 1);
    char* code = (char*)malloc(length + 1);
    if (!code) {
        RaiseScriptError(ctx, 69);
        return 0;
    }
    memcpy(code, open + 1, length);
    code[length] = 0;
    ReaderState saved = SaveReader(ctx);
    BeginReading(ctx, code);
    ScriptValue value;
    int ok = EvaluateString(ctx, &value);
    RestoreReader(ctx, saved);
    free(code);
    if (ok && value.text[0] == 0) {
        RaiseScriptError(ctx, 74);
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
    CopyText(text, (int)sizeof text, s.token.text);
    CopyText(s.debugLocation, kScriptMessageSize, text);
}

static int ExpectLineEnd(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    if (s.scriptError) return 0;
    NextToken(ctx);
    if (IsLineEnd(s.token)) return 1;
    RaiseScriptError(ctx, 3);
    return 0;
}

// Skips a block after a false condition or a taken branch. toEnd: only the matching endif ends
// the skip; otherwise also an elseif or else of the same depth. Returns the id that ended it.
static int SkipIfBlock(AppContext* ctx, bool toEnd)
{
    ScriptBlock& s = ctx->script;
    int nest = 0;
    for (;;) {
        NextFoldedToken(ctx);
        if (s.scriptError) return 0;
        if (s.token.kind == TokenEndOfText || IsKeyword(s.token, KwEnd)) {
            RaiseScriptError(ctx, 40);
            return 0;
        }
        if (s.token.kind != TokenKeyword) continue;
        switch (s.token.id) {
        case KwRem: SkipPhysicalLine(ctx); break;
        case KwIf: nest++; break;
        case KwEndIf:
            if (nest == 0) return KwEndIf;
            nest--;
            break;
        case KwElseIf:
        case KwElse:
            if (nest == 0 && !toEnd) return s.token.id;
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
    int nest = 0;
    for (;;) {
        NextFoldedToken(ctx);
        if (s.scriptError) return 0;
        if (s.token.kind == TokenEndOfText || IsKeyword(s.token, KwEnd)) {
            RaiseScriptError(ctx, missingError);
            return 0;
        }
        if (s.token.kind != TokenKeyword) continue;
        int id = s.token.id;
        if (id == KwRem) {
            SkipPhysicalLine(ctx);
        } else if (id == openId) {
            nest++;
        } else if (id == closeId) {
            if (nest == 0) return 1;
            nest--;
        } else if (adjustIf && id == KwIf) {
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
    if (f.ifDepth == 0) {
        RaiseScriptError(ctx, 48);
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
        RaiseScriptError(ctx, 8);
        return -1;
    }
    return cond ? 1 : 0;
}

// After a false condition: skips to the elseif, else or endif of this depth and goes on there.
// A chain of false elseif branches is walked in this loop, not by recursion.
static int AfterFalseCondition(AppContext* ctx)
{
    for (;;) {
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
    if (f.ifDepth >= kMaxIfDepth) {
        RaiseScriptError(ctx, 49);
        return kContinue;
    }
    f.ifDepth++;
    int cond = IfCondition(ctx);
    if (cond < 0) return kContinue;
    f.ifFlags[f.ifDepth] = (uint8_t)cond;
    return cond ? kContinue : AfterFalseCondition(ctx);
}

// Common start of elseif and else: without an open if it is error 48; when a branch of the if
// already ran, the rest of the block is skipped. Returns true when the statement is done.
static bool EndsAtElse(AppContext* ctx)
{
    CallFrame& f = Frame(ctx);
    if (f.ifDepth == 0) {
        RaiseScriptError(ctx, 48);
        return true;
    }
    if (f.ifFlags[f.ifDepth]) {
        if (SkipIfBlock(ctx, true)) f.ifDepth--;
        return true;
    }
    return false;
}

static int StatementElseIf(AppContext* ctx)
{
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
    if (!cond) {
        SkipPhysicalLine(ctx);
        return kContinue;
    }
    NextToken(ctx);
    if (!IsKeyword(s.token, KwThen)) RaiseScriptError(ctx, 8);
    return kContinue;
}

static bool LoopFinished(const LoopEntry& e)
{
    const ScriptValue* v = e.variable;
    if (v->type == ValueInt) return e.stepInt < 0 ? v->integer < e.limitInt : v->integer > e.limitInt;
    return e.stepReal < 0 ? v->real < e.limitReal : v->real > e.limitReal;
}

static void StepLoop(LoopEntry& e)
{
    ScriptValue* v = e.variable;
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
    ScriptVariable* var = FindOrCreateVariable(ctx, name, ValueInt);
    if (!var) return kContinue;
    ScriptValue* v = VariableValue(var);
    if (v->type != ValueInt && v->type != ValueFloat) {
        RaiseScriptError(ctx, 60);
        return kContinue;
    }
    NextToken(ctx);
    if (!IsDelim(s.token, '=')) {
        RaiseScriptError(ctx, 3);
        return kContinue;
    }
    LoopEntry e = {};
    e.variable = v;
    e.kind = 1;
    bool isInt = v->type == ValueInt;
    int32_t i = 0;
    double r = 0;
    if (isInt ? !EvaluateInteger(ctx, &i) : !EvaluateFloat(ctx, &r)) return kContinue;
    if (isInt)
        SetInteger(v, i);
    else
        SetNumber(v, r);
    NextToken(ctx);
    if (!IsKeyword(s.token, KwTo)) {
        RaiseScriptError(ctx, 9);
        return kContinue;
    }
    if (isInt ? !EvaluateInteger(ctx, &e.limitInt) : !EvaluateFloat(ctx, &e.limitReal)) return kContinue;
    e.stepInt = 1;
    e.stepReal = 1;
    NextToken(ctx);
    if (IsKeyword(s.token, KwStep)) {
        if (isInt ? !EvaluateInteger(ctx, &e.stepInt) : !EvaluateFloat(ctx, &e.stepReal)) return kContinue;
    } else {
        PushBackToken(ctx);
    }
    if (isInt) {
        e.limitReal = e.limitInt;
        e.stepReal = e.stepInt;
    }
    if ((isInt && e.stepInt == 0) || (!isInt && e.stepReal == 0)) {
        RaiseScriptError(ctx, 44);
        return kContinue;
    }
    if (LoopFinished(e)) {
        SkipLoopBody(ctx, KwFor, KwNext, 39, false);
        return kContinue;
    }
    e.position = s.position;
    PushLoop(ctx, e);
    return kContinue;
}

// Takes the innermost loop of the current frame when it is of the given kind (1 for, 2 while);
// otherwise raises emptyError (no loop open) or 70 (a loop of the other kind) and returns false.
static bool PopInnermostLoop(AppContext* ctx, int kind, int emptyError, LoopEntry* out)
{
    ScriptBlock& s = ctx->script;
    if (Frame(ctx).loopCount == 0) {
        RaiseScriptError(ctx, emptyError);
        return false;
    }
    *out = s.loops[s.loopDepth - 1];
    if (out->kind != kind) {
        RaiseScriptError(ctx, 70);
        return false;
    }
    PopLoop(ctx);
    return true;
}

static int StatementNext(AppContext* ctx)
{
    LoopEntry e;
    if (!PopInnermostLoop(ctx, 1, 11, &e)) return kContinue;
    StepLoop(e);
    if (LoopFinished(e)) return kContinue;
    PushLoop(ctx, e);
    JumpTo(ctx, e.position);
    return kContinue;
}

static int StatementWhile(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    const char* start = s.tokenStart;
    int32_t cond = 0;
    if (!EvaluateInteger(ctx, &cond)) return kContinue;
    if (!cond) {
        SkipLoopBody(ctx, KwWhile, KwWend, 38, false);
        return kContinue;
    }
    LoopEntry e = {};
    e.kind = 2;
    e.position = start;
    PushLoop(ctx, e);
    return kContinue;
}

static int StatementWend(AppContext* ctx)
{
    LoopEntry e;
    if (!PopInnermostLoop(ctx, 2, 71, &e)) return kContinue;
    JumpTo(ctx, e.position);
    return kContinue;
}

static int StatementBreak(AppContext* ctx, bool isContinue)
{
    ScriptBlock& s = ctx->script;
    if (Frame(ctx).loopCount == 0) {
        RaiseScriptError(ctx, 71);
        return kContinue;
    }
    LoopEntry e = s.loops[s.loopDepth - 1];
    PopLoop(ctx);
    if (e.kind != 1 && e.kind != 2) {
        RaiseScriptError(ctx, 102);
        return kContinue;
    }
    if (e.kind == 1) {
        if (!SkipLoopBody(ctx, KwFor, KwNext, 39, true)) return kContinue;
        if (isContinue) {
            StepLoop(e);
            if (!LoopFinished(e) && PushLoop(ctx, e)) JumpTo(ctx, e.position);
        }
    } else {
        if (!SkipLoopBody(ctx, KwWhile, KwWend, 38, true)) return kContinue;
        if (isContinue) JumpTo(ctx, e.position);
    }
    return kContinue;
}

// return: skips to the end of the current sub or function keeping loops and ifs balanced.
static int StatementReturn(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    int forNest = 0, whileNest = 0, ifNest = 0;
    for (;;) {
        NextFoldedToken(ctx);
        if (s.scriptError) return kContinue;
        if (s.token.kind == TokenEndOfText || IsKeyword(s.token, KwEnd)) {
            RaiseScriptError(ctx, 55);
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
        RaiseScriptError(ctx, 7);
        return kContinue;
    }
    char name[1034];
    memcpy(name, s.token.text, strlen(s.token.text) + 1);
    if (strchr(name, '{')) {
        char resolved[1034];
        if (!ResolveComputedName(ctx, name, resolved, (int)sizeof resolved)) return kContinue;
        resolved[0] = '!';
        memcpy(name, resolved, strlen(resolved) + 1);
    }
    const LabelSlot* label = FindLabel(ctx, name);
    if (!label) {
        RaiseScriptError(ctx, 7);
        return kContinue;
    }
    JumpTo(ctx, label->position);
    return kContinue;
}

static int StatementCall(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (s.scriptError) return kContinue;
    if (!IsName(s.token) && s.token.kind != TokenLabelName) {
        RaiseScriptError(ctx, 7);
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
        RaiseScriptError(ctx, 7);
        return kContinue;
    }
    if (label->kind == LabelFunction) {
        RaiseScriptError(ctx, 74);
        return kContinue;
    }
    NextToken(ctx);
    int open = IsDelim(s.token, '(');
    if (!open) PushBackToken(ctx);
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
            RaiseScriptError(ctx, 28);
            return kContinue;
        }
        char name[1034];
        memcpy(name, s.token.text, strlen(s.token.text) + 1);
        bool isString = s.token.kind == TokenStringName;
        if ((id == KwDimi || id == KwDimf) && isString) {
            RaiseScriptError(ctx, 60);
            return kContinue;
        }
        if (id == KwDims && !isString) {
            RaiseScriptError(ctx, 95);
            return kContinue;
        }
        int32_t dims[5] = {};
        int dimCount = 0;
        NextToken(ctx);
        if (IsDelim(s.token, '(')) {
            dimCount = ReadIndices(ctx, dims);
            if (dimCount < 0) return kContinue;
            if (dimCount > 4) {
                RaiseScriptError(ctx, 21);
                return kContinue;
            }
        } else {
            PushBackToken(ctx);
        }
        ScriptValue* v = nullptr;
        if (id == KwRedim) {
            v = FindValue(ctx, name);
            if (!v) {
                if (!s.scriptError) RaiseScriptErrorText(ctx, "Variable Not Found", name, 14);
                return kContinue;
            }
            int category = v->type;
            id = (category == ValueInt || category == ValueIntArray) ? KwDimi
                 : (category == ValueFloat || category == ValueFloatArray) ? KwDimf
                                                                            : KwDims;
            if (id == KwDims && !isString) {
                RaiseScriptError(ctx, 95);
                return kContinue;
            }
        } else if (name[0] == '~') {
            v = FindValue(ctx, name);
        } else {
            if (FindInCurrentScope(ctx, name)) {
                RaiseScriptError(ctx, 18);
                return kContinue;
            }
            ScriptVariable* var = CreateVariable(ctx, name);
            v = var ? VariableValue(var) : nullptr;
        }
        if (!v) return kContinue;
        int ok = 1;
        int32_t full = kStringDefaultLength + 1;
        switch (id) {
        case KwDim:
            if (!isString)
                ok = DeclareValue(ctx, v, dimCount ? ValueIntArray : s.defaultType, dims, dimCount, 0);
            else if (dimCount == 0)
                ok = DeclareValue(ctx, v, ValueString, nullptr, 0, full);
            else if (dimCount == 1)
                ok = dims[0] > 0 ? DeclareValue(ctx, v, ValueString, nullptr, 0, dims[0] + 1)
                                 : (RaiseScriptError(ctx, 21), 0);
            else if (dims[dimCount - 1] <= 0 || dims[dimCount - 1] >= kScriptMaxBlock)
                ok = (RaiseScriptError(ctx, dims[dimCount - 1] <= 0 ? 21 : 69), 0);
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
            PushBackToken(ctx);
            return kContinue;
        }
        RaiseScriptError(ctx, 28);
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
    if (target.kind == 1) return s.hooks.serialWrite ? s.hooks.serialWrite(ctx, out.data(), (int)out.size()) : 1;
    if (s.hooks.fileWrite) return s.hooks.fileWrite(ctx, target.slot, out.data(), (int)out.size());
    RaiseScriptError(ctx, 52);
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
            RaiseScriptError(ctx, 19);
            return kContinue;
        }
    }
    int column = 0;
    bool separated = false;
    NextToken(ctx);
    if (s.scriptError) return kContinue;
    bool ended = IsLineEnd(s.token) || (s.token.kind == TokenKeyword && !(s.token.entry->kind & KindFunction));
    while (!ended) {
        bool isString = StartsStringItem(s.token);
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
        FreeTemporary(&item);
        if (!ok || s.scriptError) return kContinue;
        NextToken(ctx);
        separated = false;
        if (IsDelim(s.token, ';')) {
            static const char kSpaces[] = "        ";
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
            RaiseScriptError(ctx, 28);
            return kContinue;
        }
    }
    if (!separated) Emit(ctx, target, "\n", 1, 1);
    return kContinue;
}

static int StatementExecCode(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (!IsDelim(s.token, '(')) {
        RaiseScriptError(ctx, 16);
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
        RaiseScriptError(ctx, 17);
        return kContinue;
    }
    size_t length = strlen(code.text);
    if (length == 0 || code.text[length - 1] != '\n') {
        if (!SetTemporaryText(ctx, &code, code.text, (int32_t)length)) {
            FreeTemporary(&code);
            return kContinue;
        }
        code.text[length] = '\n';
        code.text[length + 1] = 0;
    }
    int result = RunScript(ctx, code.text, RunCode);
    FreeTemporary(&code);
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
    if (!opened || s.scriptError) return !s.scriptError;
    NextToken(ctx);
    if (IsDelim(s.token, ')')) return 1;
    RaiseScriptError(ctx, 17);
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
    int loggedOn = s.hooks.isLoggedOn ? s.hooks.isLoggedOn(ctx) : s.loggedOn;
    if (!loggedOn) {
        FreeTemporary(&url);
        RaiseScriptErrorText(ctx, "Error", "Not Authenticated.", 33);
        return kContinue;
    }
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
    int32_t keep = 0, x = -1, y = -1, up = 0;
    if (GetLBasicParams(ctx, " iiii", &keep, &x, &y, &up) < 0 || !CloseOptional(ctx, opened)) return kContinue;
    if (ctx->interaction.overlayMode == 2) {
        RaiseScriptErrorText(ctx, "Only One menu can be displayed at a time.", "", 28);
        return kContinue;
    }
    if (s.functionCallDepth > 0) {
        RaiseScriptErrorMessage(ctx, 28, "SHOWMENU Not allowed In Function");
        return kContinue;
    }
    if (!s.hooks.showMenu || !s.hooks.showMenu(ctx, keep, x, y, up)) return kContinue;
    s.resumePosition = s.position;
    return RunSuspended;
}

static int StatementHideMenu(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    int opened = OpenOptional(ctx);
    if (!CloseOptional(ctx, opened)) return kContinue;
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
    PushBackToken(ctx);
    ScriptVariable* dst = FindVariable(ctx, target);
    if (!dst) {
        if (s.explicitOnly) {
            RaiseScriptErrorText(ctx, "Variable Not Found", target, 14);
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
        same = var && VariableValue(var) == v;
    }
    if (same) {
        NextToken(ctx);
        same = IsDelim(s.token, '+') && *s.position != '+';
    }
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
    std::string rest;
    for (;;) {
        ScriptValue term;
        int ok = EvaluateStringOperand(ctx, &term);
        if (ok && (int64_t)(rest.size() + strlen(term.text)) >= kScriptMaxBlock) {
            RaiseScriptError(ctx, 69);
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

static int AssignIndexed(AppContext* ctx, const char* name)
{
    ScriptBlock& s = ctx->script;
    ScriptValue* v = FindValue(ctx, name);
    if (s.scriptError) return 0;
    if (!v) {
        const LabelSlot* label = FindLabel(ctx, name);
        if (label && (label->kind & LabelFunctionBit))
            RaiseScriptError(ctx, 74);
        else if (label && label->kind == LabelSub)
            RaiseScriptError(ctx, 73);
        else
            RaiseScriptErrorText(ctx, "Variable Not Found", name, 14);
        return 0;
    }
    int32_t idx[5];
    int n = ReadIndices(ctx, idx);
    if (n < 0) return 0;
    NextToken(ctx);
    if (!IsDelim(s.token, '=')) {
        RaiseScriptError(ctx, 3);
        return 0;
    }
    switch (v->type) {
    case ValueInt:
    case ValueFloat:
        RaiseScriptError(ctx, 58);
        return 0;
    case ValueIntArray:
    case ValueFloatArray: {
        int32_t k = ElementPosition(ctx, v, idx, n);
        if (k < 0) return 0;
        ScriptValue element;
        element.type = v->type == ValueIntArray ? ValueInt : ValueFloat;
        if (!StoreNumber(ctx, &element, v->type == ValueIntArray)) return 0;
        if (v->type == ValueIntArray)
            v->integers[k] = element.integer;
        else
            v->reals[k] = element.real;
        return 1;
    }
    case ValueString:
    case ValueStringArray: {
        int dims = v->type == ValueString ? 0 : DimensionCount(v);
        char** buffer = nullptr;
        int32_t capacity = 0;
        int32_t k = 0;
        int32_t j = -1;
        if (v->type == ValueString) {
            if (n != 1) {
                RaiseScriptError(ctx, 83);
                return 0;
            }
            buffer = &v->text;
            capacity = v->capacity;
            j = idx[0];
        } else {
            k = ElementPosition(ctx, v, idx, n == dims + 1 ? dims : n);
            if (k < 0) return 0;
            buffer = &v->strings[k];
            capacity = v->capacities[k];
            if (n == dims + 1) j = idx[dims];
        }
        if (j >= 0 && j >= capacity) {
            RaiseScriptError(ctx, 20);
            return 0;
        }
        if (j >= 0 && *buffer && (size_t)j >= strlen(*buffer) && j + 1 >= capacity) {
            RaiseScriptError(ctx, 20);  // no room left for the terminating NUL
            return 0;
        }
        ScriptValue value;
        int ok = EvaluateString(ctx, &value);
        if (ok) {
            if (j >= 0) {
                if (!*buffer) {
                    RaiseScriptError(ctx, 20);
                    ok = 0;
                } else {
                    // Replacing a character past the end keeps the text readable: the gap is
                    // filled with spaces so no NUL hides the new character.
                    size_t len = strlen(*buffer);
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
        RaiseScriptErrorText(ctx, "Variable Not Found", name, 14);
        return 0;
    }
}

static int AssignCompound(AppContext* ctx, const char* name, char op)
{
    ScriptBlock& s = ctx->script;
    char nextChar = *s.position;
    bool step = (op == '+' || op == '-') && nextChar == op;
    if (!step && nextChar != '=') {
        RaiseScriptError(ctx, 3);
        return 0;
    }
    s.position++;
    ScriptValue* v = FindValue(ctx, name);
    if (s.scriptError) return 0;
    if (!v) {
        RaiseScriptErrorText(ctx, "Variable Not Found", name, 14);
        return 0;
    }
    if (v->type != ValueInt && v->type != ValueFloat) {
        RaiseScriptError(ctx, 60);
        return 0;
    }
    ScriptValue right;
    right.type = v->type;
    if (step) {
        SetInteger(&right, 1);
    } else if (!StoreNumber(ctx, &right, v->type == ValueInt)) {
        return 0;
    }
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
    memcpy(name, s.token.text, (size_t)s.token.length + 1);
    bool isString = s.token.kind == TokenStringName;
    unsigned char first = (unsigned char)name[0];
    bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    if (!letter && first != '_' && first != '~' && first != '#' && first != '@') {
        RaiseScriptError(ctx, 4);
        return 0;
    }
    if (first == '@') {
        RaiseScriptError(ctx, 85);
        return 0;
    }
    if (first == '#') {
        NextToken(ctx);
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
    ScriptVariable* found = FindVariableHashed(ctx, name, s.token.hash);
    if (!found && !s.scriptError) {
        const LabelSlot* label = FindLabel(ctx, name);
        if (label && label->kind == LabelSub) {
            RaiseScriptError(ctx, 73);
            return 0;
        }
    }
    if (s.scriptError) return 0;
    NextToken(ctx);
    if (s.token.kind != TokenDelimiter) {
        RaiseScriptError(ctx, 3);
        return 0;
    }
    char op = s.token.text[0];
    if (op == '(') {
        if (!AssignIndexed(ctx, name)) return 0;
        return ExpectLineEnd(ctx);
    }
    if (op != '=') {
        if (!strchr("+-*/\\%^", op)) {
            RaiseScriptError(ctx, 3);
            return 0;
        }
        if (!AssignCompound(ctx, name, op)) return 0;
        return ExpectLineEnd(ctx);
    }
    if (TryArrayCopy(ctx, name, isString)) return s.scriptError ? 0 : ExpectLineEnd(ctx);
    if (s.scriptError) return 0;
    ScriptVariable* var = found ? found : FindOrCreateVariable(ctx, name, isString ? ValueString : s.defaultType);
    if (!var) return 0;
    ScriptValue* v = VariableValue(var);
    if (isString) {
        if (v->type == ValueStringArray) {
            RaiseScriptError(ctx, 63);
            return 0;
        }
        int appended = v->type == ValueString ? TryAppendInPlace(ctx, v) : 0;
        if (appended) return appended > 0 ? ExpectLineEnd(ctx) : 0;
        ScriptValue value;
        int ok = EvaluateString(ctx, &value);
        if (ok) {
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
        RaiseScriptError(ctx, 63);
        return 0;
    }
    if (v->type == ValueString) {
        RaiseScriptError(ctx, 60);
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
            RaiseScriptError(ctx, 70);
            return kContinue;
        }
        if (Frame(ctx).ifDepth > 0) {
            RaiseScriptError(ctx, 40);
            return kContinue;
        }
        s.stopRun = RunCompleted + 1;
        return RunCompleted;
    }
    case KwExit:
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
    case KwFunctionO: RaiseScriptError(ctx, 37); return kContinue;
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
    if (entry && (entry->kind & KindFunction)) {
        CallBuiltinStatement(ctx, entry);
        return kContinue;
    }
    RaiseScriptError(ctx, 37);  // then, to, step and other words that start no statement
    return kContinue;
}

int ExecuteStatements(AppContext* ctx, int mode)
{
    ScriptBlock& s = ctx->script;
    for (;;) {
        if (s.stopRun) return s.stopRun - 1;
        if (s.scriptError || ctx->runtime.quitRequested) return RunStopped;
        if (s.stepLimit > 0 && ++s.steps > s.stepLimit) {
            RaiseScriptError(ctx, 44);
            return RunStopped;
        }
        NextToken(ctx);
        if (s.scriptError) return RunStopped;
        switch (s.token.kind) {
        case TokenEndOfText:
            if (mode == RunMain || mode == RunCode) return RunCompleted;
            if (Frame(ctx).loopCount > 0) {
                RaiseScriptError(ctx, 70);
                return RunStopped;
            }
            if (Frame(ctx).ifDepth > 0) {
                RaiseScriptError(ctx, 40);
                return RunStopped;
            }
            if (s.frameTop == 0) return RunCompleted;
            RaiseScriptError(ctx, 55);
            return RunStopped;
        case TokenNumericName:
        case TokenStringName:
            PushBackToken(ctx);
            if (!StatementAssignment(ctx)) return RunStopped;
            break;
        case TokenKeyword: {
            int r = DispatchKeyword(ctx, s.token.id, mode);
            if (s.scriptError) return RunStopped;
            if (r != kContinue) return r;
            break;
        }
        default: break;
        }
    }
}
