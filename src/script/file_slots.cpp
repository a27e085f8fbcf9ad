// File slots over the bundle store and the host file table, with a read-ahead block per slot, and
// the copy, convert, delete and read-all operations of the file builtins.
#include "script/file_slots.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "script/encodings.h"
#include "script/script_errors.h"
#include "script/xml_reader.h"
#include "storage/bundle_store.h"
#include "storage/host_files.h"

namespace {

// Lets scripts read, write and seek bundle and host files through numbered slots, and copies,
// converts, deletes or loads whole files outside the slots. Slot reads are served from a block
// fetched ahead, so the underlying file usually stands further on than the script's position.
// Writes, seeks and closes therefore go through Settle first, while FileSlotTell subtracts the
// unread bytes instead. The whole-file operations hold their handles in OpenFile, which closes
// them on every return path, and they consult the slots so that a target in use is not
// overwritten.
constexpr int kCopyBlock = 32768;

FileSlot& SlotOf(AppContext* ctx, int slot) { return ctx->script.files.slots[slot]; }

// Compares without regard to case, and only as many characters as the bundle keeps of a name, one
// less than nameLength. With a nameLength of 32, two names that differ first at the 32nd character
// count as the same file. A nameLength of 0 or 1 falls back to the default length.
bool SameBundleName(AppContext* ctx, const char* a, const char* b)
{
    int limit = ctx->bundle.nameLength > 1 ? ctx->bundle.nameLength - 1 : kBundleDefaultNameLength - 1;
    return strncasecmp(a, b, (size_t)limit) == 0;
}

// Another open slot holding the same bundle file, or -1.
int OtherSlotWith(AppContext* ctx, int self, const char* name)
{
    for (int k = 0; k < kFileSlotCount; k++) {
        const FileSlot& f = SlotOf(ctx, k);
        // Skipping self lets FileSlotWrite ask about the file its own slot holds without finding
        // itself.
        if (k != self && f.handle >= 0 && !f.host && SameBundleName(ctx, f.name, name)) return k;
    }
    return -1;
}

// Device and inode identify the file, so a symbolic link, a hard link or another spelling of the
// path still matches. A path that does not exist matches nothing, which is the usual case for a
// new copy target.
bool SameHostFile(const char* a, const char* b)
{
    struct stat sa, sb;
    if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A slot holds the file (bundle name, or the same host file).
bool OpenInSlot(AppContext* ctx, const char* name, int where)
{
    struct stat st;
    // A host path that cannot be examined has no identity to compare, so it counts as not open.
    // For bundle names st stays unset and is not read below.
    if (where != 0 && stat(name, &st) != 0) return false;
    for (int k = 0; k < kFileSlotCount; k++) {
        const FileSlot& f = SlotOf(ctx, k);
        if (f.handle < 0 || f.host != (where != 0)) continue;
        if (where == 0 ? SameBundleName(ctx, f.name, name)
                       : f.device == (uint64_t)st.st_dev && f.inode == (uint64_t)st.st_ino)
            return true;
    }
    return false;
}

// Reads at the underlying file position, which is the script's position only when the read-ahead
// is used up or given back.
int RawRead(AppContext* ctx, FileSlot& f, void* buffer, int length)
{
    return f.host ? ReadHostFile(ctx, f.handle, buffer, length) : ReadBundleFile(ctx, f.handle, buffer, length);
}

int RawSeek(AppContext* ctx, FileSlot& f, int32_t offset, int whence)
{
    return f.host ? SeekHostFile(ctx, f.handle, offset, whence) : SeekBundleFile(ctx, f.handle, offset, whence);
}

// Gives back the bytes read ahead: the file position returns to where the script reads next.
void Settle(AppContext* ctx, FileSlot& f)
{
    int ahead = f.readLength - f.readPos;
    // With 8192 bytes fetched and 100 consumed, this moves back 8092 bytes from the current
    // position. Without it a following write or relative seek would act 8092 bytes too far on.
    if (ahead > 0) RawSeek(ctx, f, -ahead, 1);
    f.readPos = f.readLength = 0;
}

// Overwrites the block, so call it only when readPos has reached readLength, or unread bytes are
// lost. The buffer is allocated at the first small read and stays with the slot until it closes.
// End of file, a failed read and exhausted memory all give false.
bool Refill(AppContext* ctx, FileSlot& f)
{
    if (!f.readBuffer) {
        f.readBuffer = (uint8_t*)malloc(kFileReadAhead);
        if (!f.readBuffer) return false;
    }
    int got = RawRead(ctx, f, f.readBuffer, kFileReadAhead);
    f.readPos = 0;
    f.readLength = got > 0 ? got : 0;
    return got > 0;
}

// Removes a partial target after a failed copy; only a regular host file is ever removed.
void RemoveTarget(AppContext* ctx, const char* name, int where)
{
    if (where == 0) {
        DeleteBundleFile(ctx, name);
        return;
    }
    struct stat st;
    if (HostPathAllowed(ctx, name) && stat(name, &st) == 0 && S_ISREG(st.st_mode)) std::remove(name);
}

// Host writes are checked after the stream's buffer went out: a full disk shows only then.
bool FlushHost(AppContext* ctx, int handle)
{
    // Host handles count from 1, so handle 1 is entry 0 of the table.
    FILE* f = handle >= 1 && handle <= kHostFileSlots ? ctx->bundle.hostFiles[handle - 1] : nullptr;
    return f && std::fflush(f) == 0 && !std::ferror(f);
}

// Owns one bundle or host handle for the length of an operation. Set host before handle, because
// Close, Read and Write choose the store by it. Close resets the handle to -1, so the destructor
// does nothing after an explicit Close.
struct OpenFile {
    AppContext* ctx;
    int handle = -1;
    bool host = false;
    ~OpenFile() { Close(); }
    void Close()
    {
        if (handle >= 0) host ? CloseHostFile(ctx, handle) : CloseBundleFile(ctx, handle);
        handle = -1;
    }
    int Read(void* buffer, int length)
    {
        return host ? ReadHostFile(ctx, handle, buffer, length) : ReadBundleFile(ctx, handle, buffer, length);
    }
    bool Write(const void* data, int length)
    {
        // Nothing to write is a success; FileConvert relies on this when the codec yields no
        // output for a block.
        if (length <= 0) return true;
        // The two stores report differently: the host call returns the byte count, the bundle call
        // returns 1 for success.
        return host ? WriteHostFile(ctx, handle, data, length) == length : WriteBundleFile(ctx, handle, data, length) == 1;
    }
};

}  // namespace

int FileSlotValid(int slot) { return slot >= 0 && slot < kFileSlotCount; }

int CheckFileSlot(AppContext* ctx, int slot, int needOpen)
{
    // The range is tested first, so a number outside the slots raises the invalid-handle error
    // even when an open slot is required.
    if (!FileSlotValid(slot)) {
        RaiseScriptError(ctx, kErrInvalidHandle);
        return 0;
    }
    if (needOpen && !FileSlotIsOpen(ctx, slot)) {
        RaiseScriptError(ctx, kErrFileNotOpen);
        return 0;
    }
    return 1;
}

int ScriptFileWrite(AppContext* ctx, int slot, const char* text, int length)
{
    if (!CheckFileSlot(ctx, slot, 1)) return 0;
    // An empty text succeeds without touching the file, but the slot must still be open. A short
    // write counts as a failure.
    if (length > 0 && FileSlotWrite(ctx, slot, text, length) != length) {
        RaiseScriptError(ctx, kErrFileWrite);
        return 0;
    }
    return 1;
}

int FileSlotIsOpen(AppContext* ctx, int slot) { return FileSlotValid(slot) && SlotOf(ctx, slot).handle >= 0; }

int FileSlotFirstFree(AppContext* ctx)
{
    for (int k = 0; k < kFileSlotCount; k++)
        if (SlotOf(ctx, k).handle < 0) return k;
    return -1;
}

// Fills the slot's fields only after the file has opened, so a refused open leaves the slot
// closed. An already open slot is refused too, since replacing its handle would lose the old one.
int FileSlotOpen(AppContext* ctx, int slot, const char* name, int where, int mode)
{
    if (!FileSlotValid(slot) || !name || SlotOf(ctx, slot).handle >= 0) return 0;
    FileSlot& f = SlotOf(ctx, slot);
    bool writes = mode == 2 || mode == 3;
    int handle;
    if (where == 0) {
        int other = OtherSlotWith(ctx, slot, name);
        // Several slots may read one bundle file together, but a writer must be alone. Checking
        // the first match is enough, because a writing slot cannot share its file with a second
        // one.
        if (other >= 0 && (writes || SlotOf(ctx, other).writes)) return 0;
        handle = OpenBundleFile(ctx, name, writes ? kBundleOpenAlways : kBundleOpenRead);
        if (handle < 0) return 0;
        if (mode == 2) TruncateBundleFile(ctx, handle, 0);
        if (mode == 3) SeekBundleFile(ctx, handle, 0, 2);
        if (mode != 1) SetBundleFileRevision(ctx, handle, BundleFileRevision(ctx, name) + 1);
    } else {
        handle = OpenHostFile(ctx, name, mode == 2 ? 2 : mode == 3 ? 4 : 3);
        if (handle < 0) return 0;
        struct stat st;
        // The identity is taken from the open stream rather than from the path, so it describes
        // the file actually opened. OpenInSlot compares it later.
        if (fstat(fileno(ctx->bundle.hostFiles[handle - 1]), &st) == 0) {
            f.device = (uint64_t)st.st_dev;
            f.inode = (uint64_t)st.st_ino;
        }
    }
    f.handle = handle;
    f.host = where != 0;
    f.writes = writes;
    f.atEnd = 0;
    f.readPos = f.readLength = 0;
    CopyText(f.name, sizeof f.name, name);
    return 1;
}

// Closing a closed slot only sets the flag and returns 0, which lets CloseAllFileSlots run over
// all slots without asking.
int FileSlotClose(AppContext* ctx, int slot)
{
    if (!FileSlotValid(slot)) return 0;
    FileSlot& f = SlotOf(ctx, slot);
    f.atEnd = 1;
    if (f.handle < 0) return 0;
    Settle(ctx, f);
    f.host ? CloseHostFile(ctx, f.handle) : CloseBundleFile(ctx, f.handle);
    free(f.readBuffer);
    // Back to the defaults: handle -1, flag set, no buffer. The buffer has to be freed before
    // this, as its pointer is lost here.
    f = FileSlot();
    return 1;
}

void CloseAllFileSlots(AppContext* ctx)
{
    for (int k = 0; k < kFileSlotCount; k++) FileSlotClose(ctx, k);
}

void ReleaseScriptFiles(AppContext* ctx)
{
    CloseAllFileSlots(ctx);
    for (XmlParser& parser : ctx->script.files.parsers) XmlClear(&parser);
}

// Serves the read-ahead first and then fetches more until length is reached or the file gives
// nothing further. The count may be smaller than length.
int FileSlotRead(AppContext* ctx, int slot, void* buffer, int length)
{
    if (!FileSlotIsOpen(ctx, slot) || !buffer || length <= 0) return 0;
    FileSlot& f = SlotOf(ctx, slot);
    uint8_t* out = (uint8_t*)buffer;
    int done = 0;
    while (done < length) {
        if (f.readPos < f.readLength) {
            int n = f.readLength - f.readPos;
            if (n > length - done) n = length - done;
            memcpy(out + done, f.readBuffer + f.readPos, (size_t)n);
            f.readPos += n;
            done += n;
            continue;
        }
        // The block is empty at this point, so reading past it keeps the order of bytes. For a
        // request of 10000 with 500 bytes buffered, 500 are copied and the remaining 9500 are read
        // directly into the caller's memory.
        if (length - done >= kFileReadAhead) {  // large reads go straight to the file
            int got = RawRead(ctx, f, out + done, length - done);
            if (got > 0) done += got;
            break;
        }
        if (!Refill(ctx, f)) break;
    }
    return done;
}

int FileSlotReadLine(AppContext* ctx, int slot, char* out, int capacity, int* failed)
{
    *failed = 0;
    if (!out || capacity <= 0) return 0;
    int n = 0;
    if (!FileSlotIsOpen(ctx, slot)) {
        *failed = 1;
        out[0] = 0;
        return 0;
    }
    FileSlot& f = SlotOf(ctx, slot);
    while (n < capacity - 1) {
        // A last line without LF also ends here: its bytes are returned and *failed is set as
        // well, so a caller must look at the count before discarding the text.
        if (f.readPos >= f.readLength && !Refill(ctx, f)) {
            *failed = 1;
            break;
        }
        uint8_t c = f.readBuffer[f.readPos++];
        // Dropped bytes take no room in out, so one call can consume more bytes than it stores.
        // The unsigned type keeps bytes from 128 up out of this test.
        if (c < 32 && c != '\n') continue;
        out[n++] = (char)c;
        if (c == '\n') break;
    }
    out[n] = 0;
    return n;
}

int FileSlotWrite(AppContext* ctx, int slot, const void* data, int length)
{
    if (!FileSlotIsOpen(ctx, slot) || !data || length <= 0) return 0;
    FileSlot& f = SlotOf(ctx, slot);
    // Must come before the write, so that the data lands where the script stopped reading and the
    // old block is not served afterwards.
    Settle(ctx, f);
    if (f.host) return WriteHostFile(ctx, f.handle, data, length);
    if (OtherSlotWith(ctx, slot, f.name) >= 0) return 0;
    return WriteBundleFile(ctx, f.handle, data, length) ? length : 0;
}

int FileSlotSeek(AppContext* ctx, int slot, int32_t offset, int whence)
{
    if (!FileSlotIsOpen(ctx, slot)) return 0;
    FileSlot& f = SlotOf(ctx, slot);
    // Makes whence 1 count from the script's position instead of the end of the block.
    Settle(ctx, f);
    if (f.host || f.writes) return RawSeek(ctx, f, offset, whence);
    // A bundle file opened for reading is never extended by a seek.
    int64_t size = BundleFileSize(ctx, f.handle);
    int64_t target;
    switch (whence) {
        case 0: target = offset; break;
        case 1: target = (int64_t)TellBundleFile(ctx, f.handle) + offset; break;
        case 2: target = size + offset; break;
        default: return RawSeek(ctx, f, offset, whence);
    }
    // The target is computed in 64 bits, so a large offset cannot overflow before it is limited.
    // In a file of 100 bytes, 50 past the end gives 100, and -5 from the start gives 0.
    if (target > size) target = size;
    if (target < 0) target = 0;
    return SeekBundleFile(ctx, f.handle, (int32_t)target, 0);
}

int32_t FileSlotTell(AppContext* ctx, int slot)
{
    if (!FileSlotIsOpen(ctx, slot)) return -1;
    FileSlot& f = SlotOf(ctx, slot);
    int32_t position = f.host ? TellHostFile(ctx, f.handle) : TellBundleFile(ctx, f.handle);
    // After a first block of 8192 bytes with 100 consumed, the store says 8192 and the script gets
    // 8192 - 8092 = 100. A negative result is passed on unchanged.
    return position < 0 ? position : position - (f.readLength - f.readPos);
}

int32_t FileSlotSize(AppContext* ctx, int slot)
{
    if (!FileSlotIsOpen(ctx, slot)) return -1;
    FileSlot& f = SlotOf(ctx, slot);
    return f.host ? HostFileSize(ctx, f.handle) : BundleFileSize(ctx, f.handle);
}

// Compares position with size on each call and does not consult the slot's atEnd flag. A closed
// slot counts as at its end.
int FileSlotAtEnd(AppContext* ctx, int slot)
{
    if (!FileSlotIsOpen(ctx, slot)) return 1;
    return FileSlotTell(ctx, slot) >= FileSlotSize(ctx, slot) ? 1 : 0;
}

int FileDelete(AppContext* ctx, int where, const char* name)
{
    if (!name) return 0;
    if (where == 0) return DeleteBundleFile(ctx, name);
    if (!HostPathAllowed(ctx, name)) return 0;
    if (std::remove(name) == 0) return 1;
    struct stat st;
    // lstat does not follow links, so a dangling link that could not be removed still counts as
    // present.
    return lstat(name, &st) != 0 && errno == ENOENT ? 1 : 0;  // already gone counts as gone
}

int32_t FileCopy(AppContext* ctx, const char* source, int sourceWhere, const char* target, int targetWhere)
{
    if (!source || !target) return kCopySourceFailed;
    bool sourceHost = sourceWhere != 0, targetHost = targetWhere != 0;
    // Has to precede the opening of the target, which empties or deletes it; copying a file onto
    // itself would otherwise destroy it.
    if (sourceHost == targetHost &&
        (sourceHost ? SameHostFile(source, target) : SameBundleName(ctx, source, target)))
        return 0;
    OpenFile from{ctx};
    from.host = sourceHost;
    // The source is opened before the target is touched, so a missing source leaves an existing
    // target as it was.
    from.handle = sourceHost ? OpenHostFile(ctx, source, 3) : OpenBundleFile(ctx, source, kBundleOpenRead);
    if (from.handle < 0) return kCopySourceFailed;
    if (OpenInSlot(ctx, target, targetWhere)) return kCopyTargetFailed;
    OpenFile to{ctx};
    to.host = targetHost;
    if (targetHost) {
        to.handle = OpenHostFile(ctx, target, 2);
    } else {
        DeleteBundleFile(ctx, target);
        to.handle = OpenBundleFile(ctx, target, kBundleOpenCreate);
    }
    if (to.handle < 0) return kCopyTargetFailed;
    std::vector<uint8_t> block(kCopyBlock);
    int64_t total = 0;
    bool ok = true;
    for (;;) {
        int n = from.Read(block.data(), kCopyBlock);
        if (n <= 0) break;
        if (!to.Write(block.data(), n)) {
            ok = false;
            break;
        }
        total += n;
    }
    if (ok && !targetHost) TruncateBundleFile(ctx, to.handle, (int32_t)total);
    // Needs the stream still open, so it runs before Close.
    if (ok && targetHost) ok = FlushHost(ctx, to.handle);
    // Closed before RemoveTarget, because a bundle file that is open cannot be deleted.
    to.Close();
    if (!ok) {
        RemoveTarget(ctx, target, targetWhere);
        return kCopyTargetFailed;
    }
    // The count saturates at INT32_MAX for larger host files, as negative values are the failure
    // codes.
    return total > INT32_MAX ? INT32_MAX : (int32_t)total;
}

// Works between host files only, and refuses codec kind 0. The codec state lives across blocks, so
// a character split between two blocks need not be complete in either.
int FileConvert(AppContext* ctx, const char* source, const char* target, int codecKind)
{
    if (!source || !target || !codecKind || SameHostFile(source, target)) return 0;
    OpenFile from{ctx};
    from.host = true;
    from.handle = OpenHostFile(ctx, source, 3);
    if (from.handle < 0 || OpenInSlot(ctx, target, 1)) return 0;
    OpenFile to{ctx};
    to.host = true;
    to.handle = OpenHostFile(ctx, target, 2);
    if (to.handle < 0) return 0;
    CodecState state;
    CodecStart(&state, codecKind);
    std::vector<uint8_t> block(kCopyBlock);
    std::string out;
    out.reserve(kCopyBlock * 2);
    bool ok = true;
    for (;;) {
        int n = from.Read(block.data(), kCopyBlock);
        if (n <= 0) break;
        out.clear();
        if (!CodecRun(&state, block.data(), (size_t)n, &out) || !to.Write(out.data(), (int)out.size())) {
            ok = false;
            break;
        }
    }
    if (ok) {
        out.clear();
        // Writes what the codec still has to put out after the last block; skipping this step
        // could lose the end of the text.
        ok = CodecFinish(&state, &out) && to.Write(out.data(), (int)out.size()) && FlushHost(ctx, to.handle);
    }
    to.Close();
    if (!ok) RemoveTarget(ctx, target, 1);
    return ok ? 1 : 0;
}

int ReadWholeFile(AppContext* ctx, const char* name, int where, std::string* out)
{
    OpenFile file{ctx};
    file.host = where != 0;
    file.handle = file.host ? OpenHostFile(ctx, name, 3) : OpenBundleFile(ctx, name, kBundleOpenRead);
    if (file.handle < 0) return 0;
    // Cleared only after the open succeeded, so on failure the caller's string keeps its content.
    out->clear();
    char block[kCopyBlock];
    for (int n; (n = file.Read(block, (int)sizeof block)) > 0;) out->append(block, (size_t)n);
    return 1;
}
