// Bulk load speed: the copy statement against the engine's command-line shell importing the same
// tab-separated file (200,000 rows of three columns) into the same schema with one index.
// Both report rows per second ("rows/s"). The shell comparison needs the `sqlite3` program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/database.h"

namespace {

constexpr int kRows = 200000;
const char kSchema[] = "create table t(id integer, name text, price real); create index t_name on t(name);";

std::string WorkDir()
{
    static std::string dir = [] {
        std::filesystem::path p = std::filesystem::temp_directory_path() / "lumo_database_bench";
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return dir;
}

// The input file, written once: id, a name with a varying part, a price.
std::string DataFile()
{
    static std::string path = [] {
        std::string file = WorkDir() + "/rows.txt";
        FILE* f = std::fopen(file.c_str(), "wb");
        for (int k = 0; k < kRows; k++)
            std::fprintf(f, "%d\tarticle %07d %s\t%d.%02d\n", k, (k * 7919) % kRows, (k & 1) ? "blue" : "red", k % 997,
                         k % 100);
        std::fclose(f);
        return file;
    }();
    return path;
}

void FreshFile(const std::string& path)
{
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-journal");
}

void BM_CopyStatement(benchmark::State& state)
{
    std::string data = DataFile();
    std::string dbPath = WorkDir() + "/copy.db";
    std::string sql = "copy t from '" + data + "'";
    char error[256];
    for (auto _ : state) {
        state.PauseTiming();
        FreshFile(dbPath);
        DbConnection* db = DbCreateConnection();
        DbConnect(db, dbPath.c_str(), error, sizeof error);
        DbExecute(db, 0, 0, kSchema, error, sizeof error);
        state.ResumeTiming();
        if (!DbExecute(db, 0, 0, sql.c_str(), error, sizeof error)) state.SkipWithError(error);
        state.PauseTiming();
        if (DbRowsModified(db, 0, 0, error, sizeof error) != kRows) state.SkipWithError("wrong row count");
        DbReleaseConnection(db);
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter((double)kRows * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyStatement)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ShellImport(benchmark::State& state)
{
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
        state.SkipWithError("the sqlite3 shell is not installed");
        return;
    }
    std::string data = DataFile();
    std::string dbPath = WorkDir() + "/shell.db";
    std::string script = WorkDir() + "/import.sql";
    if (FILE* f = std::fopen(script.c_str(), "wb")) {
        std::fprintf(f, ".separator \"\\t\" \"\\n\"\n.import '%s' t\n", data.c_str());
        std::fclose(f);
    }
    std::string create = "sqlite3 '" + dbPath + "' '" + kSchema + "'";
    std::string import = "sqlite3 '" + dbPath + "' < '" + script + "'";
    std::string check = "test \"$(sqlite3 '" + dbPath + "' 'select count(*) from t')\" = " + std::to_string(kRows);
    for (auto _ : state) {
        state.PauseTiming();
        FreshFile(dbPath);
        if (std::system(create.c_str()) != 0) state.SkipWithError("schema failed");
        state.ResumeTiming();
        if (std::system(import.c_str()) != 0) state.SkipWithError("import failed");
        state.PauseTiming();
        if (std::system(check.c_str()) != 0) state.SkipWithError("wrong row count");
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter((double)kRows * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShellImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
