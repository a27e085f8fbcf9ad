/* A sample object bridge: a gauge that shows a value between 0 and Max as a bar with a caption.
 * Build: gcc -shared -fPIC -I include sample_bridge.c -o gauge.so
 *
 * Markup:   <LDO NAME='level' PROGID='gauge.so::Gauge' X='10' Y='40' W='200' H='24'>
 * Script:   #level.Max = 50
 *           #level.Value = 20
 *           #level.Caption$ = "Fuel"
 *           #level.Add(5)                    ' methods: Add(i), Reset()
 *           t$ = #level.Describe$()          ' "Fuel 25/50"
 *           sub level_Change ... end sub     ' raised when a press or a key changes the value
 *
 * A press sets the value from the pointer's position; Left and Right (keys 20 and 21) step it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lumo_plugin.h"

/* Keeps one clamped number per control and shows it as a bar; the host drives it through entry
   points that take the record's address as the handle. CreateControl makes the record, SetContext
   gives it the drawing and event services, and Cleanup frees it. Property assignments, Add and
   Reset change the value silently, while presses and keys go through Changed, which raises the
   Change event. InvokeMethod leaves its result in the record, to be fetched afterwards by the
   GetLastReturnValue calls. */
typedef struct Gauge {
    int x, y, width, height;
    int value, max;
    char caption[64];
    char last[96];
    double lastNumber;
    const LumoHostServices* host;
} Gauge;

#define G ((Gauge*)object)

static int Clamp(const Gauge* g, int v) { return v < 0 ? 0 : v > g->max ? g->max : v; }

/* Returns 0 for another class name or when memory runs out. calloc leaves the texts empty, the
   value 0 and host null; max must be set here, since Clamp with a max of 0 would hold the value at
   0. */
LumoHandle CreateControl(const char* className, uintptr_t windowId, int x, int y, int width, int height)
{
    (void)windowId;
    if (strcmp(className, "Gauge") != 0) return 0;
    Gauge* g = (Gauge*)calloc(1, sizeof(Gauge));
    if (!g) return 0;
    g->x = x, g->y = y, g->width = width, g->height = height;
    g->max = 100;
    return (LumoHandle)g;
}

void Cleanup(LumoHandle object) { free(G); }

void SetContext(LumoHandle object, const LumoHostServices* services) { G->host = services; }

void MoveControl(LumoHandle object, int x, int y, int width, int height)
{
    G->x = x, G->y = y, G->width = width, G->height = height;
}

void Paint(LumoHandle object)
{
    const LumoHostServices* h = G->host;
    if (!h || G->width < 3 || G->height < 3) return;
    int inner = G->width - 2;
    /* The border takes one pixel on each side, so a width of 200 leaves 198 inside, and value 25
       of 50 fills 198 * 25 / 50 = 99. */
    int filled = G->max > 0 ? inner * G->value / G->max : 0;
    h->drawRect(h->host, G->x, G->y, G->width, G->height, 1, 1, 0x0000, 0xFFFF);
    if (filled > 0) h->fillRect(h->host, G->x + 1, G->y + 1, filled, G->height - 2, 0x07E0);
    char text[96];
    snprintf(text, sizeof text, "%s %d/%d", G->caption, G->value, G->max);
    int previous = h->setColour(h->host, 0x0000);
    int textX = G->x + (G->width - h->textWidth(h->host, text, 0)) / 2;
    h->drawText(h->host, textX, G->y + (G->height - h->lineHeight(h->host)) / 2, text, 0, G->x + G->width - 1, 0);
    h->setColour(h->host, previous);
}

void PutPropertyNum(LumoHandle object, const char* name, double value)
{
    if (strcmp(name, "Max") == 0) G->max = value < 1 ? 1 : (int)value;
    /* Runs after Max is stored, so lowering the limit pulls the value down with it: value 80 with
       Max set to 50 becomes 50. */
    if (strcmp(name, "Value") == 0 || strcmp(name, "Max") == 0) G->value = Clamp(G, strcmp(name, "Value") == 0 ? (int)value : G->value);
}

void PutPropertyStr(LumoHandle object, const char* name, const char* text)
{
    if (strcmp(name, "Caption") == 0) snprintf(G->caption, sizeof G->caption, "%s", text);
}

int GetPropertyNum(LumoHandle object, const char* name, double* value)
{
    if (strcmp(name, "Value") == 0) return *value = G->value, 1;
    if (strcmp(name, "Max") == 0) return *value = G->max, 1;
    return 0;
}

int GetPropertyStr(LumoHandle object, const char* name, const char** text, int* length)
{
    if (strcmp(name, "Caption") != 0) return LUMO_PROPERTY_FAILED;
    *text = G->caption;
    *length = (int)strlen(G->caption);
    return LUMO_PROPERTY_TEXT;
}

const char* GetMethodParamTypes(LumoHandle object, const char* name, int method)
{
    (void)object;
    if (!method) return NULL;
    if (strcmp(name, "Add") == 0) return "i";
    if (strcmp(name, "Reset") == 0 || strcmp(name, "Describe") == 0) return "";
    return NULL;
}

int InvokeMethod(LumoHandle object, const char* name, const LumoArg* values, const int* types, int count, int method)
{
    (void)method;
    if (strcmp(name, "Add") == 0) {
        if (count < 1 || types[0] != LUMO_ARG_INTEGER) return 0;
        /* The cast through intptr_t keeps the sign, so Add(-5) steps down. The script gets back
           the clamped sum. */
        G->value = Clamp(G, G->value + (int)(intptr_t)values[0]);
        G->lastNumber = G->value;
    } else if (strcmp(name, "Reset") == 0) {
        G->value = 0;
        G->lastNumber = 0;
    } else if (strcmp(name, "Describe") == 0) {
        snprintf(G->last, sizeof G->last, "%s %d/%d", G->caption, G->value, G->max);
    } else {
        return 0;
    }
    return 1;
}

const char* GetError(LumoHandle object)
{
    (void)object;
    return "Add needs an integer";
}

double GetLastReturnValueNum(LumoHandle object) { return G->lastNumber; }

void GetLastReturnValueStr(LumoHandle object, char* buffer, int capacity) { snprintf(buffer, (size_t)capacity, "%s", G->last); }

static int Changed(Gauge* g, int value)
{
    /* Clamping before the comparison means that a key pressed at either end raises no event and
       returns 0. The value is stored before the event, so a handler reads the new one. */
    value = Clamp(g, value);
    if (value == g->value) return 0;
    g->value = value;
    if (g->host) g->host->raiseEvent(g->host->host, "Change");
    return 1;
}

int MouseDown(LumoHandle object, int x, int y)
{
    (void)y;
    Gauge* g = G;
    int inner = g->width - 2;
    if (inner <= 0) return 0;
    /* Inverse of the bar in Paint: with width 200 and max 50, a press 99 pixels inside the border
       gives 99 * 50 / 198 = 25. */
    return Changed(g, (x - g->x - 1) * g->max / inner);
}

int KeyDown(LumoHandle object, int key, int zero)
{
    (void)zero;
    if (key == 20) return Changed(G, G->value - 1);
    if (key == 21) return Changed(G, G->value + 1);
    return 0;
}
