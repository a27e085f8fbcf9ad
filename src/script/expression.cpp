// Expression evaluation over the token stream by operator climbing: one table of operator levels,
// each token read once. The left operand is evaluated into the accumulator and each right operand
// into a temporary that starts with the accumulator's type; the accumulator's type on entry is the
// evaluation context.
#include "script/expression.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/app_context.h"
#include "base/format_text.h"
#include "script/builtins.h"
#include "script/executor.h"
#include "script/keyword_table.h"
#include "script/labels.h"
#include "script/resolved_code.h"
#include "script/script_hooks.h"
#include "script/script_errors.h"
#include "script/tokenizer.h"
#include "script/variables.h"

// Turns the script text at the read position into an integer, float or string. EvaluateInteger,
// EvaluateFloat and EvaluateString set up a value of the wanted type and call EvaluateExpression,
// which tries TryEvaluateResolved first and otherwise runs Climb, Unary, Primary and Atom over the
// tokens, then converts the result back to the wanted type. These steps share the current token,
// the read position, expressionDepth and scriptError in ctx->script; an error yields no usable
// value, so callers test scriptError before going on. Text lives in a buffer owned by its
// ScriptValue and released with FreeTemporary.
void IntegerText(char* out, int capacity, int32_t value) { FormatText(out, (size_t)capacity, "%d", value); }

// Rounds to a whole number, so 2.7 gives "3", whereas an integer context turns the same value into
// 2. The largest double needs 309 digits, which is why the callers below pass 400-byte buffers.
void FloatText(char* out, int capacity, double value) { FormatText(out, (size_t)capacity, "%.0f", value); }

// Overwrites the record without freeing anything, so v must not own a buffer on entry. A numeric
// temporary starts with no buffer and gets one later if a string operand lands in it. When the
// allocation fails the record is left as an empty integer, which FreeTemporary can still take.
int InitTemporary(AppContext* ctx, ScriptValue* v, int type)
{
    *v = ScriptValue();
    v->type = type;
    if (type == ValueString) {
        v->text = (char*)malloc(kAccumulatorBytes);
        if (!v->text) {
            RaiseScriptError(ctx, kErrNoMemoryForDim);
            v->type = ValueInt;
            return 0;
        }
        v->text[0] = 0;
        // The capacity stays below the real size, so a text that passes the length test in
        // GrowText also has room for its terminator.
        v->capacity = kAccumulatorBytes - 9;
    }
    return 1;
}

// Ignores the type on purpose: a value that held a string and then became a number, as after a
// comparison, still owns its buffer. Clearing the fields makes a second call harmless.
void FreeTemporary(ScriptValue* v)
{
    free(v->text);
    v->text = nullptr;
    v->capacity = 0;
}

// Makes room for length characters: the buffer becomes length + 1034 bytes.
static int GrowText(AppContext* ctx, ScriptValue* v, int64_t length)
{
    // The test is strict: a text of exactly capacity characters makes the buffer grow. A null
    // buffer goes on to the allocation whatever the capacity says.
    if (v->text && length < v->capacity) return 1;
    int64_t bytes = length + kAccumulatorBytes;
    // Lengths are summed in 64 bits, so two long texts cannot wrap around before they meet this
    // limit.
    if (bytes > kScriptMaxBlock) {
        RaiseScriptError(ctx, kErrNoMemoryForDim);
        return 0;
    }
    char* buffer = (char*)realloc(v->text, (size_t)bytes);
    // A failed realloc leaves the old block valid and still owned by v, so nothing is lost or
    // freed here.
    if (!buffer) {
        RaiseScriptError(ctx, kErrNoMemoryForDim);
        return 0;
    }
    // A fresh block holds garbage; the terminator lets AppendTemporaryText and strlen work on it
    // at once.
    if (!v->text) buffer[0] = 0;
    v->text = buffer;
    v->capacity = (int32_t)(length + kAccumulatorBytes - 10);
    return 1;
}

// Replaces the text and turns v into a string, whatever it held before. The text may overlap v's
// own buffer only if the length already fits, because growing can move the block and leave the
// source pointer dangling.
int SetTemporaryText(AppContext* ctx, ScriptValue* v, const char* text, int32_t length)
{
    if (!GrowText(ctx, v, length)) return 0;
    memmove(v->text, text, (size_t)length);
    v->text[length] = 0;
    v->type = ValueString;
    return 1;
}

// Needs a non-null buffer in v, since its length is measured first, and a source outside that
// buffer, which may move while growing. The type is left alone.
int AppendTemporaryText(AppContext* ctx, ScriptValue* v, const char* text)
{
    int64_t have = (int64_t)strlen(v->text);
    int64_t add = (int64_t)strlen(text);
    if (!GrowText(ctx, v, have + add)) return 0;
    // The extra byte copies the terminator of the added text.
    memcpy(v->text + have, text, (size_t)add + 1);
    return 1;
}

