// Compression of transfer files: encoding and decoding speed (bytes of uncompressed data per
// second) and the compressed size ("ratio" = compressed / original) on a text corpus and a binary
// file, with zlib at levels 6 and 9 on the same data as a yardstick.
//   text:   the licence texts of /usr/share/common-licenses (about 260 KB of English prose)
//   binary: the SQLite shared library (about 1.4 MB of machine code and tables)
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "data/compression.h"
#include "base/app_context.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector and no exception; BinaryFile relies on
    // that to choose its substitute.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const Bytes& TextCorpus() {
    static const Bytes corpus = [] {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        // With the error code overload a missing folder yields an end iterator instead of an
        // exception, so the loop simply does not run.
        for (const auto& e : std::filesystem::directory_iterator("/usr/share/common-licenses", ec)) {
            // Symbolic links are left out so that a text reachable under several names is not
            // counted more than once.
            if (e.is_regular_file() && !e.is_symlink()) files.push_back(e.path());
        }
        // Directory order is unspecified. Sorting fixes the order of the joined texts, and with it
        // the compressed size, from run to run.
        std::sort(files.begin(), files.end());
        Bytes all;
        for (const auto& f : files) {
            Bytes b = ReadWhole(f);
            all.insert(all.end(), b.begin(), b.end());
        }
        return all;
    }();
    return corpus;
}

const Bytes& BinaryFile() {
    static const Bytes file = [] {
        Bytes b = ReadWhole("/usr/lib/x86_64-linux-gnu/libsqlite3.so.0");
        if (b.empty()) {  // elsewhere: structured pseudo-binary data of the same size
            // The fixed seed repeats the same data in every run. Records are 16 bytes long, so the
            // loop ends after 87,500 of them with exactly 1,400,000 bytes.
            std::mt19937 rng(1);
            for (uint32_t i = 0; b.size() < 1400000; i++) {
                // A rising number, a random value below 4096 and two constant words: partly
                // predictable, so there is something to compress.
                uint32_t rec[4] = {i, static_cast<uint32_t>(rng() % 4096), 0, 0x48c78948u};
                const auto* p = reinterpret_cast<const unsigned char*>(rec);
                b.insert(b.end(), p, p + sizeof rec);
            }
        }
        return b;
    }();
    return file;
}

const Bytes& Data(int64_t which) { return which == 0 ? TextCorpus() : BinaryFile(); }
const char* DataName(int64_t which) { return which == 0 ? "text" : "binary"; }

void Report(benchmark::State& state, const Bytes& data, size_t compressedSize) {
    // Speed is based on the uncompressed size for encoding and decoding alike, which makes the two
    // directions comparable. A ratio of 0.4 means that 100 bytes became 40.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["ratio"] = static_cast<double>(compressedSize) / static_cast<double>(data.size());
    state.counters["bytes"] = static_cast<double>(data.size());
    // The label comes from the first benchmark argument, so every benchmark that calls Report must
    // have the data choice there.
    state.SetLabel(DataName(state.range(0)));
}

void BM_LzEncode(benchmark::State& state) {
    const Bytes& data = Data(state.range(0));
    Bytes stream;
    for (auto _ : state) {
        // Emptied so that the size reported after the loop is that of one encoding. The capacity
        // stays, so later rounds can reuse the memory.
        stream.clear();
        LzEncodeMemory(data.data(), static_cast<uint32_t>(data.size()), &stream);
        benchmark::DoNotOptimize(stream.data());
    }
    // The header size is added to make the ratio that of a whole transfer file, in line with
    // BM_EncodeNV, which takes the size of a real one.
    Report(state, data, stream.size() + kTransferHeaderSize);
}

void BM_LzDecode(benchmark::State& state) {
    const Bytes& data = Data(state.range(0));
    Bytes stream;
    LzEncodeMemory(data.data(), static_cast<uint32_t>(data.size()), &stream);
    Bytes back;
    // The room for the result is set aside before the loop so that growing the vector does not
    // weigh on the decoding time.
    back.reserve(data.size());
    for (auto _ : state) {
        back.clear();
        LzDecodeMemory(stream.data(), static_cast<uint32_t>(stream.size()),
                       static_cast<uint32_t>(data.size()), &back);
        benchmark::DoNotOptimize(back.data());
    }
    // Compares the result of the last round, after timing has ended.
    if (back != data) state.SkipWithError("round trip differs");
    Report(state, data, stream.size() + kTransferHeaderSize);
}

