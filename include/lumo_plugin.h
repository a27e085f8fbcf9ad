/* Lumo plug-in interface: what a script library and an object bridge export and what the
 * runtime hands them. Plain C, usable from C and C++; build the plug-in as a shared library
 * (gcc -shared -fPIC) and name it in loadlib or in an LDO control's ProgId.
 *
 * Handles and argument slots are pointer-sized, so an object handle may be the address of the
 * plug-in's own record on every platform. */
#ifndef LUMO_PLUGIN_H
#define LUMO_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An object of a bridge plug-in; 0 means none. */
typedef uintptr_t LumoHandle;
/* One argument of InvokeMethod, by its type code (LUMO_ARG_...). */
typedef uintptr_t LumoArg;

enum {
    LUMO_ARG_INTEGER = 1, /* the 32-bit integer itself (sign-extended)           */
    LUMO_ARG_FLOAT = 3,   /* the address of a double                             */
    LUMO_ARG_STRING = 5,  /* the address of zero-terminated UTF-8 text           */
    LUMO_ARG_CHAR = 7     /* the first byte of a text                            */
};

/* GetPropertyStr results. */
enum {
    LUMO_PROPERTY_FAILED = 0,  /* no such property                                 */
    LUMO_PROPERTY_TEXT = 1,    /* *text points to the plug-in's text; the host copies it */
    LUMO_PROPERTY_HANDLED = 2  /* handled, nothing to copy                          */
};

/* Drawing and other services of the host, handed to a bridge object by SetContext. The host
 * pointer is the first argument of every service; it stands for the object's own control, so an
 * event an object raises runs its own control's handler. Colours are RGB565 numbers; positions
 * are screen pixels. */
typedef struct LumoHostServices {
    void* host;
    void (*drawLine)(void* host, int x1, int y1, int x2, int y2, int width, int colour);
    void (*drawRect)(void* host, int x, int y, int width, int height, int borderWidth, int fill,
                     int borderColour, int fillColour);
    void (*drawGlyph)(void* host, int x, int y, int code, int flags);
    void (*drawText)(void* host, int x, int y, const char* text, int flags, int rightLimit, int stopChar);
    int (*lineHeight)(void* host);                        /* height of the current font        */
    int (*setColour)(void* host, int colour);             /* returns the previous colour       */
    int (*textWidth)(void* host, const char* text, int flags);
    void (*fillRect)(void* host, int x, int y, int width, int height, int colour);
    /* Runs the sub "<control name>_<event>" of the page's script; returns its result (0 when the
     * page has no such sub). */
    int (*raiseEvent)(void* host, const char* event);
    void (*moveFocus)(void* host, int previous);         /* to the next (or previous) control */
} LumoHostServices;

/* --- script libraries (loadlib, calllibfunc, unloadlib) ---------------------------------------
 * Any exported function taking 0 to 9 text buffers and returning int can be called:
 *     int Name(char* a, char* b, ...);
 * Each buffer is a script string variable's own storage: the function may change it in place
 * but must not make its text longer than it was (the host does not pass the capacity).
 * Optional: */
typedef void (*LumoLibInit)(uintptr_t windowId); /* "Init", after loading              */
typedef void (*LumoLibDeInit)(void);             /* "DeInit", before unloading (also at exit) */

/* --- object bridge (LDO controls) --------------------------------------------------------------
 * Only CreateControl is required; a missing entry point makes the host report error 41 (methods)
 * or 24 (properties), or skip the call (painting, input). */
typedef LumoHandle (*LumoCreateControl)(const char* className, uintptr_t windowId, int x, int y, int width, int height);
typedef void (*LumoCleanup)(LumoHandle object);
typedef void (*LumoPaint)(LumoHandle object);
typedef void (*LumoMoveControl)(LumoHandle object, int x, int y, int width, int height);
typedef void (*LumoPutPropertyStr)(LumoHandle object, const char* name, const char* text);
typedef void (*LumoPutPropertyNum)(LumoHandle object, const char* name, double value);
typedef int (*LumoGetPropertyStr)(LumoHandle object, const char* name, const char** text, int* length);
typedef int (*LumoGetPropertyNum)(LumoHandle object, const char* name, double* value);
/* method 1: a method call; 0: a property assignment, whose value is the last argument. Non-zero
 * for success. */
typedef int (*LumoInvokeMethod)(LumoHandle object, const char* name, const LumoArg* values, const int* types,
                                int count, int method);
/* The argument letters of a member ("is" an integer and a text, "n" a float, "" none), optionally
 * followed by "<" and the letter of an assigned value; null when there is no such member. At
 * most 19 arguments. */
typedef const char* (*LumoGetMethodParamTypes)(LumoHandle object, const char* name, int method);
typedef const char* (*LumoGetError)(LumoHandle object);
typedef double (*LumoGetLastReturnValueNum)(LumoHandle object);
typedef void (*LumoGetLastReturnValueStr)(LumoHandle object, char* buffer, int capacity);
typedef int (*LumoMouseDown)(LumoHandle object, int x, int y);   /* the press result           */
typedef int (*LumoKeyDown)(LumoHandle object, int key, int zero); /* the key result             */
typedef void (*LumoSetContext)(LumoHandle object, const LumoHostServices* services);

#ifdef __cplusplus
}
#endif

#endif