// Meant for numeric values: anything that is not an integer is read from the real field, so
// callers sort out strings first.
static double RealOf(const ScriptValue* v) { return v->type == ValueInt ? (double)v->integer : v->real; }

// Fills both number fields, while MakeReal sets just the real one and leaves a stale integer
// behind. Readers must therefore go by the type before using the integer field.
static void MakeInteger(ScriptValue* v, int32_t value)
{
    v->type = ValueInt;
    v->integer = value;
    v->real = value;
}

static void MakeReal(ScriptValue* v, double value)
{
    v->type = ValueFloat;
    v->real = value;
}

static bool IsDelim(const ScriptToken& t, char c) { return t.kind == TokenDelimiter && t.text[0] == c; }

// Operator levels, loosest first; 0 is no operator. Power is right-associative.
enum OperatorLevel : int {
    // The numeric order matters: Climb compares these values with its minimum level and passes
    // level + 1 to the right operand, so a new level must be placed by how tightly it binds.
    LevelNone = 0,
    LevelLogical = 1,        // and, or (any word starting with a or o)
    LevelComparison = 2,     // = < > <= >= <>
    LevelAdditive = 3,       // + - (a doubled sign ends the expression)
    LevelMultiplicative = 4, // * / \ %
    LevelPower = 5,          // ^
};

static void Logical(AppContext* ctx, ScriptValue* acc);
// Leaves the token after the operands read (see its definition).
static void Climb(AppContext* ctx, ScriptValue* acc, int minLevel);

// Atoms ---------------------------------------------------------------------------------------

// Puts a numeric value into the accumulator, as text in string context ("%.0f").
static void NumericOperand(AppContext* ctx, ScriptValue* acc, int type, int32_t i, double r)
{
    if (acc->type == ValueString) {
        char text[400];
        // Going through double is exact for a 32-bit integer, so one format serves both number
        // types.
        FloatText(text, (int)sizeof text, type == ValueInt ? (double)i : r);
        SetTemporaryText(ctx, acc, text, (int32_t)strlen(text));
        return;
    }
    if (type == ValueInt)
        MakeInteger(acc, i);
    else
        MakeReal(acc, r);
}

static void StringOperand(AppContext* ctx, ScriptValue* acc, const char* text, int32_t length)
{
    SetTemporaryText(ctx, acc, text, length);
}

// Checks the variable's kind against the presence of "(" before any index is read. A plain number
// takes no index and an array needs one, while a string allows both: bare for the whole text,
// indexed for one character.
int VariableOperandError(const ScriptValue* v, bool open)
{
    switch (v->type) {
    case ValueInt:
    case ValueFloat: return open ? kErrArrayExpected : 0;
    case ValueIntArray:
    case ValueFloatArray:
    case ValueStringArray: return open ? 0 : kErrOpenParenExpected;
    case ValueString: return 0;
    default: return kErrVariableNotFound;
    }
}

// Here n is the number of indices in idx, or negative when the name stood alone. On an error the
// accumulator keeps its earlier content.
void VariableOperandAt(AppContext* ctx, ScriptValue* acc, ScriptValue* v, const int32_t* idx, int n)
{
    switch (v->type) {
    case ValueInt:
    case ValueFloat:
        NumericOperand(ctx, acc, v->type, v->integer, v->real);
        return;
    case ValueIntArray:
    case ValueFloatArray: {
        int32_t k = ElementPosition(ctx, v, idx, n);
        if (k < 0) return;
        if (v->type == ValueIntArray)
            NumericOperand(ctx, acc, ValueInt, v->array->integers[k], (double)v->array->integers[k]);
        else
            NumericOperand(ctx, acc, ValueFloat, 0, v->array->reals[k]);
        return;
    }
    case ValueString: {
        if (n < 0) {
            StringOperand(ctx, acc, v->text ? v->text : "", v->text ? (int32_t)strlen(v->text) : 0);
            return;
        }
        if (n != 1) {
            RaiseScriptError(ctx, kErrArrayDimsMismatch);
            return;
        }
        // The bound is the capacity of the variable, not its current length. With "abc" in a
        // capacity of 10, index 2 gives "c", index 5 gives an empty text and index 10 raises the
        // error.
        if (idx[0] < 0 || idx[0] >= v->capacity || !v->text) {
            RaiseScriptError(ctx, kErrBoundsOverflow);
            return;
        }
        int32_t len = (int32_t)strlen(v->text);
        StringOperand(ctx, acc, idx[0] < len ? v->text + idx[0] : "", idx[0] < len ? 1 : 0);
        return;
    }
    case ValueStringArray: {
        int dims = DimensionCount(v);
        // One index more than the array has dimensions selects a character of the element: with
        // one dimension, indices (2, 0) mean the first character of element 2. The leading indices
        // find the element and the last one is checked against that element's own capacity.
        if (n == dims + 1) {
            int32_t k = ElementPosition(ctx, v, idx, dims);
            if (k < 0) return;
            int32_t j = idx[dims];
            if (j < 0 || j >= v->array->capacities[k]) {
                RaiseScriptError(ctx, kErrBoundsOverflow);
                return;
            }
            const char* e = v->array->strings[k];
            int32_t len = (int32_t)strlen(e);
            StringOperand(ctx, acc, j < len ? e + j : "", j < len ? 1 : 0);
            return;
        }
        int32_t k = ElementPosition(ctx, v, idx, n);
        if (k < 0) return;
        StringOperand(ctx, acc, v->array->strings[k], (int32_t)strlen(v->array->strings[k]));
        return;
    }
    default:
        RaiseScriptError(ctx, kErrVariableNotFound);
        return;
    }
}

