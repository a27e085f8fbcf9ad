/* A sample script library. Build: gcc -shared -fPIC -I include sample_library.c -o textlib.so
 *
 *     slot = loadlib("textlib.so")
 *     a$ = "Hello"
 *     n = calllibfunc(slot, "Reverse", a$)     ' a$ is now "olleH", n = 5
 *     n = calllibfunc(slot, "CountWords", s$)  ' the number of words of s$
 *     x = unloadlib(slot)
 */
#include <string.h>

#include "lumo_plugin.h"

static int calls;

void Init(uintptr_t windowId)
{
    (void)windowId;
    calls = 0;
}

void DeInit(void) {}

/* Reverses the bytes of the text in place; returns its length. */
int Reverse(char* text)
{
    calls++;
    size_t n = strlen(text);
    for (size_t i = 0; i < n / 2; i++) {
        char c = text[i];
        text[i] = text[n - 1 - i];
        text[n - 1 - i] = c;
    }
    return (int)n;
}

/* Counts the words (runs of characters other than spaces) of the text. */
int CountWords(char* text)
{
    calls++;
    int words = 0, inWord = 0;
    for (const char* p = text; *p; p++) {
        int space = *p == ' ' || *p == '\t';
        if (!space && !inWord) words++;
        inWord = !space;
    }
    return words;
}

/* How many calls the library served since it was loaded. */
int Calls(void) { return calls; }
