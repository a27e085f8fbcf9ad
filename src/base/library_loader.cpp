// Shared-library loading through the system loader.
#include "base/library_loader.h"

#include <dlfcn.h>

#include <cstdio>

void* LoadLibrary(const char* path)
{
    void* handle = dlopen(path, RTLD_LAZY);
    if (!handle) {
        const char* error = dlerror();
        std::printf("loading %s failed. (%s)\n", path, error ? error : "");
    }
    return handle;
}

void* ResolveSymbol(void* handle, const char* name)
{
    if (!handle) return nullptr;
    return dlsym(handle, name);
}

void UnloadLibrary(void* handle)
{
    if (!handle) return;
    dlclose(handle);
    if (const char* error = dlerror()) std::puts(error);
}