// Reads a variable's value, element or character into the accumulator. The token after the name
// has not been read yet.
static void VariableOperand(AppContext* ctx, ScriptValue* acc, ScriptValue* v)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    bool open = IsDelim(s.token, '(');
    // The token belongs to whoever continues the expression, so a lookahead that is not "(" goes
    // back.
    if (!open) PushBackToken(ctx);
    int error = VariableOperandError(v, open);
    if (error) {
        RaiseScriptError(ctx, error);
        return;
    }
    int32_t idx[5];
    // A count of -1 tells VariableOperandAt that no index list was written, which it treats
    // differently from any real count.
    int n = -1;
    if (open) {
        n = ReadIndices(ctx, idx);
        if (n < 0) return;
    }
    VariableOperandAt(ctx, acc, v, idx, n);
}

// A name that is not a variable: a function call when followed by "(".
static void FunctionOperand(AppContext* ctx, ScriptValue* acc, const char* name)
{
    ScriptBlock& s = ctx->script;
    const LabelSlot* label = FindLabel(ctx, name);
    NextToken(ctx);
    if (!IsDelim(s.token, '(')) {
        PushBackToken(ctx);
        // A known function without "(" is reported as a missing parenthesis; any other name is
        // reported as an unknown variable.
        if (label && (label->kind & LabelFunctionBit))
            RaiseScriptError(ctx, kErrOpenParenExpected);
        else
            RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
        return;
    }
    if (!label || !(label->kind & LabelFunctionBit)) {
        RaiseScriptErrorText(ctx, "Variable Not Found", name, kErrVariableNotFound);
        return;
    }
    ScriptVariable* result = CallFunctionInExpression(ctx, label);
    if (!result) return;
    ScriptValue* r = &result->value;
    if (r->type == ValueString)
        StringOperand(ctx, acc, r->text, (int32_t)strlen(r->text));
    else if (acc->type == ValueString)
        NumericOperand(ctx, acc, ValueFloat, 0, RealOf(r));
    else
        MakeReal(acc, RealOf(r));
    // Must come after the copy, since r and its text belong to the result variable.
    ReleaseVariable(ctx, result);
}

// A name operand; text is the token's text, which the next read overwrites.
static void NameOperand(AppContext* ctx, ScriptValue* acc, const char* text, int32_t length, uint32_t hash, int isString)
{
    ScriptBlock& s = ctx->script;
    // The copies below take length + 1 bytes, so a name may have at most 1033 characters.
    char name[1034];
    if (text[0] == '#' || text[0] == '@') {
        memcpy(name, text, (size_t)length + 1);
        ScriptValue out;
        int ok = name[0] == '#' ? CallFormRead(ctx, name, &out, isString) : CallDatabaseField(ctx, name, &out, isString);
        if (ok) {
            if (out.type == ValueString)
                StringOperand(ctx, acc, out.text ? out.text : "", out.text ? (int32_t)strlen(out.text) : 0);
            else
                NumericOperand(ctx, acc, out.type, out.integer, out.real);
        }
        // Runs on failure too, so a buffer placed in out before the error is not leaked.
        FreeTemporary(&out);
        return;
    }
    ScriptVariable* var = FindVariableHashed(ctx, text, hash);
    if (s.scriptError) return;
    if (var && s.frameTop > 0 && var == s.frames[s.frameTop].result) {
        // Inside a function its own name followed by "(" is a recursive call, not an index on
        // the result variable.
        memcpy(name, text, (size_t)length + 1);
        text = name;
        NextToken(ctx);
        bool call = IsDelim(s.token, '(');
        // The lookahead goes back in both cases, because VariableOperand and FunctionOperand each
        // read the token after the name themselves.
        PushBackToken(ctx);
        if (call) var = nullptr;
    }
    if (var) {
        VariableOperand(ctx, acc, VariableValue(var));
        return;
    }
    // The recursive-call test may already have moved the name here, in which case text points at
    // this buffer and must not be copied onto itself.
    if (text != name) memcpy(name, text, (size_t)length + 1);
    FunctionOperand(ctx, acc, name);
}

