// Interpreter errors: the 102 numbered messages, raising an error (the first error of a run wins)
// and showing it in the page's message box.
#pragma once

struct AppContext;

// Interpreter error codes, in the order of the message table (ScriptErrorMessage gives the text).
enum ScriptErrorCode : int {
    kErrNone = 0,
    kErrUnbalancedParentheses = 1, kErrNoExpression = 2, kErrUnknownIdentifier = 3, kErrNotANumber = 4,
    kErrLabelTableFull = 5, kErrDuplicateLabel = 6, kErrUndefinedLabel = 7, kErrThenExpected = 8,
    kErrToExpected = 9, kErrTooManyForLoops = 10, kErrNextWithoutFor = 11, kErrTooManyNestedCalls = 12,
    kErrReturnWithoutCall = 13, kErrVariableNotFound = 14, kErrStringExpected = 15,
    kErrOpenParenExpected = 16, kErrCloseParenExpected = 17, kErrVariableRedeclared = 18,
    kErrCommaExpected = 19, kErrBoundsOverflow = 20, kErrDimSize = 21, kErrCannotOpenDatabase = 22,
    kErrFormObjectNotFound = 23, kErrFormPropertyNotFound = 24, kErrWorkspaceRange = 25,
    kErrNumericRedeclaredAsString = 26, kErrIllegalFieldType = 27, kErrSyntax = 28,
    kErrStringVariableExpected = 29, kErrDatabaseFieldNotFound = 30, kErrFileOpen = 31, kErrFileWrite = 32,
    kErrDatabase = 33, kErrRecordSetNotClosed = 34, kErrDatabaseNotOpen = 35, kErrTableRecordSetNotOpen = 36,
    kErrUnsupportedFunction = 37, kErrWendExpected = 38, kErrNextExpected = 39, kErrEndIfExpected = 40,
    kErrMethodNotFound = 41, kErrValueOutOfRange = 42, kErrRecordSetNotOpen = 43, kErrInfiniteLoop = 44,
    kErrEqualsExpected = 45, kErrFileAlreadyOpen = 46, kErrGlobalsNotAllowed = 47, kErrIfMismatch = 48,
    kErrTooManyNestedIfs = 49, kErrWorkspaceAlreadyOpen = 50, kErrLibraryLoad = 51, kErrFileNotOpen = 52,
    kErrLibraryNotOpen = 53, kErrLibraryFunctionNotFound = 54, kErrEndSubExpected = 55,
    kErrTooManyVariables = 56, kErrParamCountMismatch = 57, kErrArrayExpected = 58,
    kErrIntegerArrayExpected = 59, kErrNumericVariableExpected = 60, kErrStringArrayExpected = 61,
    kErrArrayAlreadyDeclared = 62, kErrArrayIndexExpected = 63, kErrOpenBraceExpected = 64,
    kErrCloseBraceExpected = 65, kErrSubNotClosed = 66, kErrTooManyGlobals = 67, kErrLiteralTooLong = 68,
    kErrNoMemoryForDim = 69, kErrLoopNotClosed = 70, kErrWhileWendMismatch = 71, kErrFrameUnderflow = 72,
    kErrCallMissing = 73, kErrFunctionNotAssigned = 74, kErrHandlerNotSub = 75, kErrTooManyFiles = 76,
    kErrTooManyParsers = 77, kErrTooManyLibraries = 78, kErrPropertyReadOnly = 79, kErrInvalidHandle = 80,
    kErrTwoDimArrayExpected = 81, kErrIndexOutOfRange = 82, kErrArrayDimsMismatch = 83,
    kErrFourDimStringArray = 84, kErrDatabaseFieldReadOnly = 85, kErrIntegerVariableExpected = 86,
    kErrStringToNumberCast = 87, kErrUnknownStringOperator = 88, kErrFloatArrayExpected = 89,
    kErrEndBeforeSub = 90, kErrDivideByZero = 91, kErrStackOverflow = 92, kErrStackUnderflow = 93,
    kErrUnknownStackType = 94, kErrStringNameWithoutDollar = 95, kErrTooManyFrames = 96,
    kErrLookupAlreadyOpen = 97, kErrGridAlreadyOpen = 98, kErrCalcAlreadyOpen = 99,
    kErrUnsupportedInVersion = 100, kErrEndOfFile = 101, kErrUnexpectedBreak = 102,
};

constexpr int kScriptErrorCount = 102;
static_assert(kErrUnexpectedBreak == kScriptErrorCount, "one name per message");

// Table text of an error code; "" for 0, 103 and anything outside the table.
const char* ScriptErrorMessage(int code);

// Sets the error code when none is set, clears the custom message and shows the error.
void RaiseScriptError(AppContext* ctx, int code);
// Sets the error code when none is set; when the custom message is empty (and subject is not
// that buffer) writes "message - subject " into it; shows the error.
void RaiseScriptErrorText(AppContext* ctx, const char* message, const char* subject, int code);
// Sets the error code when none is set, with text as the whole custom message; shows the error.
void RaiseScriptErrorMessage(AppContext* ctx, int code, const char* text);
// Clears the pending error and its custom message.
void ClearScriptError(AppContext* ctx);
// Composes the text shown for the pending error (custom message or table text, then the
// debug location) into out.
void ComposeScriptErrorText(AppContext* ctx, char* out, int capacity);
// Writes "Basic error <message>" (and for code 33 the custom message) to standard output when an
// error is pending; used at shutdown.
void ReportPendingScriptError(AppContext* ctx);
