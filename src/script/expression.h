// The expression evaluator: contexts (integer, float, string), the operator levels from `and`/`or`
// down to atoms, integer/float/string arithmetic and the number-to-text conversions.
#pragma once
#include <cstdint>

#include "script/script_block.h"

struct AppContext;

constexpr int kAccumulatorBytes = 1034;   // string accumulator buffer
constexpr int kExpressionDepthMax = 200;  // nesting of parentheses, signs and powers

// Prepares a temporary of the given context type (ValueInt, ValueFloat, ValueString); a string
// temporary gets a 1034-byte buffer for 1024 characters. Returns 0 when memory is exhausted.
int InitTemporary(AppContext* ctx, ScriptValue* v, int type);
// Frees a temporary's buffer.
void FreeTemporary(ScriptValue* v);
// Replaces the text of a string temporary (growing it as needed; type becomes string).
int SetTemporaryText(AppContext* ctx, ScriptValue* v, const char* text, int32_t length);

// Appends text to a string temporary (growing it as needed).
int AppendTemporaryText(AppContext* ctx, ScriptValue* v, const char* text);

// A variable read as an operand: the error raised before its indices are read (open: an index
// list follows the name), 0 when there is none; then the value, element or character into acc
// (n < 0: no index list).
int VariableOperandError(const ScriptValue* v, bool open);
void VariableOperandAt(AppContext* ctx, ScriptValue* acc, ScriptValue* v, const int32_t* idx, int n);

// Evaluates one expression into acc, whose type on entry is the context; leaves the first token
// after the expression unread. Applies the context's final conversion. Returns 1, or 0 on error.
int EvaluateExpression(AppContext* ctx, ScriptValue* acc);
int EvaluateInteger(AppContext* ctx, int32_t* out);
int EvaluateFloat(AppContext* ctx, double* out);
// Evaluates in string context into a temporary the caller frees.
int EvaluateString(AppContext* ctx, ScriptValue* out);

// acc = acc op right for numeric operands (+ - * / \\ % ^); a string right operand counts as 0.
// Returns 0 after error 91.
int ApplyArithmetic(AppContext* ctx, char op, ScriptValue* acc, ScriptValue* right);

// Evaluates one operand of a string concatenation (a multiplicative-level term in string
// context) into a temporary the caller frees; numbers become text.
int EvaluateStringOperand(AppContext* ctx, ScriptValue* out);

// Number-to-text conversions of the language.
void IntegerText(char* out, int capacity, int32_t value);        // "%d"
void FloatText(char* out, int capacity, double value);           // "%.0f"

// The numeric part of a value during evaluation: type ValueInt or ValueFloat; an integer also
// holds its value in real.
struct ScriptNumber {
    int32_t type;
    int32_t integer;
    double real;
};
inline void SetNumberInteger(ScriptNumber* n, int32_t value)
{
    n->type = ValueInt;
    n->integer = value;
    n->real = value;
}
inline void SetNumberReal(ScriptNumber* n, double value)
{
    n->type = ValueFloat;
    n->real = value;
}
// acc = acc op right (+ - * / \\ % ^) with the integer and float rules; 0 after error 91.
int ArithmeticOnNumbers(AppContext* ctx, char op, ScriptNumber* acc, ScriptNumber right);
// Comparison ('<', '>', '=', 'l' <=, 'g' >=, 'n' <>): integer 1/0 for integers, 1.0/0.0 for floats.
void CompareNumbers(int op, ScriptNumber* acc, ScriptNumber right);
// and / or: integer 1/0 for integers, 1.0/0.0 for floats.
void CombineLogical(bool isAnd, ScriptNumber* acc, ScriptNumber right);
