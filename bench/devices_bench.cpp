// Devices and the journal: serial bytes through a pseudo-terminal pair (the whole path of the
// serial device: raw line, non-blocking reads, completed writes), and journal playback through
// the real dispatch on a page of 60 controls.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/allocator.h"
#include "base/app_context.h"
#include "devices/serial_device.h"
#include "forms/control.h"
#include "forms/form_builder.h"
#include "forms/paint.h"
#include "graphics/font.h"
#include "interaction/dispatch.h"
#include "interaction/journal.h"

namespace {

constexpr double kBytesPerSecondAt115200 = 115200.0 / 10.0;  // 8 data bits, start and stop bit

AppContext* NewContext()
{
    AppContext* ctx = CreateAppContext();
    ctx->runtime.screenWidth = 800;
    ctx->runtime.screenHeight = 600;
    CreateFramebuffer(ctx);
    return ctx;
}

void FreeContext(AppContext* ctx)
{
    lFreeAll(ctx);
    std::free(ctx->graphics.framebuffer);
    ctx->graphics.framebuffer = nullptr;
    delete ctx;
}

struct SerialPair {
    AppContext* ctx = NewContext();
    int master = -1, slave = -1;
    bool ok = false;
    SerialPair()
    {
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        ok = SerialOpen(ctx, name, "115200") == 1;
    }
    ~SerialPair()
    {
        SerialClose(ctx, "");
        close(master);
        close(slave);
        FreeContext(ctx);
    }
};

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; i++) bytes[i] = (uint8_t)(i * 7 + i / 256);
    return bytes;
}

// Bytes per round and the bytes lost (or out of order) in all; the rate also as a multiple of
// the line speed.
void ReportBytes(benchmark::State& state, size_t bytes, int64_t lost)
{
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes);
    state.counters["lost"] = (double)lost;
    state.counters["x_line_speed"] =
        benchmark::Counter((double)state.iterations() * (double)bytes / kBytesPerSecondAt115200, benchmark::Counter::kIsRate);
}

// The device reads what the far end writes, 64 KiB a round, every byte value, checked in order.
void BM_SerialReceive(benchmark::State& state)
{
    SerialPair p;
    if (!p.ok) return state.SkipWithError("no pseudo-terminal");
    const std::vector<uint8_t> sent = Pattern(64 * 1024);
    std::vector<uint8_t> got(sent.size());
    int64_t lost = 0;
    for (auto _ : state) {
        size_t written = 0, read = 0;
        while (read < sent.size()) {
            if (written < sent.size()) {
                ssize_t k = write(p.master, sent.data() + written, std::min<size_t>(4096, sent.size() - written));
                if (k > 0) written += (size_t)k;
            }
            int n = SerialRead(p.ctx, got.data() + read, (int)(got.size() - read), "");
            if (n > 0) read += (size_t)n;
            else if (written == sent.size()) {
                pollfd f = {p.ctx->devices.serialFd, POLLIN, 0};
                if (poll(&f, 1, 1000) <= 0) break;
            }
        }
        lost += (int64_t)(sent.size() - read) + (got != sent);
    }
    ReportBytes(state, sent.size(), lost);
}
BENCHMARK(BM_SerialReceive)->Unit(benchmark::kMillisecond)->UseRealTime();

// The device writes 64 KiB a round; the far end reads them back and compares.
void BM_SerialSend(benchmark::State& state)
{
    SerialPair p;
    if (!p.ok) return state.SkipWithError("no pseudo-terminal");
    const std::vector<uint8_t> sent = Pattern(64 * 1024);
    std::vector<uint8_t> got(sent.size());
    int64_t lost = 0;
    for (auto _ : state) {
        size_t read = 0;
        std::thread reader([&] {
            while (read < sent.size()) {
                pollfd f = {p.master, POLLIN, 0};
                if (poll(&f, 1, 2000) <= 0) break;
                ssize_t k = ::read(p.master, got.data() + read, got.size() - read);
                if (k > 0) read += (size_t)k;
            }
        });
        int n = SerialWrite(p.ctx, sent.data(), (int)sent.size(), "");
        reader.join();
        lost += (int64_t)sent.size() - n + (int64_t)(sent.size() - read) + (got != sent);
    }
    ReportBytes(state, sent.size(), lost);
}
BENCHMARK(BM_SerialSend)->Unit(benchmark::kMillisecond)->UseRealTime();

