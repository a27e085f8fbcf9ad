// Bundle building and inspection shared by the bundle tool and the test fixtures: all writing goes
// through the bundle store; the check walks the raw directory and chain table itself so that it can
// report every fault instead of stopping at the first one.
#include "storage/bundle_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "base/app_context.h"
#include "storage/bundle_store.h"

namespace {

// Piece size for copying in both directions, so that host files of any length pass through one
// fixed buffer.
constexpr int kCopyBuffer = 65536;
// Upper limit for the directory of a new bundle, and the capacity passed when a tool opens one.
constexpr int kToolCapacity = 32767;

// Stores the low byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// Integrity faults inside a tool are errors of the running command.
void RecordFault(AppContext* ctx, const char* message) { ctx->bundle.lastFault = message; }

// Moves a recorded fault into error and returns 1. With no fault it returns 0 and leaves error
// alone, so callers then supply their own message. Clearing the fault keeps it from being blamed
// on a later operation.
int TakeFault(AppContext* ctx, std::string& error, const std::string& what)
{
    if (!ctx->bundle.lastFault) return 0;
    error = what + ": " + ctx->bundle.lastFault;
    ctx->bundle.lastFault = nullptr;
    return 1;
}

// Owns a context for one command: on every return path the bundle is closed first, then the
// context it lives in is deleted. It must not be copied, or both copies would delete the same
// context.
struct ContextOwner {
    AppContext* ctx = new AppContext();
    ~ContextOwner()
    {
        CloseBundle(ctx);
        delete ctx;
    }
};

// unique_ptr does not call its deleter for null, so a failed fopen needs no special case.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using HostFile = std::unique_ptr<FILE, FileCloser>;

// Writes data (size bytes) as the whole content of the named bundle file.
int WriteWholeFile(AppContext* ctx, const std::string& name, FILE* source, const std::string* content, std::string& error)
{
    // A name may have one character less than the bundle's name length: 19 when that is 20.
    if (!IsValidBundleName(name.c_str()) || name.size() > (size_t)ctx->bundle.nameLength - 1) {
        error = "invalid bundle file name \"" + name + "\" (letters, digits and  !$()-._~ , at most " +
                std::to_string(ctx->bundle.nameLength - 1) + " characters)";
        return 0;
    }
    // Finds out whether the file exists before the create mode makes that impossible to tell; the
    // cleanup after a failed write depends on it.
    int probe = OpenBundleFile(ctx, name.c_str(), kBundleOpenRead);
    bool existed = probe >= 0;
    CloseBundleFile(ctx, probe);
    // A fault left by the probe must not be reported as the reason for a failed create.
    ctx->bundle.lastFault = nullptr;
    int handle = OpenBundleFile(ctx, name.c_str(), kBundleOpenCreate);
    if (handle < 0) {
        if (!TakeFault(ctx, error, name)) error = name + ": cannot create the file in the bundle";
        // Recognises the store's message by its wording, so a change to that text in the store
        // must be made here too.
        if (error.find("Maximum number of files") != std::string::npos) error = name + ": the bundle's directory is full";
        return 0;
    }
    int ok = 1;
    int32_t total = 0;
    if (content) {
        size_t done = 0;
        while (ok && done < content->size()) {
            // Content of 150000 bytes goes out as 65536, 65536 and 18928. Empty content skips the
            // loop and gives a file of length 0.
            int n = (int)std::min<size_t>(kCopyBuffer, content->size() - done);
            ok = WriteBundleFile(ctx, handle, content->data() + done, n);
            done += (size_t)n;
        }
        total = (int32_t)done;
    } else {
        std::vector<char> buffer(kCopyBuffer);
        size_t n;
        while (ok && (n = std::fread(buffer.data(), 1, buffer.size(), source)) > 0) {
            ok = WriteBundleFile(ctx, handle, buffer.data(), (int)n);
            total += (int32_t)n;
        }
    }
    // Sets the length to what was written, so that no tail of a longer earlier content remains. It
    // is skipped after a failed write.
    if (ok) TruncateBundleFile(ctx, handle, total);
    CloseBundleFile(ctx, handle);
    if (!ok) {
        if (!TakeFault(ctx, error, name)) error = name + ": the bundle has no room left for the file";
        // Only a file this call created is removed. One that existed before has already been
        // overwritten in part, so the message says so instead.
        if (!existed) DeleteBundleFile(ctx, name.c_str());  // no half-written new file stays behind
        else error += " (the file in the bundle now holds only its first part)";
        return 0;
    }
    return 1;
}

}  // namespace

