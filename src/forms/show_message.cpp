// Placeholder presentation of messages: until the modal message box exists, the text goes to
// standard output so that nothing the user must see is lost.
#include "forms/show_message.h"

#include <cstdio>

void ShowMessage(AppContext* ctx, const char* text, const char* title)
{
    (void)ctx;
    std::printf("%s: %s\n", title ? title : "Message", text ? text : "");
    std::fflush(stdout);
}