static void BuiltinOperand(AppContext* ctx, ScriptValue* acc, const KeywordEntry* entry)
{
    if (!(entry->kind & KindFunction)) {
        RaiseScriptError(ctx, kErrUnknownIdentifier);
        return;
    }
    if (entry->kind & KindStringResult) {
        // An integer or float accumulator may have no buffer yet, and the string built-in needs
        // one to write into. The value then counts as a string even in a numeric context, which
        // lets a comparison such as text = text work there.
        if (!acc->text && !GrowText(ctx, acc, kAccumulatorBytes - 10)) return;
        acc->type = ValueString;
        acc->text[0] = 0;
        CallStringBuiltin(ctx, entry, acc, 1);
        return;
    }
    if (entry->kind & KindFloatResult) {
        double r = CallFloatBuiltin(ctx, entry, 1);
        if (ctx->script.scriptError) return;
        NumericOperand(ctx, acc, ValueFloat, 0, r);
        return;
    }
    int32_t i = CallIntBuiltin(ctx, entry, 1);
    if (ctx->script.scriptError) return;
    if (acc->type == ValueString) {
        // "%.0d": no digits at all for 0.
        char text[40] = "";
        if (i != 0) FormatText(text, "%.0d", i);
        SetTemporaryText(ctx, acc, text, (int32_t)strlen(text));
        return;
    }
    MakeInteger(acc, i);
}

// The current token is the first token of the atom.
static void Atom(AppContext* ctx, ScriptValue* acc)
{
    ScriptBlock& s = ctx->script;
    ScriptToken& t = s.token;
    switch (t.kind) {
    case TokenEndOfText:
        RaiseScriptError(ctx, kErrNoExpression);
        return;
    case TokenNumber:
        // In string context a literal keeps its spelling, so 1.50 stays "1.50". An integer context
        // keeps whole literals as integers; a decimal point, or a float context, makes them
        // floats, so 5/2 is 2 in the first case and 2.5 in the second.
        if (acc->type == ValueString)
            StringOperand(ctx, acc, t.text, (int32_t)strlen(t.text));
        else if (acc->type == ValueInt && !t.hasPoint)
            MakeInteger(acc, t.integer);
        else
            MakeReal(acc, atof(t.text));
        return;
    case TokenString:
        StringOperand(ctx, acc, t.text, (int32_t)strlen(t.text));
        return;
    case TokenNumericName:
    case TokenStringName: {
        NameOperand(ctx, acc, t.text, t.length, t.hash, t.kind == TokenStringName);
        return;
    }
    case TokenKeyword:
        BuiltinOperand(ctx, acc, t.entry);
        return;
    default:
        RaiseScriptError(ctx, kErrUnknownIdentifier);
        return;
    }
}

// One counter limits the nesting of the whole recursion, which would otherwise exhaust the native
// stack. Each success must be matched by one decrement in the caller; a refused call adds nothing.
static bool EnterLevel(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    if (s.expressionDepth >= kExpressionDepthMax) {
        RaiseScriptError(ctx, kErrStackOverflow);
        return false;
    }
    s.expressionDepth++;
    return true;
}

// Primary: "(" expression ")" or an atom; the current token is its first token.
static void Primary(AppContext* ctx, ScriptValue* acc)
{
    ScriptBlock& s = ctx->script;
    if (!IsDelim(s.token, '(')) {
        Atom(ctx, acc);
        return;
    }
    if (!EnterLevel(ctx)) return;
    if (acc->type == ValueString) {
        // A parenthesised part of a string expression is numeric; its value becomes text.
        ScriptValue inner;
        // The inner value starts as an integer, so "+" adds inside the parentheses: "a" + (1+2)
        // gives "a3", while "a" + 1 + 2 gives "a12". A string found inside still turns the inner
        // value into a string, which is then copied as it is.
        InitTemporary(ctx, &inner, ValueInt);
        Climb(ctx, &inner, LevelLogical);
        if (!s.scriptError && !IsDelim(s.token, ')')) RaiseScriptError(ctx, kErrUnbalancedParentheses);
        if (!s.scriptError) {
            char text[400];
            if (inner.type == ValueString) {
                SetTemporaryText(ctx, acc, inner.text, (int32_t)strlen(inner.text));
            } else if (acc->capacity > 11) {
                if (inner.type == ValueInt)
                    IntegerText(text, (int)sizeof text, inner.integer);
                else
                    FormatText(text, "%10.2f", inner.real);
                SetTemporaryText(ctx, acc, text, (int32_t)strlen(text));
            }
        }
        FreeTemporary(&inner);
    } else {
        Climb(ctx, acc, LevelLogical);
        if (!s.scriptError && !IsDelim(s.token, ')')) RaiseScriptError(ctx, kErrUnbalancedParentheses);
    }
    s.expressionDepth--;
}

