// Script libraries: loading, the optional Init and DeInit exports and calls by arity.
#include "devices/script_library.h"

#include "base/app_context.h"
#include "base/library_loader.h"

// Keeps libraries loaded for scripts in numbered slots of the context and calls their exports
// through casts to plain C signatures. The slot indexes the table directly, so it must be below
// kLibrarySlots. Init and function calls raise the callDepth shared with the object bridge, so
// bridge objects released meanwhile are not destroyed under running library code.
int LoadScriptLibrary(AppContext* ctx, int slot, const char* file)
{
    void* handle = LoadLibraryBeside(ctx->runtime.bundleFileName, file);
    if (!handle) return 0;
    ctx->devices.libraries[slot] = handle;
    if (auto init = (void (*)(uintptr_t))ResolveSymbol(handle, "Init")) {
        ctx->devices.callDepth++;
        init((uintptr_t)ctx->runtime.windowId);
        ctx->devices.callDepth--;
    }
    return 1;
}

int UnloadScriptLibrary(AppContext* ctx, int slot)
{
    // A reference into the table, so clearing it empties the slot itself; the local copy keeps the
    // library reachable for DeInit and the unload.
    void*& handle = ctx->devices.libraries[slot];
    if (!handle) return 0;
    void* library = handle;
    handle = nullptr;  // a DeInit that reaches back finds the slot free already
    if (auto deinit = (void (*)())ResolveSymbol(library, "DeInit")) deinit();
    UnloadLibrary(library);
    return 1;
}

void UnloadScriptLibraries(AppContext* ctx)
{
    for (int slot = 0; slot < kLibrarySlots; slot++) UnloadScriptLibrary(ctx, slot);
}

int32_t CallLibraryFunction(AppContext* ctx, void* fn, char* const* a, int count)
{
    using P = char*;
    int32_t result = 0;
    ctx->devices.callDepth++;
    switch (count) {
    case 0: result = ((int (*)())fn)(); break;
    case 1: result = ((int (*)(P))fn)(a[0]); break;
    case 2: result = ((int (*)(P, P))fn)(a[0], a[1]); break;
    case 3: result = ((int (*)(P, P, P))fn)(a[0], a[1], a[2]); break;
    case 4: result = ((int (*)(P, P, P, P))fn)(a[0], a[1], a[2], a[3]); break;
    case 5: result = ((int (*)(P, P, P, P, P))fn)(a[0], a[1], a[2], a[3], a[4]); break;
    case 6: result = ((int (*)(P, P, P, P, P, P))fn)(a[0], a[1], a[2], a[3], a[4], a[5]); break;
    case 7: result = ((int (*)(P, P, P, P, P, P, P))fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); break;
    case 8: result = ((int (*)(P, P, P, P, P, P, P, P))fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
    default:
        // Reached for 9 and for any count outside 0 to 8, so the array must then hold nine
        // pointers. The function has to take as many parameters as count says, because the cast
        // checks nothing.
        result = ((int (*)(P, P, P, P, P, P, P, P, P))fn)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        break;
    }
    ctx->devices.callDepth--;
    return result;
}
