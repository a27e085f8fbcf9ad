// Loading and calling the hook plug-in. A missing library or export just leaves its call out.
#include "runtime/hook_plugin.h"

#include "base/library_loader.h"

// Binds an optional shared library to a HookPlugin, hands it the events inside its range, and
// unloads it. LoadHook resets the structure before filling it, so a failed load leaves a null
// handle that turns the other two functions into harmless calls.
int LoadHook(HookPlugin* hook, const char* path, const char* besideFile)
{
    *hook = HookPlugin();
    hook->handle = LoadLibraryBeside(besideFile, path);
    if (!hook->handle) return 0;
    hook->onEvent = (int (*)(void*, void*))ResolveSymbol(hook->handle, "HookOnEvent");
    hook->getEventRange = (void (*)(int*, int*, void**))ResolveSymbol(hook->handle, "HookGetEventRange");
    hook->freeHook = (void (*)())ResolveSymbol(hook->handle, "HookFree");
    // Without this export the range stays 0 to 0, so only events of type 0 are delivered.
    if (hook->getEventRange) hook->getEventRange(&hook->low, &hook->high, &hook->data);
    return 1;
}

void DeliverToHook(HookPlugin* hook, int eventType, void* event)
{
    if (!hook->handle || !hook->onEvent) return;
    if (eventType < hook->low || eventType > hook->high) return;
    hook->onEvent(event, hook->data);
}

void UnloadHook(HookPlugin* hook)
{
    if (hook->handle) UnloadLibrary(hook->handle);
    *hook = HookPlugin();
}
