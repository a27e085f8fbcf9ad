/* A script library for the tests: every call is appended to the file named by LUMO_PLUGIN_LOG,
 * so a test can see what the runtime called, in which order and with what. */
#include <stdint.h>
#include <string.h>

#include "plugin_log.h"

void Init(uintptr_t window) { Note("Init %lu", (unsigned long)window); }
void DeInit(void) { Note("DeInit"); }

int NoArguments(void)
{
    Note("NoArguments");
    return 42;
}

/* Notes its texts and turns each into upper case in place. */
int Shout(char* a, char* b, char* c)
{
    Note("Shout %s|%s|%s", a, b, c);
    for (char* texts[] = {a, b, c}, **t = texts; t < texts + 3; t++)
        for (char* p = *t; *p; p++)
            if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 32);
    return (int)(strlen(a) + strlen(b) + strlen(c));
}

int Nine(char* a, char* b, char* c, char* d, char* e, char* f, char* g, char* h, char* i)
{
    Note("Nine %s%s%s%s%s%s%s%s%s", a, b, c, d, e, f, g, h, i);
    return 9;
}
