// Interpreter error codes, their texts and how a raised error is shown.
#include "script/script_errors.h"

#include <cstdio>
#include <cstring>

#include "base/app_context.h"
#include "base/format_text.h"
#include "base/text_utils.h"
#include "script/interpreter.h"

// The error code is the index, so the order must match ScriptErrorCode: code 33, kErrDatabase,
// finds "DBError". The two entries beyond the count are the empty texts at 0 and 103. A text
// inserted in the middle would shift the message of every code after it.
static const char* const kMessages[kScriptErrorCount + 2] = {
    "",
    "unbalanced parentheses",
    "no expression present",
    "unknown identifier",
    "not a number",
    "Label table full",
    "duplicate label",
    "undefined label",
    "THEN expected",
    "TO expected",
    "too many nested FOR loops",
    "NEXT without FOR",
    "too many nested GOSUBs",
    "RETURN without GOSUB",
    "Variable not found",
    "String Expected",
    "( Expected",
    ") Expected",
    "Variable Redeclaration",
    "',' Expected ",
    "Array/String bounds overflow",
    "Dim size error",
    "Unable to open database",
    "Form Object Not Found ",
    "Form Object Property Not Found ",
    "Workspace Out of range ",
    "Numeric variable redeclared as string",
    "Illegal Field Type",
    "syntax error",
    "String Variable Expected",
    "Database Field Not Found",
    "FileOpen Error",
    "FileWrite Error",
    "DBError",
    "RecordSet Not Closed.",
    "Database Not Open.",
    "tbc->Recset Not Open.",
    "Unsupported Function.",
    "WEND Expected.",
    "NEXT Expected.",
    "ENDIF Expected.",
    "Method not Found.",
    "Value Out Of Range.",
    "RecordSet Not Open.",
    "Infinite Loop Detected.",
    "'=' Expected ",
    "File Already Open in Workspace",
    "Global Variables Not Allowed",
    "IF Mismatch",
    "too many nested IFs",
    "Workspace Already Open",
    "Unable to Load LIB",
    "File Not Open",
    "LIB Not Open",
    "LIB Func Not Found",
    "ENDSUB/ENDFUNCTION expected",
    "Too Many Variables.",
    "Sub/Func Param Count Mismatch.",
    "Array Expected.",
    "Integer Array Expected.",
    "Numeric Variable Expected.",
    "String Array Expected.",
    "Array Already declared.",
    "( Expected for Array Variable.",
    "{ Expected.",
    "} Expected.",
    "Sub/Function Not Closed.",
    "Too Many Globals.",
    "Literal Too Long.",
    "Memory Not available for DIM.",
    "For/While Loop not closed.",
    "WHILE/WEND Mismatch",
    "Stack UnderFlow",
    "Syntax Error:Call Missing",
    "Functions Should be assigned",
    "Event Handlers should be SUB",
    "Too Many Files ",
    "Too Many Parsers ",
    "Too Many Libs ",
    "Property Readonly",
    "Invalid Handle",
    "2D Array Expected.",
    "Index Out of Range.",
    "Array Dims Do not Match.",
    "4D String Arrays Not Supported.",
    "Database Fields are Readonly.",
    "Integer Variable Expected.",
    "String to Numeric implicit cast not allowed.",
    "Unknown String Operator.",
    "Float Array Expected.",
    "End Expected Before sub/func.",
    "Divide By Zero.",
    "Stack Overflow.",
    "Stack UnderFlow.",
    "Unknown Stack Type.",
    "String Vars/Func should end with $.",
    "Too Many Open Frames ",
    "Lut Already open ",
    "Grid Already open ",
    "CalcBox Already open ",
    "Unsupported In This Version ",
    "EOF Reached",
    "Unexpected break",
    "",
};

const char* ScriptErrorMessage(int code)
{
    // Codes 0 to 103 index the table; the upper bound includes the empty last entry.
    if (code < 0 || code > kScriptErrorCount + 1) return "";
    return kMessages[code];
}

