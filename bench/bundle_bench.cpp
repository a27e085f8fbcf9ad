// Bundle store throughput against plain host files: a 10 MB file written and read in 3072-byte and
// 64 KB pieces, and opening a file by name in a full 200-entry directory (host reads per open).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"
#include "storage/host_files.h"

namespace {

// 10,485,760 bytes: 160 pieces of 64 KB exactly, but 3,413 pieces of 3072 bytes and a rest of
// 1024.
constexpr int kFileSize = 10 * 1024 * 1024;

std::string WorkPath(const char* name)
{
    // The folder is made once, on the first call. The process id in its name keeps two runs at the
    // same time from using each other's files.
    static std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / ("lumo_bundle_bench_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir + "/" + name;
}

std::vector<char> Payload()
{
    std::vector<char> data(kFileSize);
    // A fixed seed gives the same bytes on every call. The unsigned arithmetic wraps by design,
    // and the top byte is taken because the low bits of such a generator repeat after short
    // periods.
    uint32_t x = 12345;
    for (auto& c : data) c = (char)((x = x * 1103515245 + 12345) >> 24);
    return data;
}

void FreshBundle(const std::string& path)
{
    std::string error;
    // Removing the old file first means that nothing written in an earlier round is left in the
    // new bundle.
    std::remove(path.c_str());
    if (!CreateEmptyBundle(path, 200, 54, error)) std::fprintf(stderr, "%s\n", error.c_str());
}

void BundleWrite(benchmark::State& state)
{
    const int piece = (int)state.range(0);
    std::vector<char> data = Payload();
    std::string path = WorkPath("write.zad");
    for (auto _ : state) {
        // Only the creation of the empty bundle is left out. Making the context, opening, writing
        // and closing are all timed.
        state.PauseTiming();
        FreshBundle(path);
        state.ResumeTiming();
        AppContext* ctx = new AppContext();
        OpenBundle(ctx, path.c_str(), 200);
        int h = OpenBundleFile(ctx, "big.bin", kBundleOpenCreate);
        // The last piece is cut to what remains: with 3072-byte pieces it is 1024 bytes.
        for (int done = 0; done < kFileSize; done += piece)
            WriteBundleFile(ctx, h, data.data() + done, std::min(piece, kFileSize - done));
        // File, bundle and context are closed in this order inside the timed part, so work put off
        // until closing counts as well.
        CloseBundleFile(ctx, h);
        CloseBundle(ctx);
        delete ctx;
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)kFileSize);
}

void PlainWrite(benchmark::State& state)
{
    const int piece = (int)state.range(0);
    std::vector<char> data = Payload();
    std::string path = WorkPath("write.bin");
    // One context serves all rounds here, while BundleWrite makes a new one in each.
    AppContext* ctx = new AppContext();
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
        // Mode 2 is used here for writing a file and mode 3 in PlainRead for reading it back.
        int h = OpenHostFile(ctx, path.c_str(), 2);
        for (int done = 0; done < kFileSize; done += piece)
            WriteHostFile(ctx, h, data.data() + done, std::min(piece, kFileSize - done));
        CloseHostFile(ctx, h);
    }
    delete ctx;
    state.SetBytesProcessed(state.iterations() * (int64_t)kFileSize);
}

void BundleRead(benchmark::State& state)
{
    const int piece = (int)state.range(0);
    std::string path = WorkPath("read.zad");
    std::vector<char> data = Payload();
    FreshBundle(path);
    AppContext* ctx = new AppContext();
    OpenBundle(ctx, path.c_str(), 200);
    int h = OpenBundleFile(ctx, "big.bin", kBundleOpenCreate);
    // The file is written once in a single call before the loop, so the piece size affects the
    // reads only.
    WriteBundleFile(ctx, h, data.data(), kFileSize);
    CloseBundleFile(ctx, h);
    std::vector<char> buffer(piece);
    int64_t total = 0;
    for (auto _ : state) {
        h = OpenBundleFile(ctx, "big.bin", kBundleOpenRead);
        int n;
        while ((n = ReadBundleFile(ctx, h, buffer.data(), piece)) > 0) total += n;
        CloseBundleFile(ctx, h);
    }
    CloseBundle(ctx);
    delete ctx;
    // The total covers all rounds. The read loop ends on zero as well as on a negative result, so
    // this comparison is what tells a complete read from one that stopped early.
    if (total != state.iterations() * (int64_t)kFileSize) state.SkipWithError("short read");
    state.SetBytesProcessed(total);
}

