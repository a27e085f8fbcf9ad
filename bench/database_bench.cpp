// Database figures. Bulk load speed: the copy statement against the engine's command-line shell
// importing the same tab-separated file (200,000 rows of three columns) into the same schema with
// one index. Reading: 100,000 rows of five fields through the record-set builtins, the access
// layer and the shell (below). All report rows per second ("rows/s"); the shell comparisons need
// the `sqlite3` program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/app_context.h"
#include "data/app_database.h"
#include "data/data_builtins.h"
#include "data/database.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace {

constexpr int kRows = 200000;
// Must not contain a single quote, because BM_ShellImport puts it between single quotes on a
// command line. The index exists before the load, so both sides pay for keeping it up to date.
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
    // Built on the first call only; later calls return the path. Callers ask for it before their
    // loop, so writing the file is never timed.
    static std::string path = [] {
        std::string file = WorkDir() + "/rows.txt";
        FILE* f = std::fopen(file.c_str(), "wb");
        // 7919 and 200,000 have no common factor, so every article number occurs once, in
        // scattered order, and the index gets unsorted names. The largest product, 199,999 x 7919,
        // still fits an int. Row 1 is "1", "article 0007919 blue", "1.01".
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
    // A journal left beside the old database could be taken for that of the new file with the same
    // name, so both are removed.
    std::filesystem::remove(path + "-journal");
}

