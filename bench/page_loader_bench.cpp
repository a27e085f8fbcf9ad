// Page loading: a bundle page of about 30 KB loaded through the load operation (bundle read,
// page reset, build, paint), and a 120 KB page built from pieces as a server page arrives,
// against one build of the whole text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "forms/form_builder.h"
#include "forms/page_loader.h"
#include "graphics/font.h"
#include "base/app_context.h"
#include "runtime/runtime_init.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"

// Measures page building on generated rows of text and controls, in a 640 x 480 context prepared
// before timing starts. One benchmark stores the text as a bundle entry and times LoadPage on it.
// The other copies it into the context's page buffer piece by piece and passes the pieces to
// BuildPagePiece, whose result says where the next piece must be placed. Both report the size of
// the page text and the bytes handled per second.
static std::string SamplePage(int lines)
{
    std::string page;
    char line[256];
    for (int i = 0; i < lines; i++) {
        std::snprintf(line, sizeof line,
                      "Row %d caf\xC3\xA9 <TEXT NAME='t%d' VALUE='value %d' W='80'> <CHECK NAME='c%d' LABEL='ok'>"
                      "<LINK NAME='l%d' VALUE='open' URL='!p%d.frm'>\n",
                      i, i, i, i, i, i);
        page += line;
    }
    return page;
}

static AppContext* MakeContext()
{
    AppContext* ctx = CreateAppContext();
    ctx->runtime.screenWidth = 640;
    ctx->runtime.screenHeight = 480;
    CreateFramebuffer(ctx);
    InstallBuiltinFonts(ctx);
    SelectFont(ctx, 3);
    // BM_PagePieces writes straight into runtime.pageBuffer and reads its capacity, so the buffer
    // has to exist before the context is handed out.
    EnsurePageBuffer(ctx, 0);
    return ctx;
}

static void BM_LoadBundlePage(benchmark::State& state)
{
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/lumo_page_bench_XXXXXX";
    if (!mkdtemp(dir)) return state.SkipWithError("no scratch folder");
    std::string path = std::string(dir) + "/bench.zad";
    std::string page = SamplePage(220);
    std::string error;
    AppContext* ctx = MakeContext();
    // The order matters, as the bundle must exist before it is opened and be open before entries
    // are added. The || stops at the first failure, so error holds that step's message.
    if (CreateEmptyBundle(path, 200, 54, error) != 1 || OpenBundleForTool(ctx, path, error) != 1 ||
        AddContents(ctx, {{"config.ini", "?A?UID=a&PWD=&"}, {"orders.frm", page}}, error) != 1)
        return state.SkipWithError(error.c_str());
    ctx->page.nav.loggedOn = 1;
    for (auto _ : state) {
        int shown = LoadPage(ctx, "!orders.frm");
        benchmark::DoNotOptimize(shown);
    }
    state.counters["page_bytes"] = (double)page.size();
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)page.size());
    ReleaseContext(ctx);
    // rmdir removes only an empty folder, so the bundle file goes first.
    unlink(path.c_str());
    rmdir(dir);
}
BENCHMARK(BM_LoadBundlePage)->Unit(benchmark::kMicrosecond);

// range(0): piece size in bytes; 0 builds the whole text at once.
static void BM_PagePieces(benchmark::State& state)
{
    AppContext* ctx = MakeContext();
    std::string page = SamplePage(900);
    int pieceSize = (int)state.range(0);
    std::vector<char> whole(page.size() + 1);
    for (auto _ : state) {
        ResetPageControls(ctx);
        if (pieceSize == 0) {
            // The text is copied again for each build because the builder receives a writable
            // buffer. The extra byte is the terminating zero.
            std::memcpy(whole.data(), page.c_str(), page.size() + 1);
            GuardedBuildPage(ctx, whole.data(), "page.htm", 0);
            continue;
        }
        size_t at = 0;
        int carried = 0;
        while (carried >= 0) {
            // Carried bytes stay at the front and one byte stays free at the end. With 200 bytes
            // carried and a piece of 1460, the copy starts at offset 200 and BuildPagePiece is
            // told 1660.
            size_t room = (size_t)(ctx->runtime.pageBufferCapacity - 1 - carried);  // as a read is bounded
            size_t piece = page.size() - at;
            if (piece > (size_t)pieceSize) piece = (size_t)pieceSize;
            if (piece > room) piece = room;
            std::memcpy(ctx->runtime.pageBuffer + carried, page.data() + at, piece);
            at += piece;
            int last = at >= page.size();
            carried = BuildPagePiece(ctx, carried + (int)piece, last, "page.htm");
            if (last) break;
        }
    }
    state.counters["page_bytes"] = (double)page.size();
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)page.size());
    ReleaseContext(ctx);
}
BENCHMARK(BM_PagePieces)->Arg(0)->Arg(1460)->Arg(32767)->Unit(benchmark::kMicrosecond);