int CreateEmptyBundle(const std::string& path, int directoryCapacity, int nameLength, std::string& error, int maxBlocks)
{
    // Entry 0 of the directory holds the bundle header, so 2 is the smallest capacity with room
    // for a file.
    if (directoryCapacity < 2 || directoryCapacity > kToolCapacity) {
        error = "directory capacity must be between 2 and " + std::to_string(kToolCapacity);
        return 0;
    }
    if (nameLength < kBundleMinNameLength || nameLength > kBundleMaxNameLength) {
        error = "name length must be between " + std::to_string(kBundleMinNameLength) + " and " +
                std::to_string(kBundleMaxNameLength);
        return 0;
    }
    // Each entry is the name field plus 10 bytes. With name length 30 and capacity 100 the entries
    // take 40 bytes each and the chain table starts at 4000.
    int entrySize = nameLength + 10;
    uint32_t chainOffset = (uint32_t)(directoryCapacity * entrySize);
    // Header, directory and chain table, with two bytes per block, rounded up to whole blocks. In
    // the same example 1000 blocks add 2000 bytes, so 6000 bytes are rounded up.
    uint32_t reserved = (chainOffset + 2 * (uint32_t)maxBlocks + kBundleBlockSize - 1) / kBundleBlockSize;
    // At least one data block must remain behind the reserved ones.
    if (maxBlocks > kBundleMaxBlocks || reserved + 1 > (uint32_t)maxBlocks) {
        error = "the block limit must leave room for data blocks after the " + std::to_string(reserved) +
                " reserved blocks and be at most " + std::to_string(kBundleMaxBlocks);
        return 0;
    }
    // The zeroed image doubles as the initial state: the directory is empty, and a chain value of
    // 0 marks a block that is not in use.
    std::vector<uint8_t> image((size_t)reserved * kBundleBlockSize, 0);
    // Eight bytes: the seven characters and their terminating zero.
    std::memcpy(image.data(), "zad-zad", 8);
    PutLe32(&image[12], reserved);
    image[20] = (uint8_t)nameLength;
    image[21] = 0;
    // The header has the shape of a directory entry: behind the name part come 4, 2 and 4 bytes,
    // which end exactly at the entry size of nameLength + 10.
    PutLe32(&image[nameLength], chainOffset);
    image[nameLength + 4] = 0xFF;
    image[nameLength + 5] = 0xFF;
    std::memcpy(&image[nameLength + 6], "0107", 4);
    // The "x" makes fopen fail when the file exists, so an existing bundle is never overwritten.
    // BuildBundle removes the old file first for this reason.
    FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) {
        error = path + ": cannot create the bundle (" + (std::filesystem::exists(path) ? "file exists" : "cannot write") + ")";
        return 0;
    }
    bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    // Buffered data may fail to reach the disk only at fclose, so its result counts. The &= form
    // closes the file even after a failed write.
    ok &= std::fclose(f) == 0;
    if (!ok) error = path + ": write failed";
    return ok ? 1 : 0;
}

int OpenBundleForTool(AppContext* ctx, const std::string& path, std::string& error)
{
    // Set before the bundle is opened, so that faults raised while opening are already recorded
    // for TakeFault.
    ctx->bundle.faultHandler = RecordFault;
    int rc = OpenBundle(ctx, path.c_str(), kToolCapacity);
    if (rc == 1) return 1;
    if (rc == 0) error = path + ": cannot open the file for reading and writing";
    if (rc == -1) error = path + ": not a bundle (signature missing)";
    if (rc == -2) error = path + ": unsupported bundle version or damaged header";
    return 0;
}

int AddHostFile(AppContext* ctx, const std::string& hostPath, const std::string& name, std::string& error)
{
    HostFile f(std::fopen(hostPath.c_str(), "rb"));
    // On some platforms fopen succeeds on a folder and only reading fails, hence the separate
    // test.
    if (!f || std::filesystem::is_directory(hostPath)) {
        error = hostPath + ": cannot read the file";
        return 0;
    }
    return WriteWholeFile(ctx, name, f.get(), nullptr, error);
}

int AddHostPath(AppContext* ctx, const std::string& hostPath, std::vector<std::string>* added, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::pair<std::string, std::string>> files;  // host path, bundle name
    if (fs::is_directory(hostPath, ec)) {
        // Takes only the regular files directly in the folder; subfolders are not entered.
        for (const auto& entry : fs::directory_iterator(hostPath, ec))
            if (entry.is_regular_file()) files.push_back({entry.path().string(), entry.path().filename().string()});
        if (ec) {
            error = hostPath + ": cannot list the folder";
            return 0;
        }
        // Directory iteration has no defined order. Sorting by host path gives the same order in
        // the bundle on each run.
        std::sort(files.begin(), files.end());
    } else if (fs::exists(hostPath, ec)) {
        files.push_back({hostPath, fs::path(hostPath).filename().string()});
    } else {
        error = hostPath + ": no such file or folder";
        return 0;
    }
    int maxName = ctx->bundle.nameLength - 1;
    // All names are checked before the first write, so one bad name leaves the bundle unchanged.
    for (const auto& [path, name] : files)
        if (!IsValidBundleName(name.c_str()) || (int)name.size() > maxName) {
            error = path + ": invalid bundle file name \"" + name + "\" (letters, digits and  !$()-._~ , at most " +
                    std::to_string(maxName) + " characters)";
            return 0;
        }
    for (const auto& [path, name] : files) {
        // Stops at the first failure; files added before it stay in the bundle, and "added" names
        // exactly those.
        if (!AddHostFile(ctx, path, name, error)) return 0;
        if (added) added->push_back(name);
    }
    return 1;
}

