// LBasic micro-benchmarks: each runs one script as a page's main body and reports a checksum
// computed by the script, so the same programs can be compared with other interpreters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/allocator.h"
#include "base/app_context.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace {

const char kIntegerLoop[] =
    "dimi i, s\n"
    "s = 0\n"
    "for i = 1 to 10000000\n"
    "  s = s + i * 3 % 7\n"
    "next\n";

// The string grows by one character per pass. Checksum reports a string by its length, so the
// expected result is 100000.
const char kStringAppend[] =
    "a$ = \"\"\n"
    "for i = 1 to 100000\n"
    "  a$ = a$ + \"x\"\n"
    "next\n";

// Marking starts at i + i, so a prime never marks itself: 2 marks 4, 6, 8 and so on, 3 is still 0
// and is counted, 4 is skipped. The array is one larger than the highest index used. There are
// 78498 primes up to 1000000.
const char kSieve[] =
    "dimi flags(1000001), i, j, count\n"
    "count = 0\n"
    "for i = 2 to 1000000\n"
    "  if flags(i) = 0 then\n"
    "    count = count + 1\n"
    "    for j = i + i to 1000000 step i\n"
    "      flags(j) = 1\n"
    "    next\n"
    "  endif\n"
    "next\n";

// Measures recursive calls. fib(20) is 6765 and takes 21891 calls, so ten rounds leave 67650 in
// total.
const char kFib[] =
    "dimi k, total\n"
    "total = 0\n"
    "for k = 1 to 10\n"
    "  total = total + fib(20)\n"
    "next\n"
    "end\n"
    "functioni fib(n)\n"
    "  if n < 2 then\n"
    "    fib = n\n"
    "  else\n"
    "    fib = fib(n - 1) + fib(n - 2)\n"
    "  endif\n"
    "endfunction\n";

// The string builtins of the core (concat, ubound) with character indexing and comparison.
const char kStringBuiltins[] =
    "dimi i, n, r, u\n"
    "n = 0\n"
    "for i = 1 to 100000\n"
    "  b$ = \"abc\"\n"
    "  r = concat(b$, \"def\")\n"
    "  u = u + ubound(b$)\n"
    "  c$ = b$(i % 6)\n"
    "  if c$ = \"d\" then\n"
    "    n = n + 1\n"
    "  endif\n"
    "next\n";

// Turns a script variable into text by its type: a string gives its length, an integer its value,
// and any other type its real value rounded to a whole number. An unknown name gives "missing".
std::string Checksum(AppContext* ctx, const char* name)
{
    ScriptValue* v = FindValue(ctx, name);
    if (!v) return "missing";
    char text[64];
    if (v->type == ValueString)
        std::snprintf(text, sizeof text, "%zu", std::strlen(v->text));
    else if (v->type == ValueInt)
        std::snprintf(text, sizeof text, "%d", v->integer);
    else
        std::snprintf(text, sizeof text, "%.0f", v->real);
    return text;
}

// The result argument must name a variable that the script sets, since its checksum is looked up
// by that name after the run.
void RunProgram(benchmark::State& state, const char* script, const char* result)
{
    AppContext* ctx = new AppContext();
    InitScript(ctx);
    std::string checksum;
    for (auto _ : state) {
        // Resetting before each run keeps variables of the previous iteration out of the next one.
        // Its cost is part of the measured time.
        ResetScriptPage(ctx);
        int r = RunScript(ctx, script, RunMain);
        if (r != RunCompleted) {
            state.SkipWithError(ctx->script.shownError);
            // After SkipWithError the loop has to be left by hand. If the first run fails, the
            // checksum stays empty.
            break;
        }
        checksum = Checksum(ctx, result);
    }
    state.SetLabel("checksum=" + checksum);
    std::printf("%s checksum %s\n", result, checksum.c_str());
    // The script is shut down and the allocations are freed while the context still exists, as
    // both calls need it.
    ShutdownScript(ctx);
    lFreeAll(ctx);
    delete ctx;
}

void IntegerLoop10M(benchmark::State& state) { RunProgram(state, kIntegerLoop, "s"); }
void StringAppend100k(benchmark::State& state) { RunProgram(state, kStringAppend, "a$"); }
void Sieve1M(benchmark::State& state) { RunProgram(state, kSieve, "count"); }
void Fib20Times10(benchmark::State& state) { RunProgram(state, kFib, "total"); }
void StringBuiltins100k(benchmark::State& state) { RunProgram(state, kStringBuiltins, "n"); }

// A fixed iteration count stops the library from calling the function repeatedly to find one,
// which would also print the checksum line again.
BENCHMARK(IntegerLoop10M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(StringAppend100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Sieve1M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Fib20Times10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(StringBuiltins100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
