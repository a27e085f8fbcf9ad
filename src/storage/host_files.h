// Host files and host directory listing. Host files are carried as small integer handles into a
// table of open streams in ctx->bundle: handles are 1..kHostFileSlots, -1 means not open.
#pragma once
#include <cstdint>

struct AppContext;

// 1 when the host path may be used: always, unless a harness installed a path check that refuses it.
int HostPathAllowed(AppContext* ctx, const char* path);

// Mode 2: create or truncate for writing; 3: read; 4: read and write, created when missing,
// positioned at the end. Any other mode, a missing file or a full table: -1.
int OpenHostFile(AppContext* ctx, const char* path, int mode);
int CloseHostFile(AppContext* ctx, int handle);  // 1
int ReadHostFile(AppContext* ctx, int handle, void* buffer, int length);        // bytes read
int WriteHostFile(AppContext* ctx, int handle, const void* data, int length);   // bytes written
int SeekHostFile(AppContext* ctx, int handle, int32_t offset, int whence);      // 1; 0 for a bad handle
int32_t TellHostFile(AppContext* ctx, int handle);  // position; -1 for a handle that is not open
int32_t HostFileSize(AppContext* ctx, int handle);  // length; the position does not change
int DeleteHostFile(AppContext* ctx, const char* path);  // 1; 0 for a path the check refuses
// Closes every host file still open and a running directory listing (at the release of the context).
void CloseAllHostFiles(AppContext* ctx);

// Directory listing (one listing at a time per context). The pattern is a path whose last part
// may hold "?" and "*"; a pattern ending in "/" lists everything. With attributes the buffer gets
// the attribute letters (r w x R D c b l N s f, then "-") before the name.
int FindFirstHostFile(AppContext* ctx, const char* pattern, char* buffer, int length, int withAttributes);
int FindNextHostFile(AppContext* ctx, char* buffer, int length, int withAttributes);
