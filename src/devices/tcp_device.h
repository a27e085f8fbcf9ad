// The TCP client device (slot 0): one connection through the HTTP client's socket table.
#pragma once
#include <cstdint>

struct AppContext;

// Connects to host (name or dotted address) and port (decimal text), closing an open
// connection first. Returns 1, or 0.
int TcpOpen(AppContext* ctx, const char* host, const char* port);
int TcpClose(AppContext* ctx, const char* text);
// Without a connection both give -1. A read waits at most the device read time-out and returns
// -1 when nothing arrived, 0 when the peer closed.
int TcpWrite(AppContext* ctx, const uint8_t* bytes, int length, const char* text);
int TcpRead(AppContext* ctx, uint8_t* buffer, int capacity, const char* text);