// Unary: one leading sign.
static void Unary(AppContext* ctx, ScriptValue* acc)
{
    ScriptBlock& s = ctx->script;
    NextToken(ctx);
    if (s.token.kind == TokenDelimiter && (s.token.text[0] == '-' || s.token.text[0] == '+')) {
        char sign = s.token.text[0];
        if (acc->type == ValueString) {
            RaiseScriptError(ctx, kErrUnknownStringOperator);
            return;
        }
        // The read position is just behind the sign, so this catches a doubled sign such as --5
        // written without a space.
        if (*s.position == sign) {
            RaiseScriptError(ctx, kErrUnknownIdentifier);
            return;
        }
        if (!EnterLevel(ctx)) return;
        NextToken(ctx);
        // Calls Primary and not Unary, so a second sign fails as an unknown identifier. The sign
        // is applied before Climb looks for an operator and so binds tighter than a power: -2^2 is
        // 4.
        Primary(ctx, acc);
        s.expressionDepth--;
        if (sign == '-' && !s.scriptError) {
            if (acc->type == ValueInt)
                MakeInteger(acc, (int32_t)(0u - (uint32_t)acc->integer));
            else if (acc->type == ValueFloat)
                acc->real = -acc->real;
        }
        return;
    }
    Primary(ctx, acc);
}

// Brings two numeric operands to the same type (integer meeting float becomes float).
static void BalanceNumbers(ScriptNumber* a, ScriptNumber* b)
{
    if (a->type == ValueInt && b->type == ValueFloat) {
        a->type = ValueFloat;
        a->real = (double)a->integer;
    }
    if (b->type == ValueInt && a->type == ValueFloat) {
        b->type = ValueFloat;
        b->real = (double)b->integer;
    }
}

// Squares the base and multiplies in the set bits of the exponent, wrapping modulo 2^32. For 3^5
// the result goes from 3 to 243, using the bases 3 and 81. A negative exponent returns the base
// unchanged.
static int32_t IntegerPower(int32_t a, int32_t b)
{
    if (b == 0) return 1;
    if (b == 1 || b < 0) return a;
    uint32_t result = 1, base = (uint32_t)a;
    uint32_t e = (uint32_t)b;
    while (e) {
        if (e & 1) result *= base;
        base *= base;
        e >>= 1;
    }
    return (int32_t)result;
}

// Bit-for-bit the same value (the sign of a zero or an infinity counts).
static bool SameReal(double x, double y)
{
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return x == y && std::signbit(x) == std::signbit(y);
}

// a ^ b on floats: each step multiplies by a and truncates toward zero, b - 1 steps rounded up.
// The value settles within a few thousand steps (a fixed point such as 1.1 ^ n staying 1, or 0
// or infinity, or a swing between two values under a negative base), and from there the result
// of the remaining steps is known without taking them, so a huge exponent costs no more.
static double RealPower(double a, double b)
{
    if (b == 0) return 1.0;
    if (b <= 1 || std::isnan(b)) return a;
    double acc = a;
    double before = 0;
    bool haveBefore = false;
    double counter = 0;
    // 2.5^3 takes two steps, 6.25 cut to 6 and then 15, not 15.625. A fractional exponent adds a
    // step: 2^2.5 also takes two and gives 8.
    while (counter < b - 1) {
        double next = std::trunc(acc * a);
        counter += 1;
        if (SameReal(next, acc)) return next;
        // The value equals the one two steps back, so the rest alternates between next and acc and
        // the parity of the remaining steps decides. For a = -1 and b = 4 this is reached after
        // two steps with one left, so acc, which is 1, is returned.
        if (haveBefore && SameReal(next, before)) {
            double remaining = std::ceil(b - 1 - counter);
            return std::fmod(remaining, 2) != 0 ? acc : next;
        }
        before = acc;
        haveBefore = true;
        acc = next;
    }
    return acc;
}

