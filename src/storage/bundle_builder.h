// Bundle building and inspection for tools and tests: create an empty bundle, add host files and
// folders, list, extract, delete, set revisions and verify a bundle's structure. Everything goes
// through the bundle store, so tools write exactly what the runtime reads.
// Results: 1 success, 0 failure with a message in `error`.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct AppContext;

constexpr int kBundleDefaultDirectory = 200;

// Writes a new empty bundle: header, a directory of directoryCapacity entries (the header
// included), a chain table for at least maxBlocks blocks (the reserved blocks included; at most
// 32768; the table fills its last reserved block),
// version "0107". Fails when the file exists.
int CreateEmptyBundle(const std::string& path, int directoryCapacity, int nameLength, std::string& error,
                      int maxBlocks = 32768);

// Opens a bundle in ctx with its whole directory visible; integrity faults become errors of the
// operation instead of ending the process. Close it with CloseBundle.
int OpenBundleForTool(AppContext* ctx, const std::string& path, std::string& error);

// Adds (or replaces) one host file under the given bundle name; the revision of a replaced file
// stays, a new file gets 0.
int AddHostFile(AppContext* ctx, const std::string& hostPath, const std::string& name, std::string& error);
// Adds a host file under its own name, or every regular file of a folder (not its subfolders).
// All names are checked before anything is written. `added` receives the bundle names.
int AddHostPath(AppContext* ctx, const std::string& hostPath, std::vector<std::string>* added, std::string& error);
// Adds files given as {name, content} pairs.
int AddContents(AppContext* ctx, const std::vector<std::pair<std::string, std::string>>& files, std::string& error);

struct BundleListing {
    std::string name;
    uint32_t size;
    uint32_t revision;
};
// Every live file of the directory in directory order (the header entry left out).
int ListBundleFiles(AppContext* ctx, std::vector<BundleListing>& files, std::string& error);

// Writes one bundle file to a host path.
int ExtractBundleFile(AppContext* ctx, const std::string& name, const std::string& hostPath, std::string& error);
int DeleteFromBundle(AppContext* ctx, const std::string& name, std::string& error);
int SetRevisionInBundle(AppContext* ctx, const std::string& name, uint32_t value, std::string& error);
int GetRevisionInBundle(AppContext* ctx, const std::string& name, uint32_t* value, std::string& error);

// Verifies the chains against the sizes and the directory; fills `problems` with one line per
// fault found and changes nothing. What a write interrupted by a kill leaves behind (blocks that
// belong to no file, a chain running past its file's size into such blocks, a last block cut short
// that belongs to no file) is repaired whenever the bundle is opened: with `leftovers` given those
// lines go there instead of into `problems`. Returns 1 when there are no problems.
int CheckBundle(const std::string& path, std::vector<std::string>& problems, std::vector<std::string>* leftovers = nullptr);

// Creates bundlePath anew (replacing an existing file) with default geometry and adds the sources
// (files or folders).
int BuildBundle(const std::string& bundlePath, const std::vector<std::string>& sources, std::string& error);
