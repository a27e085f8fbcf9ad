/* The test plug-ins' log: each call appends one line to the file named by LUMO_PLUGIN_LOG. */
#ifndef PLUGIN_LOG_H
#define PLUGIN_LOG_H

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

static void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void Note(const char* format, ...)
{
    const char* path = getenv("LUMO_PLUGIN_LOG");
    if (!path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    va_list args;
    va_start(args, format);
    vfprintf(f, format, args);
    va_end(args);
    fputc('\n', f);
    fclose(f);
}

#endif