void PlainRead(benchmark::State& state)
{
    const int piece = (int)state.range(0);
    std::string path = WorkPath("read.bin");
    std::vector<char> data = Payload();
    AppContext* ctx = new AppContext();
    // Same plan as BundleRead: write once untimed, then time opening, reading to the end and
    // closing.
    int h = OpenHostFile(ctx, path.c_str(), 2);
    WriteHostFile(ctx, h, data.data(), kFileSize);
    CloseHostFile(ctx, h);
    std::vector<char> buffer(piece);
    int64_t total = 0;
    for (auto _ : state) {
        h = OpenHostFile(ctx, path.c_str(), 3);
        int n;
        while ((n = ReadHostFile(ctx, h, buffer.data(), piece)) > 0) total += n;
        CloseHostFile(ctx, h);
    }
    delete ctx;
    if (total != state.iterations() * (int64_t)kFileSize) state.SkipWithError("short read");
    state.SetBytesProcessed(total);
}

// Opening by name in a full directory: after the first open has built the name cache, each open
// reads only the matching entry. The counters show host reads of directory entries per open.
void OpenByName(benchmark::State& state)
{
    std::string path = WorkPath("full.zad");
    FreshBundle(path);
    AppContext* ctx = new AppContext();
    std::string error;
    OpenBundleForTool(ctx, path, error);
    std::vector<std::pair<std::string, std::string>> files;
    // Makes page1.htm to page199.htm, each with a tiny body such as "<p>7", since only the opening
    // is of interest.
    for (int i = 1; i < 200; i++) files.push_back({"page" + std::to_string(i) + ".htm", "<p>" + std::to_string(i)});
    AddContents(ctx, files, error);
    CloseBundle(ctx);
    // Cleared before the bundle is opened again, so that no handler set while filling it carries
    // over.
    ctx->bundle.faultHandler = nullptr;
    OpenBundle(ctx, path.c_str(), 200);
    CloseBundleFile(ctx, OpenBundleFile(ctx, "page1.htm", kBundleOpenRead));  // builds the cache
    // The counters are noted after the first open, so filling the directory and building the cache
    // do not count in the averages below.
    int64_t readsBefore = ctx->bundle.directoryReads, hostBefore = ctx->bundle.hostReads;
    int64_t opens = 0;
    int i = 0;
    for (auto _ : state) {
        // Going round all 199 names spreads the opens over the directory instead of repeating one
        // entry.
        const std::string& name = files[(size_t)(i++ % 199)].first;
        int h = OpenBundleFile(ctx, name.c_str(), kBundleOpenRead);
        benchmark::DoNotOptimize(h);
        CloseBundleFile(ctx, h);
        opens++;
    }
    // The growth of each counter divided by the opens: 500 reads in 500 opens would show as 1.
    state.counters["entry_reads_per_open"] = (double)(ctx->bundle.directoryReads - readsBefore) / (double)opens;
    state.counters["host_reads_per_open"] = (double)(ctx->bundle.hostReads - hostBefore) / (double)opens;
    CloseBundle(ctx);
    delete ctx;
}

}  // namespace

BENCHMARK(BundleWrite)->Arg(3072)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWrite)->Arg(3072)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BundleRead)->Arg(3072)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRead)->Arg(3072)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenByName)->Unit(benchmark::kMicrosecond);
