// The ten file slots of scripts over bundle files and host files, and the whole-file operations
// of the file builtins (copy with or without an encoding, delete, read all). A slot reads ahead
// in blocks so that line-by-line reading does not go to the store for every byte; every other
// operation first gives back what was read ahead.
//
// where: 0 a bundle file, anything else a host path. Open modes: 2 write (created, emptied),
// 3 read and write (created, positioned at the end), anything else read an existing file.
#pragma once
#include <cstdint>
#include <string>

#include "script/files_state.h"

struct AppContext;

// Results of FileCopy besides the byte count.
constexpr int kCopySourceFailed = -1;
constexpr int kCopyTargetFailed = -2;

// 1 when slot is 0..9.
int FileSlotValid(int slot);
// For the builtins: 1, or 0 after error 80 (a number outside 0..9) or, with needOpen, error 52
// (the slot is closed).
int CheckFileSlot(AppContext* ctx, int slot, int needOpen);
// fprint's output into a slot: 1, or 0 after error 80, 52 or 32 (the write failed).
int ScriptFileWrite(AppContext* ctx, int slot, const char* text, int length);
int FileSlotIsOpen(AppContext* ctx, int slot);
// First closed slot, or -1.
int FileSlotFirstFree(AppContext* ctx);
// Opens name in the closed slot. Returns 1, or 0 when the file cannot be opened; a bundle file
// open in another slot is refused when either open writes (two open records of one file would
// each keep their own block list).
int FileSlotOpen(AppContext* ctx, int slot, const char* name, int where, int mode);
// Returns 1, or 0 when the slot was not open; the end-of-file flag is set either way.
int FileSlotClose(AppContext* ctx, int slot);
void CloseAllFileSlots(AppContext* ctx);
// Closes every slot and frees every XML parser (interpreter shutdown).
void ReleaseScriptFiles(AppContext* ctx);

// Reads up to length bytes; returns the count.
int FileSlotRead(AppContext* ctx, int slot, void* buffer, int length);
// Reads one line into out (at most capacity - 1 bytes, then a NUL): bytes below 32 other than LF
// are dropped, the LF is kept and ends the line. Sets *failed when a read found no byte.
// Returns the number of bytes stored.
int FileSlotReadLine(AppContext* ctx, int slot, char* out, int capacity, int* failed);
// Writes length bytes; returns the count written (0 when a bundle write fails, or when a bundle
// file open in another slot would be changed behind that slot's back).
int FileSlotWrite(AppContext* ctx, int slot, const void* data, int length);
// whence 0 start, 1 current, 2 end. A bundle file opened for reading stops at its size; one
// opened for writing grows with zero bytes. Returns the store's or the host's result.
int FileSlotSeek(AppContext* ctx, int slot, int32_t offset, int whence);
int32_t FileSlotTell(AppContext* ctx, int slot);
int32_t FileSlotSize(AppContext* ctx, int slot);
// 1 when the read position is at or past the end.
int FileSlotAtEnd(AppContext* ctx, int slot);

// Deletes a file. A host file: 1 when it is gone afterwards (also when it was not there), 0 when
// it is still there. A bundle file: 1 when it was deleted, 0 when it is missing or open.
int FileDelete(AppContext* ctx, int where, const char* name);
// Copies a file in blocks of 32768 bytes: the byte count, kCopySourceFailed, or kCopyTargetFailed
// (a target open in a slot, not creatable, or a failed write, after which no partial copy stays).
// The same file as source and target gives 0 and changes nothing.
int32_t FileCopy(AppContext* ctx, const char* source, int sourceWhere, const char* target, int targetWhere);
// Converts a host file into another through a codec (CodecKind): 1, or 0 when a file cannot be
// opened or the conversion fails (no partial target stays).
int FileConvert(AppContext* ctx, const char* source, const char* target, int codecKind);
// Reads a whole file into out: 1, or 0 when it cannot be opened.
int ReadWholeFile(AppContext* ctx, const char* name, int where, std::string* out);
