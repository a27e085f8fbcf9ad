// Loading shared libraries for plug-ins (the hook plug-in, script libraries, the object bridge).
#pragma once

// Opens with lazy binding; on failure prints "loading %s failed. (%s)" and returns null.
void* LoadLibrary(const char* path);
void* ResolveSymbol(void* handle, const char* name);
void UnloadLibrary(void* handle);
