// Synchronisation figures: a command list of 10,000 "LDBE:" inserts (one transaction for the list)
// against the engine running the same inserts as one text in one transaction; a 50 MB table from
// the stand-in server on loopback into the database; how often the progress window is drawn when
// asked continuously.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/app_context.h"
#include "data/app_database.h"
#include "data/database.h"
#include "data/http_client.h"
#include "data/sync_commands.h"
#include "data/sync_engine.h"
#include "data/sync_transfer.h"
#include "forms/sync_progress.h"
#include "graphics/font.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"
#include "support/host_files.h"
#include "support/standin_server.h"

namespace {

constexpr int kInserts = 10000;

// A context with a fresh bundle and database in a scratch folder that is the current directory.
struct BenchApp {
    AppContext* ctx = nullptr;
    std::string dir;

    explicit BenchApp(const char* name)
    {
        dir = std::filesystem::temp_directory_path() / (std::string("lumo_sync_bench_") + name + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        std::string error;
        CreateEmptyBundle(dir + "/app.zad", 64, 54, error);
        ctx = CreateAppContext();
        ctx->runtime.screenWidth = 640;
        ctx->runtime.screenHeight = 480;
        CreateFramebuffer(ctx);
        OpenBundle(ctx, (dir + "/app.zad").c_str(), 64);
        BootstrapDatabase(ctx, (dir + "/app.zad").c_str());
    }
    ~BenchApp()
    {
        CloseAppDatabase(ctx);
        CloseBundle(ctx);
        std::free(ctx->data.databaseName);
        std::free(ctx->graphics.framebuffer);
        delete ctx;
        std::filesystem::current_path("/");
        std::filesystem::remove_all(dir);
    }
    int Exec(const std::string& sql)
    {
        char error[256];
        return DbExecute(ctx->data.databaseWorkspace, 0, 0, sql.c_str(), error, sizeof error);
    }
};

std::string Inserts(const char* prefix, const char* separator)
{
    std::string text;
    for (int i = 0; i < kInserts; i++)
        text += std::string(prefix) + "insert into t values (" + std::to_string(i) + ", 'value " + std::to_string(i) + "')" +
                separator;
    return text;
}

void BM_CommandListInserts10k(benchmark::State& state)
{
    BenchApp app("ldbe");
    app.Exec("create table t (id int, v text)");
    std::string list = Inserts("LDBE:", "\r\n");
    for (auto _ : state) {
        app.Exec("delete from t");
        if (!SyncRunCommands(app.ctx, list, 0)) state.SkipWithError("list failed");
    }
    state.counters["rows/s"] = benchmark::Counter((double)kInserts * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CommandListInserts10k)->Unit(benchmark::kMillisecond);

// Yardstick: the engine alone, the same statements as one text in one transaction.
void BM_EngineInserts10k(benchmark::State& state)
{
    BenchApp app("engine");
    app.Exec("create table t (id int, v text)");
    std::string text = "begin;" + Inserts("", ";") + "commit;";
    for (auto _ : state) {
        app.Exec("delete from t");
        if (!app.Exec(text)) state.SkipWithError("statements failed");
    }
    state.counters["rows/s"] = benchmark::Counter((double)kInserts * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineInserts10k)->Unit(benchmark::kMillisecond);

// 50 MB of table data from the stand-in server: downloaded through "sync.tmp", decoded into the
// host file and loaded with the copy statement, as the schema commands of a sync do.
void BM_Table50MBFromServer(benchmark::State& state)
{
    BenchApp app("table");
    std::string data;
    for (int i = 0; data.size() < (50u << 20); i++)
        data += std::to_string(i) + "\tcustomer " + std::to_string(i % 997) + "\tnorth street " + std::to_string(i) +
                "\t12.50\n";
    WriteHost(app.dir + "/rows.bin", data);
    StandinServer server(app.dir, R"([{"match": "A=DN&D=rows ", "body_file": "rows.bin"}])");
    if (!server.Running()) {
        state.SkipWithError("no stand-in server");
        return;
    }
    HttpConfigure(app.ctx, "127.0.0.1", "", "", 0, server.Port());
    app.Exec("create table rows (id int, name text, street text, amount text)");
    for (auto _ : state) {
        app.Exec("delete from rows");
        if (SyncDownloadFile(app.ctx, "rows", 0) != (int64_t)data.size()) state.SkipWithError("download failed");
        if (!app.Exec("copy rows from 'sync.tmp'")) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}
BENCHMARK(BM_Table50MBFromServer)->Unit(benchmark::kMillisecond)->Iterations(3);

// Redraw requests as fast as they come: the window is drawn at most 20 times a second.
void BM_ProgressRedrawRate(benchmark::State& state)
{
    BenchApp app("progress");
    InstallBuiltinFonts(app.ctx);
    InstallSyncHooks(app.ctx);
    SyncProgress(app.ctx, kSyncStageFiles, "\nDownloading...");
    int32_t before = app.ctx->data.sync.progress.draws;
    auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        app.ctx->data.sync.progress.bytesDone++;
        app.ctx->data.sync.progress.bytesTotal = 1 << 20;
        SyncProgressRedraw(app.ctx);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.counters["draws/s"] = (app.ctx->data.sync.progress.draws - before) / seconds;
}
BENCHMARK(BM_ProgressRedrawRate)->MinTime(2.0);

}  // namespace