int AddContents(AppContext* ctx, const std::vector<std::pair<std::string, std::string>>& files, std::string& error)
{
    // Files are written in the given order, and those before a failure stay.
    for (const auto& [name, content] : files)
        if (!WriteWholeFile(ctx, name, nullptr, &content, error)) return 0;
    return 1;
}

int ListBundleFiles(AppContext* ctx, std::vector<BundleListing>& files, std::string& error)
{
    BundleEntryInfo entry;
    // Index 0 is the header. State 0 ends the directory, while a negative state marks an entry to
    // pass over. Results are appended to whatever the vector already holds.
    for (int index = 1; index < ctx->bundle.directoryCapacity; index++) {
        int state = ReadBundleEntry(ctx, index, &entry);
        if (state == 0) break;
        if (state > 0) files.push_back({entry.name, entry.size, entry.revision});
    }
    return 1;
}

int ExtractBundleFile(AppContext* ctx, const std::string& name, const std::string& hostPath, std::string& error)
{
    // The bundle file is opened first, so that an unknown name does not create or empty a host
    // file.
    int handle = OpenBundleFile(ctx, name.c_str(), kBundleOpenRead);
    if (handle < 0) {
        if (!TakeFault(ctx, error, name)) error = name + ": no such file in the bundle";
        return 0;
    }
    HostFile f(std::fopen(hostPath.c_str(), "wb"));
    if (!f) {
        CloseBundleFile(ctx, handle);
        error = hostPath + ": cannot write the file";
        return 0;
    }
    std::vector<char> buffer(kCopyBuffer);
    int64_t total = 0;
    int n;
    bool ok = true;
    while ((n = ReadBundleFile(ctx, handle, buffer.data(), (int)buffer.size())) > 0) {
        ok &= std::fwrite(buffer.data(), 1, (size_t)n, f.get()) == (size_t)n;
        total += n;
    }
    // Needs the open handle, so it is read before the close and compared with the bytes copied
    // further down.
    int32_t size = BundleFileSize(ctx, handle);
    CloseBundleFile(ctx, handle);
    // release() hands the file over, so the owner does not close it a second time and the result
    // of fclose can be checked.
    ok &= std::fclose(f.release()) == 0;
    if (!ok) {
        error = hostPath + ": write failed";
        return 0;
    }
    // A chain that ends early shows only as a short read. The host file keeps the bytes that were
    // read.
    if (total != size) {
        error = name + ": the bundle ends inside the file (" + std::to_string(total) + " of " + std::to_string(size) +
                " bytes read)";
        return 0;
    }
    return 1;
}

int DeleteFromBundle(AppContext* ctx, const std::string& name, std::string& error)
{
    if (DeleteBundleFile(ctx, name.c_str())) return 1;
    // The plain message is used only when the store recorded no fault of its own.
    if (!TakeFault(ctx, error, name)) error = name + ": no such file in the bundle";
    return 0;
}

int SetRevisionInBundle(AppContext* ctx, const std::string& name, uint32_t value, std::string& error)
{
    int handle = OpenBundleFile(ctx, name.c_str(), kBundleOpenExisting);
    if (handle < 0) {
        if (!TakeFault(ctx, error, name)) error = name + ": no such file in the bundle";
        return 0;
    }
    SetBundleFileRevision(ctx, handle, value);
    CloseBundleFile(ctx, handle);
    return 1;
}

int GetRevisionInBundle(AppContext* ctx, const std::string& name, uint32_t* value, std::string& error)
{
    // The handle only proves that the file exists; the revision is then read by name, a call that
    // could not report a missing file here. On failure *value is left unchanged.
    int handle = OpenBundleFile(ctx, name.c_str(), kBundleOpenRead);
    if (handle < 0) {
        if (!TakeFault(ctx, error, name)) error = name + ": no such file in the bundle";
        return 0;
    }
    CloseBundleFile(ctx, handle);
    *value = BundleFileRevision(ctx, name.c_str());
    return 1;
}

