// The HTTP side of the server: cpp-httplib listens, every request borrows a store connection from
// a small pool and is answered by HandleRequest. Plain HTTP, or HTTPS with a certificate and key.
#pragma once
#include <string>

#include "server.h"

struct FrontOptions {
    std::string store;          // store address (SQLite file or PostgreSQL connection string)
    std::string host = "127.0.0.1";
    int port = 8080;            // 0 picks a free port
    int threads = 16;
    int readTimeoutSeconds = 10;   // a request that stalls this long is answered "400"
    std::string certFile;       // both set: HTTPS
    std::string keyFile;
    int quiet = 0;              // 1: no request log
    std::string logFile;        // request log appended here; "" for standard output
};

struct FrontState;

struct HttpFront {
    FrontState* state = nullptr;   // owned: StopFront releases it
    int port = 0;               // the port listened on
};

// Opens the store (creating its tables), binds the port and serves on a thread of its own.
// 1 success, 0 failure (*message).
int StartFront(HttpFront* front, const FrontOptions& options, const ServerSettings& settings, std::string* message);
// Serves on the calling thread until StopFront (from another thread or a signal handler's helper).
int StartFrontBlocking(HttpFront* front, const FrontOptions& options, const ServerSettings& settings, std::string* message);
void StopFront(HttpFront* front);