void BM_CopyStatement(benchmark::State& state)
{
    std::string data = DataFile();
    std::string dbPath = WorkDir() + "/copy.db";
    std::string sql = "copy t from '" + data + "'";
    char error[256];
    for (auto _ : state) {
        // Deleting the old file, connecting and creating the schema are not timed; the copy
        // statement alone is.
        state.PauseTiming();
        FreshFile(dbPath);
        DbConnection* db = DbCreateConnection();
        DbConnect(db, dbPath.c_str(), error, sizeof error);
        DbExecute(db, 0, 0, kSchema, error, sizeof error);
        state.ResumeTiming();
        if (!DbExecute(db, 0, 0, sql.c_str(), error, sizeof error)) state.SkipWithError(error);
        state.PauseTiming();
        // Success of the statement is not enough: the count must also match, so a load that
        // dropped rows does not pass as a fast one.
        if (DbRowsModified(db, 0, 0, error, sizeof error) != kRows) state.SkipWithError("wrong row count");
        // The connection is released before the next round deletes the file under it.
        DbReleaseConnection(db);
        state.ResumeTiming();
    }
    // kIsRate divides the total by the elapsed time: five rounds make 1,000,000 rows, so 2 seconds
    // would show as 500,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter((double)kRows * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyStatement)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ShellImport(benchmark::State& state)
{
    // The shell's command -v fails if the program is not found. The benchmark then ends as skipped
    // before any file is written.
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
        state.SkipWithError("the sqlite3 shell is not installed");
        return;
    }
    std::string data = DataFile();
    std::string dbPath = WorkDir() + "/shell.db";
    std::string script = WorkDir() + "/import.sql";
    if (FILE* f = std::fopen(script.c_str(), "wb")) {
        // The doubled backslashes leave \t and \n as two characters each in the script, for the
        // sqlite3 shell to interpret.
        std::fprintf(f, ".separator \"\\t\" \"\\n\"\n.import '%s' t\n", data.c_str());
        std::fclose(f);
    }
    std::string create = "sqlite3 '" + dbPath + "' '" + kSchema + "'";
    std::string import = "sqlite3 '" + dbPath + "' < '" + script + "'";
    // The comparison is done by the command line itself: test exits with 0 only if the printed
    // count equals kRows, so the exit status is the answer.
    std::string check = "test \"$(sqlite3 '" + dbPath + "' 'select count(*) from t')\" = " + std::to_string(kRows);
    for (auto _ : state) {
        state.PauseTiming();
        FreshFile(dbPath);
        if (std::system(create.c_str()) != 0) state.SkipWithError("schema failed");
        state.ResumeTiming();
        // The time includes starting the command shell and sqlite3, besides the import itself.
        if (std::system(import.c_str()) != 0) state.SkipWithError("import failed");
        state.PauseTiming();
        if (std::system(check.c_str()) != 0) state.SkipWithError("wrong row count");
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter((double)kRows * state.iterations(), benchmark::Counter::kIsRate);
}
// Real time is essential here, since the work happens in a child process whose processor time is
// not counted as this one's.
BENCHMARK(BM_ShellImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

// Reading a query through the record-set builtins: a script fetches 100,000 rows of five fields
// with db_rsfetch / db_rsmovenext and reads every field with db_rsfldval$. Beside it the same rows
// through the access layer alone (the interpreter's share is the difference) and the engine's
// shell printing the same query to /dev/null. All report rows per second ("rows/s").
namespace {

constexpr int kReadRows = 100000;
// kReadScript contains the same query as a literal; change both together, or the three readings no
// longer do the same work. It also must stay free of single quotes for BM_ShellQueryRead.
const char kReadQuery[] = "select id, code, name, price, note from r";

std::string ReadDatabase()
{
    static std::string path = [] {
        std::string file = WorkDir() + "/rows5.txt";
        FILE* f = std::fopen(file.c_str(), "wb");
        // As in DataFile, the factor shares no divisor with the row count, so each code is unique.
        // Row 3 has the code C023757, the name "article 3 blue" and the price 3.03.
        for (int k = 0; k < kReadRows; k++)
            std::fprintf(f, "%d\tC%06d\tarticle %d %s\t%d.%02d\tnote for row %d\n", k, (k * 7919) % kReadRows, k,
                         (k & 1) ? "blue" : "red", k % 997, k % 100, k);
        std::fclose(f);
        std::string db = WorkDir() + "/read.db";
        // The folder outlives the process, and creating the table would fail in a database left
        // from an earlier run.
        FreshFile(db);
        char error[256];
        DbConnection* conn = DbCreateConnection();
        DbConnect(conn, db.c_str(), error, sizeof error);
        DbExecute(conn, 0, 0, "create table r(id integer, code text, name text, price real, note text)", error,
                  sizeof error);
        std::string copy = "copy r from '" + file + "'";
        DbExecute(conn, 0, 0, copy.c_str(), error, sizeof error);
        // Released here because each benchmark opens the file through a connection of its own.
        DbReleaseConnection(conn);
        return db;
    }();
    return path;
}

// n steers the loop: it stays 1 as long as there is a current row. The script counts into rows,
// and the benchmark reads that variable's integer member without looking at its type, so the dimi
// declaration must stay.
const char kReadScript[] =
    "dimi n, rows, total\n"
    "rows = 0\n"
    "total = 0\n"
    "n = db_rsfetch(a, \"select id, code, name, price, note from r\", 1)\n"
    "while n = 1\n"
    "  a$ = db_rsfldval$(a, 0)\n"
    "  b$ = db_rsfldval$(a, 1)\n"
    "  c$ = db_rsfldval$(a, 2)\n"
    "  d$ = db_rsfldval$(a, 3)\n"
    "  e$ = db_rsfldval$(a, 4)\n"
    "  rows = rows + 1\n"
    "  n = db_rsmovenext(a)\n"
    "wend\n"
    "n = db_rsclose(a)\n";

void BM_ScriptRecordSetRead(benchmark::State& state)
{
    std::string db = ReadDatabase();
    AppContext* ctx = new AppContext();
    InitScript(ctx);
    RegisterBuiltinFamily(ctx, &DatabaseBuiltins);
    OpenAppDatabase(ctx, db.c_str());
    int rows = 0;
    for (auto _ : state) {
        // The reset belongs to the measured time, as does everything RunScript does with the
        // source text.
        ResetScriptPage(ctx);
        RunScript(ctx, kReadScript, RunMain);
        if (ctx->script.scriptError) state.SkipWithError(ctx->script.shownError);
        ScriptValue* counted = FindValue(ctx, "rows");
        // A missing variable counts as 0 rows, which the check after the loop reports as a wrong
        // count.
        rows = counted ? counted->integer : 0;
    }
    if (rows != kReadRows) state.SkipWithError("wrong row count");
    state.counters["rows/s"] = benchmark::Counter((double)kReadRows * state.iterations(), benchmark::Counter::kIsRate);
    // The database is closed while the script state and the context still exist; the context goes
    // last.
    CloseAppDatabase(ctx);
    ShutdownScript(ctx);
    delete ctx;
}
BENCHMARK(BM_ScriptRecordSetRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_LayerRecordSetRead(benchmark::State& state)
{
    std::string db = ReadDatabase();
    char error[256];
    DbConnection* conn = DbCreateConnection();
    DbConnect(conn, db.c_str(), error, sizeof error);
    size_t bytes = 0;
    for (auto _ : state) {
        RecSetOpen(conn, 0, 0, kReadQuery, error, sizeof error);
        int rows = 0;
        while (RecSetFetch(conn, 0)) {
            // Summing the lengths makes the loop touch every character of each value, and the
            // DoNotOptimize below keeps the sum from being dropped as unused.
            for (int c = 0; c < 5; c++) bytes += std::strlen(RecSetFieldValue(conn, 0, c));
            rows++;
        }
        RecSetClose(conn, 0);
        // Checked in every round, unlike the script version, which looks at the last one.
        if (rows != kReadRows) state.SkipWithError("wrong row count");
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["rows/s"] = benchmark::Counter((double)kReadRows * state.iterations(), benchmark::Counter::kIsRate);
    DbReleaseConnection(conn);
}
BENCHMARK(BM_LayerRecordSetRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ShellQueryRead(benchmark::State& state)
{
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
        state.SkipWithError("the sqlite3 shell is not installed");
        return;
    }
    std::string db = ReadDatabase();
    // The rows are still formatted as text, but discarding them keeps terminal or disk speed out
    // of the figure.
    std::string command = "sqlite3 '" + db + "' '" + kReadQuery + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("query failed");
    state.counters["rows/s"] = benchmark::Counter((double)kReadRows * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShellQueryRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
