// Shared-library loading through the system loader.
#include "base/library_loader.h"

#include <dlfcn.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

// Binding is lazy, so a missing function surfaces at its first call, not here.
void* LoadLibrary(const char* path)
{
    void* handle = dlopen(path, RTLD_LAZY);
    if (!handle) {
        // dlerror clears the message it hands out, so it is fetched once and kept.
        const char* error = dlerror();
        std::printf("loading %s failed. (%s)\n", path, error ? error : "");
    }
    return handle;
}

void* LoadLibraryBeside(const char* besideFile, const char* name)
{
    if (!name || !name[0]) return LoadLibrary(name ? name : "");
    if (besideFile && besideFile[0] && !std::strchr(name, '/')) {
        std::string folder = besideFile;
        size_t slash = folder.rfind('/');
        // "lib/app" gives "lib", a bare "app" gives ".", and "/app" keeps its slash, as the added
        // 1 stops the folder from becoming empty.
        folder = slash == std::string::npos ? "." : folder.substr(0, slash + (slash == 0));
        std::string path = folder + "/" + name;
        // Only existence is tested: a file that is found but fails to load gives null, with no
        // second try through the system search.
        if (access(path.c_str(), F_OK) == 0) return LoadLibrary(path.c_str());
    }
    return LoadLibrary(name);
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