// Works on plain numbers without text. Two integers stay integers, and sums, differences and
// products wrap at 32 bits; one float operand makes the operation a float one. Returns 0 after a
// division by zero.
int ArithmeticOnNumbers(AppContext* ctx, char op, ScriptNumber* acc, ScriptNumber right)
{
    BalanceNumbers(acc, &right);
    if (acc->type == ValueInt) {
        int32_t a = acc->integer, b = right.integer;
        uint32_t ua = (uint32_t)a, ub = (uint32_t)b;
        switch (op) {
        case '+': SetNumberInteger(acc, (int32_t)(ua + ub)); return 1;
        case '-': SetNumberInteger(acc, (int32_t)(ua - ub)); return 1;
        case '*': SetNumberInteger(acc, (int32_t)(ua * ub)); return 1;
        case '^': SetNumberInteger(acc, IntegerPower(a, b)); return 1;
        default: break;
        }
        if (b == 0) {
            RaiseScriptError(ctx, kErrDivideByZero);
            return 0;
        }
        // The quotient of this one pair does not fit in 32 bits and the native division would trap
        // or be undefined, so the wrapped result is given directly.
        if (a == INT32_MIN && b == -1)
            SetNumberInteger(acc, op == '%' ? 0 : INT32_MIN);
        else
            SetNumberInteger(acc, op == '%' ? a - (a / b) * b : a / b);
        return 1;
    }
    double a = acc->real, b = right.real;
    switch (op) {
    case '+': acc->real = a + b; return 1;
    case '-': acc->real = a - b; return 1;
    case '*': acc->real = a * b; return 1;
    case '^': acc->real = RealPower(a, b); return 1;
    default: break;
    }
    if (b == 0) {
        RaiseScriptError(ctx, kErrDivideByZero);
        return 0;
    }
    if (op == '/')
        acc->real = a / b;
    else if (op == '\\')
        acc->real = std::trunc(a / b);
    else
        acc->real = std::trunc(a - std::trunc(a / b) * b);
    return 1;
}

// Takes the one-letter codes that Climb builds: l for <=, g for >=, and any other code for <>. The
// result keeps the balanced type, so comparing floats yields 1.0 or 0.0 and later arithmetic stays
// in floats.
void CompareNumbers(int op, ScriptNumber* acc, ScriptNumber right)
{
    BalanceNumbers(acc, &right);
    if (acc->type == ValueInt) {
        int32_t a = acc->integer, b = right.integer;
        bool r = op == '<' ? a < b : op == '>' ? a > b : op == '=' ? a == b : op == 'l' ? a <= b
                                                                          : op == 'g' ? a >= b
                                                                                      : a != b;
        SetNumberInteger(acc, r ? 1 : 0);
    } else {
        double a = acc->real, b = right.real;
        bool r = op == '<' ? a < b : op == '>' ? a > b : op == '=' ? a == b : op == 'l' ? a <= b
                                                                          : op == 'g' ? a >= b
                                                                                      : !(a == b);
        acc->type = ValueFloat;
        acc->real = r ? 1.0 : 0.0;
    }
}

// Both sides are already evaluated when this runs, so Climb does not short-circuit: with x = 0, "x
// <> 0 and 10/x > 1" still raises the division error.
void CombineLogical(bool isAnd, ScriptNumber* acc, ScriptNumber right)
{
    BalanceNumbers(acc, &right);
    if (acc->type == ValueInt) {
        bool r = isAnd ? (acc->integer != 0 && right.integer != 0) : (acc->integer != 0 || right.integer != 0);
        SetNumberInteger(acc, r ? 1 : 0);
    } else {
        bool r = isAnd ? (acc->real != 0 && right.real != 0) : (acc->real != 0 || right.real != 0);
        acc->type = ValueFloat;
        acc->real = r ? 1.0 : 0.0;
    }
}

// The numeric fields of a value record; a string counts as integer 0.
static ScriptNumber NumberOf(const ScriptValue* v)
{
    if (v->type == ValueString) return {ValueInt, 0, 0.0};
    return {v->type, v->integer, v->real};
}

static void StoreNumberInto(ScriptValue* v, const ScriptNumber& n)
{
    v->type = n.type;
    v->integer = n.integer;
    v->real = n.real;
}

int ApplyArithmetic(AppContext* ctx, char op, ScriptValue* acc, ScriptValue* right)
{
    ScriptNumber a = NumberOf(acc);
    int ok = ArithmeticOnNumbers(ctx, op, &a, NumberOf(right));
    // Replaces the type and number fields but leaves the text buffer in place, so the value still
    // has to be released.
    StoreNumberInto(acc, a);
    return ok;
}

static bool IsLogicalWord(const ScriptToken& t, bool* isAnd)
{
    // Checking the kind first keeps a quoted text that begins with a or o from being taken for an
    // operator.
    if (t.kind != TokenNumericName && t.kind != TokenStringName && t.kind != TokenKeyword) return false;
    char c = t.text[0];
    if (c == 'a' || c == 'A') {
        *isAnd = true;
        return true;
    }
    if (c == 'o' || c == 'O') {
        *isAnd = false;
        return true;
    }
    return false;
}



