/*
 * Prints the message and flushes it before the modal box opens, with defaults replacing null
 * arguments.
 */
#include "forms/show_message.h"

#include <cstdio>

#include "forms/message_box.h"

void ShowMessage(AppContext* ctx, const char* text, const char* title)
{
    if (!title) title = "Message";
    if (!text) text = "";
    std::printf("%s: %s\n", title, text);
    std::fflush(stdout);
    ShowMessageBox(ctx, text, title);
}