void ComposeScriptErrorText(AppContext* ctx, char* out, int capacity)
{
    ScriptBlock& s = ctx->script;
    // A custom message takes precedence over the table text; a null or empty one falls back to the
    // table.
    const char* message = (s.scriptErrorText && s.scriptErrorText[0]) ? s.scriptErrorText
                                                                       : ScriptErrorMessage(s.scriptError);
    // n is the offset at which the location is appended, and it is taken off the capacity for the
    // calls below.
    int n = CopyText(out, capacity, message);
    if (s.debugLocation[0]) {
        // The location text reads "xxFILE$$LINE..." : its first two characters are skipped.
        char file[kScriptMessageSize] = {};
        char line[kScriptMessageSize] = {};
        // A location of two characters or fewer has nothing after the prefix and gives an empty
        // file name.
        const char* from = strlen(s.debugLocation) > 2 ? s.debugLocation + 2 : "";
        const char* sep = strstr(from, "$$");
        if (sep) {
            // For "01main$$12$$x", from points at "main", fl is 4, and the line text is the "12"
            // between the two separators.
            int fl = (int)(sep - from);
            // Clipping to one less than the buffer keeps the last zero of the cleared array, which
            // terminates the copied text.
            if (fl >= kScriptMessageSize) fl = kScriptMessageSize - 1;
            memcpy(file, from, (size_t)fl);
            const char* l = sep + 2;
            const char* sep2 = strstr(l, "$$");
            // Without a second separator everything after the first one counts as the line.
            int ll = sep2 ? (int)(sep2 - l) : (int)strlen(l);
            if (ll >= kScriptMessageSize) ll = kScriptMessageSize - 1;
            memcpy(line, l, (size_t)ll);
            FormatText(out + n, (size_t)(capacity - n), "\nFile: %s\nLine: %s", file, line);
        } else {
            FormatText(out + n, (size_t)(capacity - n), "\nFile: %s", from);
        }
    }
}

// Shared last step of the three raise functions. The code and the custom message must be set
// before it runs, because ComposeScriptErrorText reads both from the script block.
static void ShowScriptError(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    // Recorded before the hook is called, so a hook that looks at errorLine finds the line of this
    // error.
    s.errorLine = CurrentScriptLine(ctx);
    char text[600];
    ComposeScriptErrorText(ctx, text, (int)sizeof text);
    s.errorShownCount++;
    if (s.hooks.showError)
        s.hooks.showError(ctx, text);
    else
        CopyText(s.shownError, (int)sizeof s.shownError, text);
}

void RaiseScriptError(AppContext* ctx, int code)
{
    ScriptBlock& s = ctx->script;
    // Leaving before anything is written keeps the first error's code, message and line, and the
    // later error is not shown.
    if (s.scriptError) return;
    // Must come before the writes below, which use scriptErrorText without testing it for null.
    EnsureScriptInitialised(ctx);
    s.scriptError = code;
    // An old custom message would otherwise be shown in place of the table text for this code.
    s.scriptErrorText[0] = 0;
    ShowScriptError(ctx);
}

void RaiseScriptErrorText(AppContext* ctx, const char* message, const char* subject, int code)
{
    ScriptBlock& s = ctx->script;
    if (s.scriptError) return;
    EnsureScriptInitialised(ctx);
    s.scriptError = code;
    // Text already in the buffer is kept and shown. A subject that is the buffer itself is
    // excluded because formatting would read and write the same memory. A null subject leaves the
    // part after the dash empty.
    if (s.scriptErrorText[0] == 0 && subject != s.scriptErrorText)
        FormatText(s.scriptErrorText, kScriptMessageSize, "%s - %s ", message, subject ? subject : "");
    ShowScriptError(ctx);
}

void RaiseScriptErrorMessage(AppContext* ctx, int code, const char* text)
{
    ScriptBlock& s = ctx->script;
    if (s.scriptError) return;
    EnsureScriptInitialised(ctx);
    s.scriptError = code;
    // Unlike RaiseScriptErrorText, this replaces whatever the buffer held.
    CopyText(s.scriptErrorText, kScriptMessageSize, text);
    ShowScriptError(ctx);
}

void ClearScriptError(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    // With the code back at 0 the raise functions accept an error again. The recorded line, the
    // shown text and the shown count are left as they are.
    s.scriptError = 0;
    if (s.scriptErrorText) s.scriptErrorText[0] = 0;
}

void ReportPendingScriptError(AppContext* ctx)
{
    ScriptBlock& s = ctx->script;
    if (!s.scriptError) return;
    // Prints the table text even where a custom message exists, and leaves the error pending.
    printf("Basic error %s\n", ScriptErrorMessage(s.scriptError));
    // 33 is kErrDatabase, whose table text is just "DBError"; the custom message supplies the
    // detail.
    if (s.scriptError == 33 && s.scriptErrorText) printf("%s", s.scriptErrorText);
}
