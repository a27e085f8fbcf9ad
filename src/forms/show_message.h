// The one call through which the forms layer shows a message to the user (validation failures,
// logon and configuration messages).
#pragma once

struct AppContext;

// Shows text in a message box with the given title ("Message" when null).
// Headless for now: the text is written to standard output as "<title>: <text>".
void ShowMessage(AppContext* ctx, const char* text, const char* title = nullptr);
