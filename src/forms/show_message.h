// The one call through which the forms layer shows a message to the user (validation failures,
// logon and configuration messages).
#pragma once

struct AppContext;

// Shows text in the modal message box with the given title ("Message" when null) and waits until
// the user closes it. The text is also written to standard output as "<title>: <text>" so that
// logs of a run keep what the user was told.
void ShowMessage(AppContext* ctx, const char* text, const char* title = nullptr);
