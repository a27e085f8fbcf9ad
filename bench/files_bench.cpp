// File, encoding and XML builtins: freadln$ over a 1 MB bundle file of 20,000 lines (a script and
// the slot layer alone, against fgets on the same host file), fcopy, Base64 and quoted-printable
// of 50 MB host files, and an XML document of 5 MB / 100,000 nodes parsed and walked (the reader
// alone and a script walking it with xmlfetch/xpath$/xvalue$).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/app_context.h"
#include "script/encodings.h"
#include "script/file_slots.h"
#include "script/interpreter.h"
#include "script/xml_reader.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"

namespace {

// Measures reading, copying, converting and parsing on generated data of fixed size, so the
// figures of separate runs can be compared. The inputs are built on first use in function-local
// statics and then stay for the whole process. LinesContext gives one context to the script, slot,
// copy and codec benchmarks, which therefore share its file slots and script state, and
// XmlWalkScript borrows parser 0 of the same context. Where a byte rate is reported, it counts the
// plain input.
constexpr int kLines = 20000;
// 52,428,800 bytes, the amount credited to each copy or conversion.
constexpr int kBigFile = 50 * 1024 * 1024;

// The process id in the directory name keeps two runs at the same time from overwriting each
// other's files. The directory is made on the first call; later calls only join the name to it.
std::string WorkPath(const char* name)
{
    static std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / ("lumo_files_bench_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir + "/" + name;
}

// 20,000 lines of 51 bytes and a CR LF: 1,060,000 bytes.
const std::string& LineText()
{
    static std::string text = [] {
        std::string t;
        char line[64];
        for (int k = 0; k < kLines; k++) {
            std::snprintf(line, sizeof line, "%06d;customer name %08d;street 12;city;%05d\r\n", k, k * 7, k % 1000);
            t += line;
        }
        return t;
    }();
    return text;
}

// A context with a bundle holding lines.txt and a host copy of it.
AppContext* LinesContext()
{
    static AppContext* ctx = [] {
        std::string path = WorkPath("lines.zad");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before BuildBundle reads it.
        std::ofstream(WorkPath("lines.txt"), std::ios::binary) << LineText();
        std::string error;
        BuildBundle(path, {WorkPath("lines.txt")}, error);
        AppContext* c = CreateAppContext();
        OpenBundle(c, path.c_str(), 200);
        InitScript(c);
        return c;
    }();
    return ctx;
}

// Opens, reads and closes the file through the interpreter. ResetScriptPage sits inside the timed
// loop, so its cost is part of the figure.
void ReadLinesScript(benchmark::State& state)
{
    AppContext* ctx = LinesContext();
    const char* script = "h = fopen(\"lines.txt\", 0, 1)\nn = 0\nwhile feof(h) = 0\n a$ = freadln$(h)\n n = n + 1\nwend\n"
                         "x = fclose(h)\n";
    for (auto _ : state) {
        ResetScriptPage(ctx);
        RunScript(ctx, script, RunMain);
        if (ctx->script.scriptError) state.SkipWithError("script error");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)LineText().size());
}
BENCHMARK(ReadLinesScript)->Unit(benchmark::kMillisecond);

// Makes the slot calls directly, without the interpreter, so the gap to ReadLinesScript is what
// running the script costs. The counter also rises for the read that sets failed; it exists only
// to give the optimiser a result to keep.
void ReadLinesSlot(benchmark::State& state)
{
    AppContext* ctx = LinesContext();
    char line[1034];
    for (auto _ : state) {
        FileSlotOpen(ctx, 0, "lines.txt", 0, 1);
        int failed = 0, lines = 0;
        while (!failed) {
            FileSlotReadLine(ctx, 0, line, sizeof line, &failed);
            lines++;
        }
        FileSlotClose(ctx, 0);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)LineText().size());
}
BENCHMARK(ReadLinesSlot)->Unit(benchmark::kMillisecond);

// The peer: the C library's fgets over the same text in a host file.
void ReadLinesFgets(benchmark::State& state)
{
    // Called for its side effect: it writes the lines.txt that the loop opens.
    LinesContext();
    char line[1034];
    for (auto _ : state) {
        FILE* f = std::fopen(WorkPath("lines.txt").c_str(), "rb");
        int lines = 0;
        while (std::fgets(line, sizeof line, f)) lines++;
        std::fclose(f);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)LineText().size());
}
BENCHMARK(ReadLinesFgets)->Unit(benchmark::kMillisecond);

// 50 MB of mixed bytes (text with some binary), as a host file.
const std::string& BigPath()
{
    static std::string path = [] {
        std::string p = WorkPath("big.bin");
        std::string data(kBigFile, 0);
        uint32_t x = 99;
        for (int k = 0; k < kBigFile; k++) {
            // Unsigned overflow wraps, so a fixed seed yields the same file in each run. The top
            // four bits choose the kind: 0 to 11 gives a letter, 12 to 15 gives the top byte
            // itself, 0xC0 to 0xFF, so about a quarter is binary. The first step turns 99 into
            // 1873839200; its top bits are 6, and 1787 % 26 = 19 selects 't'.
            x = x * 1103515245 + 12345;
            data[(size_t)k] = (x >> 28) < 12 ? (char)('a' + (x >> 20) % 26) : (char)(x >> 24);
        }
        std::ofstream(p, std::ios::binary) << data;
        return p;
    }();
    return path;
}