// The level of the current token as a binary operator, and its operator character.
static int OperatorLevelOf(const ScriptBlock& s, char* op)
{
    const ScriptToken& t = s.token;
    char c = t.text[0];
    *op = c;
    if (t.kind == TokenDelimiter) {
        switch (c) {
        case '^': return LevelPower;
        case '*':
        case '/':
        case '\\':
        case '%': return LevelMultiplicative;
        case '+':
        // Compares with the character directly behind the token. 5 - -3 is a subtraction and gives
        // 8, while in 5--3 the expression ends after 5 and the sign is left to the caller.
        case '-': return *s.position == c ? LevelNone : LevelAdditive;
        case '<':
        case '>':
        case '=': return LevelComparison;
        default: return LevelNone;
        }
    }
    bool isAnd = false;
    if (IsLogicalWord(t, &isAnd)) {
        *op = isAnd ? 'a' : 'o';
        return LevelLogical;
    }
    return LevelNone;
}

// A number's text in a string context: "%d" for an integer, "%.0f" for a float.
static void NumberText(char* out, int capacity, const ScriptValue* v)
{
    if (v->type == ValueInt)
        IntegerText(out, capacity, v->integer);
    else
        FloatText(out, capacity, v->real);
}

// A value ending a string context: a number becomes its text.
static int NumberAsText(AppContext* ctx, ScriptValue* v)
{
    if (v->type == ValueString) return 1;
    char text[400];
    NumberText(text, (int)sizeof text, v);
    return SetTemporaryText(ctx, v, text, (int32_t)strlen(text));
}

// Appends a string concatenation's right operand, numbers as text.
static void AppendOperand(AppContext* ctx, ScriptValue* acc, const ScriptValue* right)
{
    if (right->type == ValueString) {
        AppendTemporaryText(ctx, acc, right->text);
        return;
    }
    char text[400];
    NumberText(text, (int)sizeof text, right);
    AppendTemporaryText(ctx, acc, text);
}

// With a string on the left the texts are compared by strcmp and the result is an integer, even in
// a string context. With a number on the left, a string on the right counts as 0, so 5 > "abc" is
// 1.
static void CompareOperands(int op, ScriptValue* acc, ScriptValue* right)
{
    if (acc->type == ValueString) {
        int cmp = right->type == ValueString ? strcmp(acc->text, right->text) : 1;
        bool r = op == '<' ? cmp < 0 : op == '>' ? cmp > 0 : op == '=' ? cmp == 0 : op == 'l' ? cmp <= 0
                                                                                  : op == 'g' ? cmp >= 0
                                                                                              : cmp != 0;
        MakeInteger(acc, r ? 1 : 0);
        return;
    }
    ScriptNumber a = NumberOf(acc);
    CompareNumbers(op, &a, NumberOf(right));
    StoreNumberInto(acc, a);
}

// Operator climbing: an operand, then every operator of at least minLevel with its right operand
// (the operators above its own level bind inside that operand). Each token is read once: on
// return the token after the operands is the current token, read and not pushed back. Each right
// operand is a temporary that starts with the accumulator's type.
static void Climb(AppContext* ctx, ScriptValue* acc, int minLevel)
{
    ScriptBlock& s = ctx->script;
    Unary(ctx, acc);
    if (s.scriptError) return;
    NextToken(ctx);
    while (!s.scriptError) {
        char op = 0;
        int level = OperatorLevelOf(s, &op);
        // Leaves the operator as the current token for an outer Climb to use. In 10-4-3 the
        // operand 4 stops at the second minus, the outer loop computes 6 and then subtracts 3.
        if (level == LevelNone || level < minLevel) return;
        if (acc->type == ValueString) {
            if (level == LevelPower || level == LevelMultiplicative || (level == LevelAdditive && op == '-')) {
                RaiseScriptError(ctx, kErrUnknownStringOperator);
                return;
            }
            // A string before a logical word counts as false. The conversion happens before the
            // right operand is set up, so that side is evaluated as an integer.
            if (level == LevelLogical) MakeInteger(acc, 0);
        }
        if (level == LevelComparison) {
            // Two-character operators only when the second character follows immediately.
            if (op == '<' && *s.position == '=') {
                op = 'l';
                // The token holds just the first character, so the second is skipped by hand;
                // otherwise the right operand would begin with it and fail.
                s.position++;
            } else if (op == '<' && *s.position == '>') {
                op = 'n';
                s.position++;
            } else if (op == '>' && *s.position == '=') {
                op = 'g';
                s.position++;
            }
        }
        // Powers are the one level that calls itself with the same minimum, so a long chain of ^
        // could nest without limit. The other levels raise the minimum with each nested call.
        if (level == LevelPower && !EnterLevel(ctx)) return;
        ScriptValue right;
        if (!InitTemporary(ctx, &right, acc->type)) return;
        // Power nests to the right; the other levels take the next level up as their operand.
        Climb(ctx, &right, level == LevelPower ? LevelPower : level + 1);
        if (level == LevelPower) s.expressionDepth--;
        if (!s.scriptError) {
            switch (level) {
            case LevelLogical: {
                ScriptNumber a = NumberOf(acc);
                CombineLogical(op == 'a', &a, NumberOf(&right));
                StoreNumberInto(acc, a);
                break;
            }
            case LevelComparison: CompareOperands(op, acc, &right); break;
            case LevelAdditive:
                if (acc->type == ValueString)
                    AppendOperand(ctx, acc, &right);
                else
                    ApplyArithmetic(ctx, op, acc, &right);
                break;
            default: ApplyArithmetic(ctx, op, acc, &right); break;
            }
        }
        // Reached after an error in the operand as well, since the operand may own a buffer by
        // then.
        FreeTemporary(&right);
    }
}

