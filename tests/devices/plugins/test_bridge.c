/* A bridge plug-in for the tests. Every call is appended to the file named by LUMO_PLUGIN_LOG.
 * Built three times: in full, with BARE (CreateControl alone) and with NO_CREATE (everything but
 * CreateControl).
 *
 * Class "Box" makes an object; class "Fail" makes none. Properties: Value (number), Caption
 * (text). Members: Add(i), Scale(n), Label(s), Describe() (text result), Limit (assignment of an
 * integer), Fire() (raises "Ping"), Fails() (fails with "boom"), Many (20 arguments), Odd (an
 * unknown letter). A press raises "Press" and then still uses its object and draws; a key moves
 * the focus on Tab (24). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lumo_plugin.h"
#include "plugin_log.h"

typedef struct Box {
    int x, y, w, h;
    double value;
    char caption[64];
    int limit;
    char last[128];
    double lastNumber;
    const LumoHostServices* host;
    int presses;
} Box;

#define BOX ((Box*)object)

#ifndef NO_CREATE
LumoHandle CreateControl(const char* className, uintptr_t window, int x, int y, int width, int height)
{
    Note("CreateControl %s %lu %d %d %d %d", className, (unsigned long)window, x, y, width, height);
    if (strcmp(className, "Box") != 0) return 0;
#ifdef BARE
    static Box only; /* without Cleanup nothing could free it */
    Box* b = &only;
#else
    Box* b = (Box*)calloc(1, sizeof(Box));
#endif
    b->x = x, b->y = y, b->w = width, b->h = height;
    strcpy(b->caption, "box");
    return (LumoHandle)b;
}
#endif

#ifndef BARE
void Cleanup(LumoHandle object)
{
    Note("Cleanup %s", BOX->caption);
    free(BOX);
}

void SetContext(LumoHandle object, const LumoHostServices* services)
{
    Note("SetContext");
    BOX->host = services;
}

void MoveControl(LumoHandle object, int x, int y, int width, int height)
{
    BOX->x = x, BOX->y = y, BOX->w = width, BOX->h = height;
    Note("MoveControl %d %d %d %d", x, y, width, height);
}

void Paint(LumoHandle object)
{
    Note("Paint");
    BOX->host->fillRect(BOX->host->host, BOX->x, BOX->y, BOX->w, BOX->h, 0xF800);
    BOX->host->drawText(BOX->host->host, BOX->x + 2, BOX->y + 2, BOX->caption, 0, -1, 0);
}

void PutPropertyNum(LumoHandle object, const char* name, double value)
{
    Note("PutPropertyNum %s %g", name, value);
    if (strcmp(name, "Value") == 0) BOX->value = value;
}

void PutPropertyStr(LumoHandle object, const char* name, const char* text)
{
    Note("PutPropertyStr %s %s", name, text);
    if (strcmp(name, "Caption") == 0) snprintf(BOX->caption, sizeof BOX->caption, "%s", text);
}

int GetPropertyNum(LumoHandle object, const char* name, double* value)
{
    if (strcmp(name, "Value") != 0) return 0;
    *value = BOX->value;
    return 1;
}

int GetPropertyStr(LumoHandle object, const char* name, const char** text, int* length)
{
    if (strcmp(name, "Caption") == 0) {
        *text = BOX->caption;
        *length = (int)strlen(BOX->caption);
        return LUMO_PROPERTY_TEXT;
    }
    if (strcmp(name, "Nothing") == 0) return LUMO_PROPERTY_HANDLED;
    return LUMO_PROPERTY_FAILED;
}

const char* GetMethodParamTypes(LumoHandle object, const char* name, int method)
{
    (void)object;
    static const struct {
        const char* name;
        const char* letters;
    } members[] = {
        {"Add", "i"},      {"Scale", "n"}, {"Label", "s"}, {"Describe", ""}, {"Limit", "<i"}, {"Fire", ""},
        {"Fails", ""},     {"Many", "iiiiiiiiiiiiiiiiiiii"}, {"Odd", "q"}, {"Mixed", "ins"},
    };
    Note("GetMethodParamTypes %s %d", name, method);
    /* Limit is a property (method flag 0), every other member a method. */
    if ((strcmp(name, "Limit") == 0) != (method == 0)) return NULL;
    for (size_t i = 0; i < sizeof members / sizeof members[0]; i++)
        if (strcmp(members[i].name, name) == 0) return members[i].letters;
    return NULL;
}

int InvokeMethod(LumoHandle object, const char* name, const LumoArg* values, const int* types, int count, int method)
{
    char line[256];
    int n = snprintf(line, sizeof line, "InvokeMethod %s %d %d", name, count, method);
    for (int k = 0; k < count && n < (int)sizeof line - 40; k++) {
        if (types[k] == LUMO_ARG_INTEGER) n += snprintf(line + n, sizeof line - n, " i%d", (int)(intptr_t)values[k]);
        else if (types[k] == LUMO_ARG_FLOAT) n += snprintf(line + n, sizeof line - n, " n%g", *(const double*)values[k]);
        else if (types[k] == LUMO_ARG_STRING) n += snprintf(line + n, sizeof line - n, " s%s", (const char*)values[k]);
    }
    Note("%s", line);
    if (strcmp(name, "Fails") == 0) return 0;
    if (strcmp(name, "Add") == 0) BOX->lastNumber = BOX->value += (double)(intptr_t)values[0];
    if (strcmp(name, "Scale") == 0) BOX->lastNumber = BOX->value *= *(const double*)values[0];
    if (strcmp(name, "Label") == 0) snprintf(BOX->caption, sizeof BOX->caption, "%s", (const char*)values[0]);
    if (strcmp(name, "Describe") == 0) snprintf(BOX->last, sizeof BOX->last, "%s=%g", BOX->caption, BOX->value);
    if (strcmp(name, "Limit") == 0) BOX->limit = (int)(intptr_t)values[count - 1];
    if (strcmp(name, "Fire") == 0) BOX->lastNumber = BOX->host->raiseEvent(BOX->host->host, "Ping");
    return 1;
}

const char* GetError(LumoHandle object)
{
    (void)object;
    return "boom";
}

double GetLastReturnValueNum(LumoHandle object) { return BOX->lastNumber; }

void GetLastReturnValueStr(LumoHandle object, char* buffer, int capacity)
{
    snprintf(buffer, (size_t)capacity, "%s", BOX->last);
}

/* The event's handler may leave the page: the object must still be there when it returns. */
int MouseDown(LumoHandle object, int x, int y)
{
    Note("MouseDown %d %d", x, y);
    int r = BOX->host->raiseEvent(BOX->host->host, "Press");
    BOX->presses++;
    BOX->host->fillRect(BOX->host->host, BOX->x, BOX->y, 2, 2, 0x07E0);
    Note("MouseDown done %d %d", r, BOX->presses);
    return 1;
}

int KeyDown(LumoHandle object, int key, int zero)
{
    Note("KeyDown %d %d", key, zero);
    if (key == 24) BOX->host->moveFocus(BOX->host->host, 0);
    return 1;
}
#endif
