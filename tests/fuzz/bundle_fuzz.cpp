// Opens arbitrary bytes as a bundle and uses it the way the runtime does: lists the directory,
// reads every file, then creates, writes, seeks, truncates, copies and deletes files. Integrity
// faults are caught by a handler (the operation fails); anything else must neither crash, loop,
// nor touch memory it does not own. The structure check of the bundle tool runs over it too.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"

namespace {

void IgnoreFault(AppContext* ctx, const char* message) { ctx->bundle.lastFault = message; }

std::string ScratchPath()
{
    char path[64];
    std::snprintf(path, sizeof path, "bundle_fuzz_%d.zad", (int)getpid());
    return path;
}

void Exercise(AppContext* ctx, const uint8_t* data, size_t size)
{
    char name[64];
    std::vector<std::string> names;
    for (int ok = FindFirstBundleFile(ctx, "*", name, sizeof name); ok && names.size() < 256;
         ok = FindNextBundleFile(ctx, name, sizeof name))
        names.push_back(name);
    static uint8_t buffer[8192];
    for (const auto& n : names) {
        int h = OpenBundleFile(ctx, n.c_str(), kBundleOpenRead);
        if (h < 0) continue;
        int32_t fileSize = BundleFileSize(ctx, h);
        int64_t total = 0;
        int got;
        while ((got = ReadBundleFile(ctx, h, buffer, sizeof buffer)) > 0) total += got;
        if (total > fileSize) __builtin_trap();  // never more than the file holds
        BundleFileRevision(ctx, n.c_str());
        CloseBundleFile(ctx, h);
    }
    // Writing paths, with small sizes taken from the input.
    int w = OpenBundleFile(ctx, "fuzz.tmp", kBundleOpenAlways);
    if (w >= 0) {
        size_t piece = size < 5000 ? size : 5000;
        WriteBundleFile(ctx, w, data, (int)piece);
        SeekBundleFile(ctx, w, (int32_t)(size % 9000), 0);
        WriteBundleFile(ctx, w, data, (int)(piece / 2));
        TruncateBundleFile(ctx, w, (int32_t)(size % 4000));
        SetBundleFileRevision(ctx, w, (uint32_t)size);
        CloseBundleFile(ctx, w);
    }
    if (!names.empty()) {
        CopyBundleFile(ctx, names.back().c_str(), "fuzz.copy", buffer, sizeof buffer);
        DeleteBundleFile(ctx, names.back().c_str());
    }
    DeleteBundleFile(ctx, "fuzz.tmp");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = ScratchPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    AppContext* ctx = new AppContext();
    ctx->bundle.faultHandler = IgnoreFault;
    if (OpenBundle(ctx, path.c_str(), 200) == 1) Exercise(ctx, data, size);
    CloseBundle(ctx);
    delete ctx;

    // The structure check reads the same bytes (rewritten: the exercise above changed the file).
    f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        std::vector<std::string> problems;
        CheckBundle(path, problems);
    }
    std::remove(path.c_str());
    return 0;
}
