// The device table and what the devices share: completing writes on non-blocking descriptors.
#include "devices/device_table.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/app_context.h"
#include "devices/serial_device.h"
#include "devices/tcp_device.h"

namespace {

// pprint: the text goes to the serial port as it is (line ends already turned into CR LF); with
// no port open nothing is sent and the statement goes on.
int SerialPrint(AppContext* ctx, const char* text, int length)
{
    SerialWrite(ctx, (const uint8_t*)text, length, "");
    return 1;
}

}  // namespace

void InitDevices(AppContext* ctx)
{
    DevicesBlock& d = ctx->devices;
    for (DeviceOps& ops : d.table) ops = DeviceOps();
    d.table[kTcpDevice] = {TcpOpen, TcpClose, TcpWrite, TcpRead};
    d.table[kSerialDevice] = {SerialOpen, SerialClose, SerialWrite, SerialRead};
    d.deviceError[0] = 0;
    ctx->script.hooks.serialWrite = SerialPrint;
}

void CloseDevices(AppContext* ctx)
{
    SerialClose(ctx, "");
    TcpClose(ctx, "");
}

int WriteAllWithin(int fd, const uint8_t* bytes, int length, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int written = 0;
    while (written < length) {
        ssize_t n = write(fd, bytes + written, (size_t)(length - written));
        if (n > 0) {
            written += (int)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, (int)left) <= 0 && errno != EINTR) break;
    }
    return written;
}
