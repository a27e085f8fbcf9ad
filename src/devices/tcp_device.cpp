// The TCP device: one client connection in the socket table the HTTP client also uses.
#include "devices/tcp_device.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>

#include "base/app_context.h"
#include "data/http_client.h"
#include "devices/device_table.h"

// Keeps one client connection as a slot number of the HTTP client's socket table, where 0 means
// none. TcpOpen closes the old connection, checks the port text and stores the new slot; reads and
// writes pass it to the socket functions until TcpClose resets it.
int TcpOpen(AppContext* ctx, const char* host, const char* port)
{
    DevicesBlock& d = ctx->devices;
    TcpClose(ctx, "");
    long number = 0;
    const char* p = port ? port : "";
    while (*p == ' ') p++;
    const char* digits = p;
    // Stops once the number passes 65535, so a long digit string cannot overflow. "99999999" stops
    // at 99999 and is refused, as is a port with trailing characters.
    for (; *p >= '0' && *p <= '9' && number <= 65535; p++) number = number * 10 + (*p - '0');
    if (p == digits || *p || number < 1 || number > 65535 || !host || !host[0]) {
        std::printf("socket connect failed\n");
        return 0;
    }
    int slot = SocketConnect(ctx, host, (int)number);
    if (slot <= 0) return 0;
    d.tcpSlot = slot;
    return 1;
}

int TcpClose(AppContext* ctx, const char*)
{
    DevicesBlock& d = ctx->devices;
    if (d.tcpSlot > 0) SocketClose(ctx, d.tcpSlot);
    d.tcpSlot = 0;
    return 1;
}

int TcpWrite(AppContext* ctx, const uint8_t* bytes, int length, const char*)
{
    DevicesBlock& d = ctx->devices;
    if (d.tcpSlot <= 0) return -1;
    if (length <= 0) return 0;
    return SocketSend(ctx, d.tcpSlot, bytes, length);
}

int TcpRead(AppContext* ctx, uint8_t* buffer, int capacity, const char*)
{
    DevicesBlock& d = ctx->devices;
    if (d.tcpSlot <= 0) return -1;
    if (capacity <= 0) return 0;
    pollfd p = {ctx->data.http.sockets[d.tcpSlot], POLLIN, 0};
    int ready;
    do ready = poll(&p, 1, d.readTimeoutMs);
    while (ready < 0 && errno == EINTR);
    // A time-out gives 0 and a failed poll a negative number; both count as nothing read.
    if (ready <= 0) return -1;
    return SocketReceive(ctx, d.tcpSlot, buffer, capacity);
}