// A whole expression (or its operands from minLevel up), leaving the token after it unread.
static void ClimbAndPushBack(AppContext* ctx, ScriptValue* acc, int minLevel)
{
    Climb(ctx, acc, minLevel);
    // After an error the token is not restored, as evaluation stops there.
    if (!ctx->script.scriptError) PushBackToken(ctx);
}

static void Logical(AppContext* ctx, ScriptValue* acc) { ClimbAndPushBack(ctx, acc, LevelLogical); }

// Reads a single operand of a concatenation: with "a" + "b" it delivers "a" and leaves the plus
// unread. The buffer in out stays allocated even on most failures, so pass it to FreeTemporary in
// either case.
int EvaluateStringOperand(AppContext* ctx, ScriptValue* out)
{
    ScriptBlock& s = ctx->script;
    if (!InitTemporary(ctx, out, ValueString)) return 0;
    if (!EnterLevel(ctx)) return 0;
    ClimbAndPushBack(ctx, out, LevelMultiplicative);
    s.expressionDepth--;
    if (s.scriptError) return 0;
    return NumberAsText(ctx, out);
}

int EvaluateExpression(AppContext* ctx, ScriptValue* acc)
{
    ScriptBlock& s = ctx->script;
    if (s.scriptError) return 0;
    // Saved now because evaluation changes the accumulator's type, while the final conversion
    // needs the type that was asked for.
    int context = acc->type;
    int resolvedOk = 0;
    if (context == ValueString && !acc->text && !InitTemporary(ctx, acc, ValueString)) return 0;
    // A non-zero return means the expression has been dealt with, successfully or not, and
    // resolvedOk carries the outcome; the token path must not run after it.
    if ((context == ValueInt || context == ValueFloat || context == ValueString) && TryEvaluateResolved(ctx, acc, &resolvedOk))
        return resolvedOk;
    // Expressions nest through indices, arguments and calls as well as parentheses.
    if (!EnterLevel(ctx)) return 0;
    Logical(ctx, acc);
    s.expressionDepth--;
    if (s.scriptError) return 0;
    // The context also steers the steps on the way here: 7/2*2 gives 6 when evaluated as an
    // integer but 7 as a float. A string result is refused in both numeric contexts.
    switch (context) {
    case ValueInt:
        if (acc->type == ValueString) {
            RaiseScriptError(ctx, kErrNumericVariableExpected);
            return 0;
        }
        if (acc->type == ValueFloat) MakeInteger(acc, TruncateToInt(acc->real));
        return 1;
    case ValueFloat:
        if (acc->type == ValueString) {
            RaiseScriptError(ctx, kErrNumericVariableExpected);
            return 0;
        }
        if (acc->type == ValueInt) MakeReal(acc, (double)acc->integer);
        return 1;
    default: return NumberAsText(ctx, acc);
    }
}

// Writes out only on success, so a caller's default survives an error. The temporary is released
// even though it starts as a number, because a string comparison inside the expression may have
// given it a buffer.
int EvaluateInteger(AppContext* ctx, int32_t* out)
{
    ScriptValue acc;
    InitTemporary(ctx, &acc, ValueInt);
    int ok = EvaluateExpression(ctx, &acc);
    if (ok) *out = acc.integer;
    FreeTemporary(&acc);
    return ok;
}

int EvaluateFloat(AppContext* ctx, double* out)
{
    ScriptValue acc;
    InitTemporary(ctx, &acc, ValueFloat);
    int ok = EvaluateExpression(ctx, &acc);
    if (ok) *out = acc.real;
    FreeTemporary(&acc);
    return ok;
}

// The result's buffer passes to the caller, who releases it with FreeTemporary. Any buffer already
// held by out must be released before the call, since the setup overwrites the pointer.
int EvaluateString(AppContext* ctx, ScriptValue* out)
{
    if (!InitTemporary(ctx, out, ValueString)) return 0;
    return EvaluateExpression(ctx, out);
}
