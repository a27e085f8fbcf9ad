// Interpreter error codes: each name stands for its number and its message, the texts exactly as
// shown, codes outside the table show nothing; a pending error is reported at shutdown.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "script/interpreter.h"
#include "script/script_errors.h"
#include "support/test_context.h"

namespace {

// Pins each interpreter error code to its number and its message, then checks what is printed for
// an error that is still pending. The first test walks one table in which constant, number and
// text are written out independently, so a change to one of them alone fails. The second builds a
// fresh script context for each row, plants the error state by hand, captures standard output
// around the report and shuts the context down afterwards. The two tests share no state; the
// tables are read-only.
struct ErrorCase {
    ScriptErrorCode code;
    // A literal on purpose: if a constant is inserted in the middle of the enumeration and shifts
    // the later ones, their rows stop matching.
    int number;
    const char* message;
};

// Two codes share the words "Stack UnderFlow" (72 for the call frames, 93 for the evaluator), one
// with a full stop; some messages end with a blank.
const ErrorCase kErrorCases[] = {
    {kErrUnbalancedParentheses, 1, "unbalanced parentheses"},
    {kErrNoExpression, 2, "no expression present"},
    {kErrUnknownIdentifier, 3, "unknown identifier"},
    {kErrNotANumber, 4, "not a number"},
    {kErrLabelTableFull, 5, "Label table full"},
    {kErrDuplicateLabel, 6, "duplicate label"},
    {kErrUndefinedLabel, 7, "undefined label"},
    {kErrThenExpected, 8, "THEN expected"},
    {kErrToExpected, 9, "TO expected"},
    {kErrTooManyForLoops, 10, "too many nested FOR loops"},
    {kErrNextWithoutFor, 11, "NEXT without FOR"},
    {kErrTooManyNestedCalls, 12, "too many nested GOSUBs"},
    {kErrReturnWithoutCall, 13, "RETURN without GOSUB"},
    {kErrVariableNotFound, 14, "Variable not found"},
    {kErrStringExpected, 15, "String Expected"},
    {kErrOpenParenExpected, 16, "( Expected"},
    {kErrCloseParenExpected, 17, ") Expected"},
    {kErrVariableRedeclared, 18, "Variable Redeclaration"},
    {kErrCommaExpected, 19, "',' Expected "},
    {kErrBoundsOverflow, 20, "Array/String bounds overflow"},
    {kErrDimSize, 21, "Dim size error"},
    {kErrCannotOpenDatabase, 22, "Unable to open database"},
    {kErrFormObjectNotFound, 23, "Form Object Not Found "},
    {kErrFormPropertyNotFound, 24, "Form Object Property Not Found "},
    {kErrWorkspaceRange, 25, "Workspace Out of range "},
    {kErrNumericRedeclaredAsString, 26, "Numeric variable redeclared as string"},
    {kErrIllegalFieldType, 27, "Illegal Field Type"},
    {kErrSyntax, 28, "syntax error"},
    {kErrStringVariableExpected, 29, "String Variable Expected"},
    {kErrDatabaseFieldNotFound, 30, "Database Field Not Found"},
    {kErrFileOpen, 31, "FileOpen Error"},
    {kErrFileWrite, 32, "FileWrite Error"},
    {kErrDatabase, 33, "DBError"},
    {kErrRecordSetNotClosed, 34, "RecordSet Not Closed."},
    {kErrDatabaseNotOpen, 35, "Database Not Open."},
    {kErrTableRecordSetNotOpen, 36, "tbc->Recset Not Open."},
    {kErrUnsupportedFunction, 37, "Unsupported Function."},
    {kErrWendExpected, 38, "WEND Expected."},
    {kErrNextExpected, 39, "NEXT Expected."},
    {kErrEndIfExpected, 40, "ENDIF Expected."},
    {kErrMethodNotFound, 41, "Method not Found."},
    {kErrValueOutOfRange, 42, "Value Out Of Range."},
    {kErrRecordSetNotOpen, 43, "RecordSet Not Open."},
    {kErrInfiniteLoop, 44, "Infinite Loop Detected."},
    {kErrEqualsExpected, 45, "'=' Expected "},
    {kErrFileAlreadyOpen, 46, "File Already Open in Workspace"},
    {kErrGlobalsNotAllowed, 47, "Global Variables Not Allowed"},
    {kErrIfMismatch, 48, "IF Mismatch"},
    {kErrTooManyNestedIfs, 49, "too many nested IFs"},
    {kErrWorkspaceAlreadyOpen, 50, "Workspace Already Open"},
    {kErrLibraryLoad, 51, "Unable to Load LIB"},
    {kErrFileNotOpen, 52, "File Not Open"},
    {kErrLibraryNotOpen, 53, "LIB Not Open"},
    {kErrLibraryFunctionNotFound, 54, "LIB Func Not Found"},
    {kErrEndSubExpected, 55, "ENDSUB/ENDFUNCTION expected"},
    {kErrTooManyVariables, 56, "Too Many Variables."},
    {kErrParamCountMismatch, 57, "Sub/Func Param Count Mismatch."},
    {kErrArrayExpected, 58, "Array Expected."},
    {kErrIntegerArrayExpected, 59, "Integer Array Expected."},
    {kErrNumericVariableExpected, 60, "Numeric Variable Expected."},
    {kErrStringArrayExpected, 61, "String Array Expected."},
    {kErrArrayAlreadyDeclared, 62, "Array Already declared."},
    {kErrArrayIndexExpected, 63, "( Expected for Array Variable."},
    {kErrOpenBraceExpected, 64, "{ Expected."},
    {kErrCloseBraceExpected, 65, "} Expected."},
    {kErrSubNotClosed, 66, "Sub/Function Not Closed."},
    {kErrTooManyGlobals, 67, "Too Many Globals."},
    {kErrLiteralTooLong, 68, "Literal Too Long."},
    {kErrNoMemoryForDim, 69, "Memory Not available for DIM."},
    {kErrLoopNotClosed, 70, "For/While Loop not closed."},
    {kErrWhileWendMismatch, 71, "WHILE/WEND Mismatch"},
    {kErrFrameUnderflow, 72, "Stack UnderFlow"},
    {kErrCallMissing, 73, "Syntax Error:Call Missing"},
    {kErrFunctionNotAssigned, 74, "Functions Should be assigned"},
    {kErrHandlerNotSub, 75, "Event Handlers should be SUB"},
    {kErrTooManyFiles, 76, "Too Many Files "},
    {kErrTooManyParsers, 77, "Too Many Parsers "},
    {kErrTooManyLibraries, 78, "Too Many Libs "},
    {kErrPropertyReadOnly, 79, "Property Readonly"},
    {kErrInvalidHandle, 80, "Invalid Handle"},
    {kErrTwoDimArrayExpected, 81, "2D Array Expected."},
    {kErrIndexOutOfRange, 82, "Index Out of Range."},
    {kErrArrayDimsMismatch, 83, "Array Dims Do not Match."},
    {kErrFourDimStringArray, 84, "4D String Arrays Not Supported."},
    {kErrDatabaseFieldReadOnly, 85, "Database Fields are Readonly."},
    {kErrIntegerVariableExpected, 86, "Integer Variable Expected."},
    {kErrStringToNumberCast, 87, "String to Numeric implicit cast not allowed."},
    {kErrUnknownStringOperator, 88, "Unknown String Operator."},
    {kErrFloatArrayExpected, 89, "Float Array Expected."},
    {kErrEndBeforeSub, 90, "End Expected Before sub/func."},
    {kErrDivideByZero, 91, "Divide By Zero."},
    {kErrStackOverflow, 92, "Stack Overflow."},
    {kErrStackUnderflow, 93, "Stack UnderFlow."},
    {kErrUnknownStackType, 94, "Unknown Stack Type."},
    {kErrStringNameWithoutDollar, 95, "String Vars/Func should end with $."},
    {kErrTooManyFrames, 96, "Too Many Open Frames "},
    {kErrLookupAlreadyOpen, 97, "Lut Already open "},
    {kErrGridAlreadyOpen, 98, "Grid Already open "},
    {kErrCalcAlreadyOpen, 99, "CalcBox Already open "},
    {kErrUnsupportedInVersion, 100, "Unsupported In This Version "},
    {kErrEndOfFile, 101, "EOF Reached"},
    {kErrUnexpectedBreak, 102, "Unexpected break"},
};

TEST(ScriptErrors, NamesMatchNumbersAndMessages)
{
    // The table needs exactly one row for each code, so a new code has to be added here as well.
    // The assertion ends the test at once, since comparing rows of an incomplete table would say
    // little. The cast avoids comparing signed with unsigned.
    ASSERT_EQ(std::size(kErrorCases), (size_t)kScriptErrorCount);
    // Collects the numbers seen so far. With the row count checked above, distinct numbers mean
    // that no code is listed twice while another is left out.
    std::set<int> numbers;
    for (const ErrorCase& c : kErrorCases) {
        EXPECT_EQ((int)c.code, c.number) << c.message;
        // insert reports false in second when the number is already in the set, so a row copied
        // without changing its number fails here, on its second appearance.
        EXPECT_TRUE(numbers.insert(c.number).second) << c.number;
        // The comparison covers every character, including the blank at the end of "',' Expected "
        // and the full stop that separates message 93 from message 72.
        EXPECT_EQ(std::string(ScriptErrorMessage(c.code)), c.message) << c.number;
    }
    // Probes both sides of the valid range. With 102 rows, the values just above it are 103 and
    // 104. The cast on the first entry gives the braced list a single element type, without which
    // the loop could not deduce one.
    for (int outside : {(int)kErrNone, kScriptErrorCount + 1, kScriptErrorCount + 2, -1, 1000})
        EXPECT_EQ(std::string(ScriptErrorMessage(outside)), "") << outside;
}

// One planted error state and the complete output expected from reporting it.
struct PendingCase {
    const char* id;
    int code;
    // Copied into scriptErrorText before the report; an empty string stands for an error that has
    // no text of its own.
    const char* custom;
    // Everything written to standard output, line ends included. An empty string means that
    // nothing at all may be printed.
    const char* printed;
};

// The printed line is "Basic error " followed by the table message, not by the custom text: the
// third row plants "Variable Not Found - x " and still expects "Variable not found". Of the codes
// tried here, only kErrDatabase adds the custom text, as a second line.
const PendingCase kPendingCases[] = {
    {"none", kErrNone, "", ""},
    {"table-text", kErrSyntax, "", "Basic error syntax error\n"},
    {"custom-text-not-printed", kErrVariableNotFound, "Variable Not Found - x ", "Basic error Variable not found\n"},
    {"database-message-follows", kErrDatabase, "no such table: t", "Basic error DBError\nno such table: t\n"},
};

TEST(ScriptErrors, PendingErrorIsReportedAtShutdown)
{
    // A new context for each row keeps the code and text of one case from reaching the next.
    for (const PendingCase& c : kPendingCases) {
        TestContext ctx = CreateTestContext();
        InitScript(ctx.get());
        // The error is set directly instead of running a failing script, so the outcome depends on
        // the report alone.
        ctx->script.scriptError = c.code;
        // The size limit keeps the copy inside the message buffer, and passing the text through
        // "%s" keeps a percent sign in it from being read as a format.
        snprintf(ctx->script.scriptErrorText, kScriptMessageSize, "%s", c.custom);
        // Capturing starts only after the setup, so output from InitScript cannot mix with the
        // expected text. GoogleTest allows one capture of standard output at a time, so each start
        // needs its matching GetCapturedStdout before the next row.
        testing::internal::CaptureStdout();
        ReportPendingScriptError(ctx.get());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.id;
        // Comes after the captured text has been fetched, so whatever the shutdown prints is not
        // compared.
        ShutdownScript(ctx.get());
    }
}

}  // namespace