Bytes ZlibCompress(const Bytes& data, int level) {
    // compressBound gives the largest possible result. compress2 takes size as the room available
    // and replaces it with the length written, to which the vector is then cut.
    uLongf size = compressBound(data.size());
    Bytes out(size);
    compress2(out.data(), &size, data.data(), data.size(), level);
    out.resize(size);
    return out;
}

void BM_ZlibEncode(benchmark::State& state) {
    const Bytes& data = Data(state.range(0));
    int level = static_cast<int>(state.range(1));
    Bytes out;
    for (auto _ : state) {
        // The output vector is allocated anew in each call and that is part of the time, whereas
        // BM_LzEncode keeps its vector.
        out = ZlibCompress(data, level);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, data, out.size());
}

void BM_ZlibDecode(benchmark::State& state) {
    const Bytes& data = Data(state.range(0));
    Bytes packed = ZlibCompress(data, static_cast<int>(state.range(1)));
    Bytes back(data.size());
    for (auto _ : state) {
        // uncompress overwrites size with the number of bytes produced, so the full capacity must
        // be set again in every round.
        uLongf size = back.size();
        uncompress(back.data(), &size, packed.data(), packed.size());
        benchmark::DoNotOptimize(back.data());
    }
    if (back != data) state.SkipWithError("round trip differs");
    Report(state, data, packed.size());
}

// The whole file operations on a bundle in the temporary folder: reading through a 16 KB chunk
// buffer, 500-byte writes into the bundle, the header.
struct BundleBench {
    // Null after construction means that the setup failed; users must test it before anything
    // else.
    AppContext* ctx = nullptr;
    std::filesystem::path path;
    char buffer[16384];

    explicit BundleBench(const Bytes& data) {
        path = std::filesystem::temp_directory_path() / "lumo_compression_bench.zad";
        // The name is the same in every run, so a file left by an earlier one has to go first.
        std::filesystem::remove(path);
        std::string error;
        ctx = new AppContext();
        // The steps depend on each other and stop at the first failure: create the bundle, open
        // it, then store the data as source.dat.
        if (!BuildBundle(path.string(), {}, error) || !OpenBundleForTool(ctx, path.string(), error) ||
            !AddContents(ctx, {{"source.dat", std::string(data.begin(), data.end())}}, error)) {
            CloseBundle(ctx);
            delete ctx;
            ctx = nullptr;
        }
    }
    ~BundleBench() {
        if (ctx != nullptr) {
            CloseBundle(ctx);
            delete ctx;
        }
        // The file is removed only after the bundle has been closed.
        std::filesystem::remove(path);
    }
};

void BM_EncodeNV(benchmark::State& state) {
    const Bytes& data = Data(state.range(0));
    BundleBench b(data);
    if (b.ctx == nullptr) return state.SkipWithError("no bundle");
    for (auto _ : state) {
        if (EncodeNV(b.ctx, "source.dat", "packed.lz", b.buffer, sizeof b.buffer, 0) != 1) {
            return state.SkipWithError("EncodeNV failed");
        }
    }
    // Opened only to ask its size. This is the stored file itself, so no header size is added.
    int h = OpenBundleFile(b.ctx, "packed.lz", kBundleOpenRead);
    Report(state, data, static_cast<size_t>(BundleFileSize(b.ctx, h)));
    CloseBundleFile(b.ctx, h);
}

void BM_DecodeNV(benchmark::State& state) {
    const Bytes& data = Data(state.range(0));
    BundleBench b(data);
    // The packed file is made once, outside the timing. The message covers a failed setup and a
    // failed encoding alike.
    if (b.ctx == nullptr || EncodeNV(b.ctx, "source.dat", "packed.lz", b.buffer, sizeof b.buffer, 0) != 1) {
        return state.SkipWithError("no bundle");
    }
    for (auto _ : state) {
        if (DecodeNV(b.ctx, "packed.lz", "restored.dat", b.buffer, sizeof b.buffer, 1) != 1) {
            return state.SkipWithError("DecodeNV failed");
        }
    }
    // The size of the packed input is reported, not that of the restored file, so the ratio means
    // the same as in BM_EncodeNV.
    int h = OpenBundleFile(b.ctx, "packed.lz", kBundleOpenRead);
    Report(state, data, static_cast<size_t>(BundleFileSize(b.ctx, h)));
    CloseBundleFile(b.ctx, h);
}

}  // namespace

BENCHMARK(BM_EncodeNV)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeNV)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Four runs each: both data sets (first argument) at levels 6 and 9 (second argument).
BENCHMARK(BM_ZlibEncode)->ArgsProduct({{0, 1}, {6, 9}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDecode)->ArgsProduct({{0, 1}, {6, 9}})->Unit(benchmark::kMillisecond);
