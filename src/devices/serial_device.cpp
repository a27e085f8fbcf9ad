// The serial port: opened without becoming the controlling terminal, switched to a really raw
// line (no character is translated, swallowed or turned into a signal) at a speed set through
// the terminal speed calls.
#include "devices/serial_device.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/app_context.h"
#include "devices/device_table.h"

namespace {

// Runs one serial port whose descriptor lives in the context, with -1 meaning closed. SerialOpen
// turns the settings text into a speed code, opens the port without blocking, makes the line raw
// and stores the descriptor after the whole setup has succeeded. Reading and writing then use that
// descriptor, and opening again closes the old port first.
struct SpeedRow {
    long baud;
    speed_t code;
};

const SpeedRow kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

long SerialSpeedFromSettings(const char* settings)
{
    if (!settings) return -1;
    const char* p = settings;
    while (*p == ' ') p++;
    if (*p < '0' || *p > '9') return -1;
    long value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        // Stops long before overflow: at most 100000000 * 10 + 9 is computed, which fits a 32-bit
        // long.
        if (value > 100000000) return -1;
    }
    while (*p == ' ') p++;
    // The speed must end the text or be followed by a comma: "9600,x" is accepted, "9600x" is not.
    // What follows the comma is ignored.
    if (*p && *p != ',') return -1;
    // Baud rates are tried before codes, so a number that could be both counts as a baud rate.
    for (const SpeedRow& row : kSpeeds)
        if (row.baud == value) return (long)row.code;
    // The terminal interface's own codes (B0, hanging the line up, is none).
    for (const SpeedRow& row : kSpeeds)
        if ((long)row.code == value) return value;
    return -1;
}

int SerialOpen(AppContext* ctx, const char* path, const char* settings)
{
    DevicesBlock& d = ctx->devices;
    SerialClose(ctx, "");
    long speed = SerialSpeedFromSettings(settings);
    if (!path || !path[0] || speed < 0) return 0;
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::printf("in initport 0\n");
        return 0;
    }
    termios t;
    if (tcgetattr(fd, &t) != 0) {
        close(fd);
        return 0;
    }
    cfmakeraw(&t);
    // Replaces all control flags, which leaves eight data bits, no parity, one stop bit and the
    // modem lines ignored. The speeds are set afterwards because they can be stored in this same
    // field.
    t.c_cflag = CS8 | CREAD | CLOCAL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 100;
    if (cfsetispeed(&t, (speed_t)speed) != 0 || cfsetospeed(&t, (speed_t)speed) != 0 ||
        tcsetattr(fd, TCSANOW, &t) != 0) {
        close(fd);
        return 0;
    }
    // Drops bytes that arrived or were queued before the new line settings took effect.
    tcflush(fd, TCIOFLUSH);
    d.serialFd = fd;
    return 1;
}

int SerialClose(AppContext* ctx, const char*)
{
    DevicesBlock& d = ctx->devices;
    if (d.serialFd >= 0) close(d.serialFd);
    d.serialFd = -1;
    return 1;
}

int SerialWrite(AppContext* ctx, const uint8_t* bytes, int length, const char*)
{
    DevicesBlock& d = ctx->devices;
    if (d.serialFd < 0) return -1;
    if (length <= 0) return 0;
    return WriteAllWithin(d.serialFd, bytes, length, d.writeTimeoutMs);
}

int SerialRead(AppContext* ctx, uint8_t* buffer, int capacity, const char*)
{
    DevicesBlock& d = ctx->devices;
    if (d.serialFd < 0) return -1;
    if (capacity <= 0) return 0;
    for (;;) {
        ssize_t n = read(d.serialFd, buffer, (size_t)capacity);
        if (n > 0) return (int)n;
        if (n < 0 && errno == EINTR) continue;
        // Nothing waiting, end of file and a real error all end here as -1.
        return -1;
    }
}