// Follows the chain of each directory entry and claims its blocks in "owner", then looks for
// blocks in use that nobody claimed. Faults are collected and the walk goes on; only a failed open
// ends the check at once. The result is 1 when "problems" is empty at the end, so the caller must
// pass an empty vector.
int CheckBundle(const std::string& path, std::vector<std::string>& problems)
{
    ContextOwner context;
    AppContext* ctx = context.ctx;
    std::string error;
    if (!OpenBundleForTool(ctx, path, error)) {
        problems.push_back(error);
        return 0;
    }
    const StorageBlock& s = ctx->bundle;
    auto problem = [&](const std::string& text) { problems.push_back(text); };
    if (s.hostFileLength % kBundleBlockSize != 0)
        problem("the bundle's length " + std::to_string(s.hostFileLength) + " is not a whole number of blocks");
    // Rounds up, so a partly filled last block still counts as present after its length has been
    // reported above.
    int64_t fileBlocks = (s.hostFileLength + kBundleBlockSize - 1) / kBundleBlockSize;
    // 0 can mean "no owner" because directory indices start at 1.
    std::vector<int> owner(s.chainCapacity, 0);  // directory index of the file using each block
    std::map<std::string, int> seen;
    BundleEntryInfo entry;
    int index = 1;
    for (; index < s.directoryCapacity; index++) {
        int state = ReadBundleEntry(ctx, index, &entry);
        if (state == 0) break;
        if (state < 0) continue;
        std::string label = "entry " + std::to_string(index) + " \"" + entry.name + "\"";
        if (!IsValidBundleName(entry.name)) problem(label + ": invalid name");
        std::string key = entry.name;
        // Names that differ only in case count as the same name. The unsigned char parameter keeps
        // tolower within its defined range.
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return (char)std::tolower(c); });
        // The first entry keeps the key, so a third entry of that name is reported against the
        // first as well.
        if (seen.count(key)) problem(label + ": same name as entry " + std::to_string(seen[key]));
        else seen[key] = index;
        // A size of 0 needs no block, and one byte more than a block needs two. The 64-bit sum
        // cannot overflow for large sizes.
        int64_t needed = ((int64_t)entry.size + kBundleBlockSize - 1) / kBundleBlockSize;
        int64_t count = 0;
        int block = entry.firstBlock;
        while (block != -1) {
            // The range test must come before "owner" and the chain table are indexed with the
            // block number.
            if (block < s.reservedBlocks || block >= s.chainCapacity) {
                problem(label + ": block number " + std::to_string(block) + " outside the data area");
                break;
            }
            if (block >= fileBlocks) {
                problem(label + ": block " + std::to_string(block) + " lies beyond the end of the bundle");
                break;
            }
            // This also guarantees an end: each step claims a new block, so a chain that loops is
            // stopped when it meets a block of its own.
            if (owner[block]) {
                problem(label + ": block " + std::to_string(block) + (owner[block] == index ? " repeats in its own chain" : " also belongs to entry " + std::to_string(owner[block])));
                break;
            }
            owner[block] = index;
            count++;
            block = s.chainTable[block];
        }
        // The count is compared only for chains that reached their end mark; a chain cut short
        // above has already been reported.
        if (block == -1 && count != needed)
            problem(label + ": size " + std::to_string(entry.size) + " needs " + std::to_string(needed) +
                    " blocks, the chain holds " + std::to_string(count));
    }
    // Blocks behind the point where a damaged chain was abandoned have no owner either, so they
    // can show up here as a consequence of that fault.
    for (int b = s.reservedBlocks; b < s.chainCapacity && b < fileBlocks; b++)
        if (s.chainTable[b] != 0 && !owner[b]) problem("block " + std::to_string(b) + " is marked in use but belongs to no file");
    return problems.empty() ? 1 : 0;
}

int BuildBundle(const std::string& bundlePath, const std::vector<std::string>& sources, std::string& error)
{
    std::error_code ec;
    // A failed removal is not reported here: CreateEmptyBundle then finds the file still there and
    // gives the error.
    std::filesystem::remove(bundlePath, ec);
    if (!CreateEmptyBundle(bundlePath, kBundleDefaultDirectory, kBundleDefaultNameLength, error)) return 0;
    // Declared after the creation step, so the bundle is closed on each return below. A failing
    // source leaves the bundle with what was added so far.
    ContextOwner owner;
    if (!OpenBundleForTool(owner.ctx, bundlePath, error)) return 0;
    // Folder names are not kept, so sources with the same file name end up as one file holding the
    // last content.
    for (const auto& source : sources)
        if (!AddHostPath(owner.ctx, source, nullptr, error)) return 0;
    return 1;
}