void CopyHostFile(benchmark::State& state)
{
    AppContext* ctx = LinesContext();
    // Creates the source file now, so that generating it is not timed.
    BigPath();
    for (auto _ : state) benchmark::DoNotOptimize(FileCopy(ctx, BigPath().c_str(), 1, WorkPath("copy.bin").c_str(), 1));
    state.SetBytesProcessed((int64_t)state.iterations() * kBigFile);
}
BENCHMARK(CopyHostFile)->Unit(benchmark::kMillisecond);

// Times one codec in one direction: range(0) is the encoder's code and range(1) chooses decoding.
// The rate is based on the plain size both ways, so encoding and decoding can be compared
// directly.
void Convert(benchmark::State& state)
{
    AppContext* ctx = LinesContext();
    int encode = (int)state.range(0);
    std::string encoded = WorkPath(encode == kCodecBase64Encode ? "big.b64" : "big.qp");
    // Decoding needs an encoded file to start from, so one is made before the timing begins.
    FileConvert(ctx, BigPath().c_str(), encoded.c_str(), encode);
    bool decoding = state.range(1) != 0;
    for (auto _ : state) {
        // The decoder is reached as encode + 1, so each decode constant must directly follow its
        // encode constant.
        int ok = decoding ? FileConvert(ctx, encoded.c_str(), WorkPath("back.bin").c_str(), encode + 1)
                          : FileConvert(ctx, BigPath().c_str(), encoded.c_str(), encode);
        if (!ok) state.SkipWithError("conversion failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBigFile);
}
BENCHMARK(Convert)->ArgNames({"codec", "decode"})
    ->Args({kCodecBase64Encode, 0})->Args({kCodecBase64Encode, 1})
    ->Args({kCodecQpEncode, 0})->Args({kCodecQpEncode, 1})->Unit(benchmark::kMillisecond);

// 20,000 records of five nodes each (marker, attribute, element, two children): 100,000 nodes,
// about 5 MB.
const std::string& XmlText()
{
    static std::string text = [] {
        std::string t = "<?xml version=\"1.0\"?>\n<orders>\n";
        std::string filler(180, 'x');
        char record[512];
        for (int k = 0; k < 20000 - 1; k++) {
            // The longest record is 248 characters, of which the filler is 180, so record[512] is
            // ample.
            std::snprintf(record, sizeof record,
                          "<order id=\"%d\"><name>customer %d %s</name><qty>%d</qty></order>\n", k, k,
                          filler.c_str(), k % 97);
            t += record;
        }
        t += "</orders>\n";
        return t;
    }();
    return text;
}

// One parser takes the same text again in each iteration. The node count comes from the last parse
// and is read before XmlClear.
void XmlParse(benchmark::State& state)
{
    XmlParser parser;
    for (auto _ : state) benchmark::DoNotOptimize(XmlParseText(&parser, XmlText().data(), XmlText().size()));
    state.counters["nodes"] = parser.count;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)XmlText().size());
    XmlClear(&parser);
}
BENCHMARK(XmlParse)->Unit(benchmark::kMillisecond);

// Parses once outside the timing, then walks twice per iteration: first over the nodes, adding up
// path and data lengths, then over the qty elements by path, adding one for each match. The mixed
// sum has no meaning of its own; it keeps the calls from being optimised away.
void XmlWalk(benchmark::State& state)
{
    XmlParser parser;
    XmlParseText(&parser, XmlText().data(), XmlText().size());
    for (auto _ : state) {
        int64_t bytes = 0;
        XmlGotoFirst(&parser);
        while (XmlFetch(&parser, "", 0)) {
            int length = 0;
            XmlNodePath(&parser, parser.current, &length);
            bytes += length;
            if (XmlNodeData(&parser, parser.current, &length)) bytes += length;
        }
        // The first walk ended when XmlFetch found nothing more, so the second has to start again
        // from the first node.
        XmlGotoFirst(&parser);
        while (XmlFetch(&parser, "\\orders\\order\\qty", 1)) bytes++;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["nodes"] = parser.count;
    XmlClear(&parser);
}
BENCHMARK(XmlWalk)->Unit(benchmark::kMillisecond);

// A script walks every node with xmlfetch and reads its path and data.
void XmlWalkScript(benchmark::State& state)
{
    AppContext* ctx = LinesContext();
    XmlParser& parser = ctx->script.files.parsers[0];
    // The script does not open a parser itself, so parser 0 is marked as taken and filled here;
    // the 0 in the script's calls refers to it.
    parser.inUse = 1;
    XmlParseText(&parser, XmlText().data(), XmlText().size());
    // The script begins with xmlgotofirst because the previous iteration left the parser at the
    // end of the document.
    const char* script = "x = xmlgotofirst(0)\nwhile xmlfetch(0, \"\")\n p$ = xpath$(0)\n v$ = xvalue$(0)\nwend\n";
    for (auto _ : state) {
        ResetScriptPage(ctx);
        RunScript(ctx, script, RunMain);
        if (ctx->script.scriptError) state.SkipWithError("script error");
    }
    state.counters["nodes"] = parser.count;
    XmlClear(&parser);
}
BENCHMARK(XmlWalkScript)->Unit(benchmark::kMillisecond);

}  // namespace
