// Loading shared libraries for plug-ins (the hook plug-in, script libraries, the object bridge).
#pragma once

// Opens with lazy binding; on failure prints "loading %s failed. (%s)" and returns null.
void* LoadLibrary(const char* path);
// A bare name (no "/") is looked for first in the folder of besideFile (the bundle), then by the
// system loader's search rules; a name with "/" is loaded as it is.
void* LoadLibraryBeside(const char* besideFile, const char* name);
void* ResolveSymbol(void* handle, const char* name);
void UnloadLibrary(void* handle);