// The far end sends at the line's own pace (1,152 bytes every 100 ms = 115,200 baud) for one
// second while the device is polled as a script would poll it, every 5 ms.
void BM_SerialPacedAt115200(benchmark::State& state)
{
    SerialPair p;
    if (!p.ok) return state.SkipWithError("no pseudo-terminal");
    const std::vector<uint8_t> sent = Pattern(11520);
    int64_t lost = 0;
    for (auto _ : state) {
        std::vector<uint8_t> got;
        auto start = std::chrono::steady_clock::now();
        size_t written = 0;
        while (got.size() < sent.size()) {
            auto due = (size_t)(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                                kBytesPerSecondAt115200);
            if (due > sent.size()) due = sent.size();
            while (written < due) {
                ssize_t k = write(p.master, sent.data() + written, due - written);
                if (k <= 0) break;
                written += (size_t)k;
            }
            uint8_t buffer[1024];
            int n = SerialRead(p.ctx, buffer, sizeof buffer, "");
            if (n > 0) got.insert(got.end(), buffer, buffer + n);
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        lost += (int64_t)(sent.size() - got.size()) + (got != sent);
    }
    ReportBytes(state, sent.size(), lost);
}
BENCHMARK(BM_SerialPacedAt115200)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A page of 60 controls, every third a text field.
std::string Page60()
{
    std::string page;
    char tag[160];
    for (int i = 0; i < 60; i++) {
        int x = 10 + (i % 6) * 120, y = 10 + (i / 6) * 40;
        const char* form = i % 3 == 0   ? "<TEXT NAME='t%d' X='%d' Y='%d' W='100' VALUE='text %d'>"
                           : i % 3 == 1 ? "<CHECK NAME='c%d' X='%d' Y='%d' W='100' LABEL='Check %d'>"
                                        : "<BUTTON NAME='b%d' X='%d' Y='%d' W='100' VALUE='Go %d'>";
        std::snprintf(tag, sizeof tag, form, i, x, y, i);
        page += tag;
    }
    return page;
}

// 1,000 recorded events (clicks into text fields, typing and deleting, Tab moves, drags) played
// back through the dispatch, with every repaint they cause. Each round leaves the page as it was.
void BM_JournalPlayback(benchmark::State& state)
{
    AppContext* ctx = NewContext();
    InstallBuiltinFonts(ctx);
    SelectFont(ctx, 3);
    InstallInteraction(ctx);
    InstallJournal(ctx);
    std::string page = Page60();
    std::vector<char> buffer(page.begin(), page.end());
    buffer.push_back(0);
    ResetPageControls(ctx);
    GuardedBuildPage(ctx, buffer.data(), nullptr, 0);
    PaintPage(ctx);
    JournalStartRecording(ctx);
    for (int round = 0; ctx->interaction.journal.records.size() < 1000; round++) {
        int field = (round * 3) % 60;
        int x = 20 + (field % 6) * 120, y = 15 + (field / 6) * 40;
        DispatchPointerDown(ctx, x, y);
        DispatchPointerDrag(ctx, x + 5, y);
        DispatchPointerUp(ctx, x + 5, y);
        for (int k = 0; k < 3; k++) DispatchKey(ctx, 'a' + k, 0, 0);
        for (int k = 0; k < 3; k++) DispatchKey(ctx, 14, k, 0);  // Backspace (key arguments differ)
        DispatchKey(ctx, 24, 0, 0);
        DispatchKey(ctx, 23, 0, 0);
    }
    JournalStop(ctx);
    const int64_t events = (int64_t)ctx->interaction.journal.records.size();
    for (auto _ : state) {
        JournalPlay(ctx);
        benchmark::DoNotOptimize(ctx->graphics.framebuffer[0]);
    }
    state.SetItemsProcessed(state.iterations() * events);
    state.counters["events"] = (double)events;
    state.counters["events_per_s"] = benchmark::Counter((double)state.iterations() * (double)events, benchmark::Counter::kIsRate);
    FreeContext(ctx);
}
BENCHMARK(BM_JournalPlayback)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
