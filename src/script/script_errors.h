// Interpreter errors: the 102 numbered messages, raising an error (the first error of a run wins)
// and showing it in the page's message box.
#pragma once

struct AppContext;

constexpr int kScriptErrorCount = 102;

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
