// cpp-httplib in front of HandleRequest.
#include "http_front.h"

#include <httplib.h>
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

// Puts cpp-httplib's worker threads in front of HandleRequest. Prepare builds one FrontState
// holding the settings, the log, the first store connection and a bound server; StartFront then
// accepts on a thread of its own, StartFrontBlocking on the caller's. Each request passes through
// Serve, which translates it, borrows a store connection, lets HandleRequest fill a reply and
// copies that back. Workers share the pool and the log, each under its own mutex. StopFront has to
// end the accept loop before the state is deleted.
struct FrontState {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::mutex poolLock;
    std::vector<Store*> pool;       // idle store connections
    std::string storeAddress;
    ServerSettings settings;
    int quiet = 0;
    FILE* log = stdout;
    std::mutex logLock;

    // Closes only the idle connections in the pool, so no request may still hold a borrowed one.
    // The log is null here when Prepare could not open the log file, hence the first test.
    ~FrontState()
    {
        if (log && log != stdout) fclose(log);
        for (Store* store : pool) {
            StoreClose(store);
            delete store;
        }
    }
};

namespace {

// Takes the most recently returned connection, or opens another when none is idle. The opening
// happens after the lock's scope ends, so a slow store does not hold up workers returning theirs.
// Null means that the store could not be opened. The caller owns the result until it hands it to
// Return or closes it.
Store* Borrow(FrontState* state)
{
    {
        std::lock_guard<std::mutex> hold(state->poolLock);
        if (!state->pool.empty()) {
            Store* store = state->pool.back();
            state->pool.pop_back();
            return store;
        }
    }
    Store* store = new Store;
    if (!StoreOpen(store, state->storeAddress)) {
        delete store;
        return nullptr;
    }
    return store;
}

void Return(FrontState* state, Store* store)
{
    std::lock_guard<std::mutex> hold(state->poolLock);
    state->pool.push_back(store);
}

std::string CookieValue(const httplib::Request& req)
{
    std::string header = req.get_header_value("Cookie");
    std::string name = std::string(kSessionCookie) + "=";
    size_t at = 0;
    while ((at = header.find(name, at)) != std::string::npos) {
        // A hit counts only at the start of a cookie name. If the name were X, "myX=1; X=2" would
        // first match at index 2, after "y", and be skipped; the match at 7 follows a space and
        // yields "2".
        if (at == 0 || header[at - 1] == ' ' || header[at - 1] == ';') {
            size_t end = header.find(';', at);
            return header.substr(at + name.size(), end == std::string::npos ? std::string::npos : end - at - name.size());
        }
        at += name.size();
    }
    return "";
}

void Serve(FrontState* state, const httplib::Request& req, httplib::Response& res)
{
    auto started = std::chrono::steady_clock::now();
    ServerRequest request;
    request.method = req.method;
    // The target is split by hand to keep the query undecoded: "/app/lsync.asp?A=M" gives path
    // "/app/lsync.asp" and query "A=M". Without a question mark, npos makes the first substr take
    // the whole target.
    size_t question = req.target.find('?');
    request.path = req.target.substr(0, question);
    request.query = question == std::string::npos ? "" : req.target.substr(question + 1);
    request.cookie = CookieValue(req);
    if (req.is_multipart_form_data()) {
        request.upload = 1;
        for (const auto& [name, part] : req.files) {
            // A part with a file name is the upload whatever its field is called, and a later one
            // replaces an earlier one. Of the plain fields only "A" is used.
            if (!part.filename.empty()) {
                request.uploadName = part.filename;
                request.uploadData = part.content;
            } else if (name == "A") {
                request.uploadAction = part.content;
            }
        }
    } else {
        request.body = req.body;
    }
    ServerReply reply;
    Store* store = Borrow(state);
    if (!store) {
        reply.status = 503;
        reply.body = "store not available";
        reply.logNote = "store not available";
    } else {
        HandleRequest(store, state->settings, request, &reply);
        // A connection that broke during the request is dropped instead of pooled, otherwise a
        // later request would borrow it. Borrow opens a replacement when one is needed.
        if (!StoreHealthy(store)) {
            StoreClose(store);
            delete store;
        } else {
            Return(state, store);
        }
    }
    res.status = reply.status;
    if (!reply.setCookie.empty()) {
        res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + reply.setCookie + "; path=/; HttpOnly");
    }
    res.set_content(reply.body, reply.contentType.c_str());
    if (!state->quiet) {
        // Path, status and what was done; never a body, a password or a cookie.
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        std::lock_guard<std::mutex> hold(state->logLock);
        fprintf(state->log, "%s %s %s %d %.1fms %s\n", req.remote_addr.c_str(), req.method.c_str(), request.path.c_str(), reply.status,
               ms, reply.logNote.c_str());
        fflush(state->log);
    }
}

// On failure this may leave front->state allocated and partly filled; both callers then delete it,
// and its destructor releases whatever was opened so far.
int Prepare(HttpFront* front, const FrontOptions& options, const ServerSettings& settings, std::string* message)
{
    if (sodium_init() < 0) {
        *message = "the password library cannot start";
        return 0;
    }
    front->state = new FrontState;
    FrontState* state = front->state;
    state->storeAddress = options.store;
    state->settings = settings;
    state->quiet = options.quiet;
    if (!options.logFile.empty()) {
        state->log = fopen(options.logFile.c_str(), "a");
        if (!state->log) {
            *message = "cannot write the log " + options.logFile;
            return 0;
        }
    }
    // Opening the first connection here makes a bad store address fail at startup rather than on a
    // request. It creates the schema once and then becomes the pool's first idle connection.
    Store* store = new Store;
    if (!StoreOpen(store, options.store) || !StoreCreateSchema(store)) {
        *message = "store " + options.store + ": " + store->error;
        StoreClose(store);
        delete store;
        return 0;
    }
    state->pool.push_back(store);
    if (!options.certFile.empty() || !options.keyFile.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
        if (!tls->is_valid()) {
            *message = "cannot use the certificate " + options.certFile + " with the key " + options.keyFile;
            return 0;
        }
        state->server = std::move(tls);
    } else {
        state->server = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *state->server;
    int threads = options.threads > 0 ? options.threads : 16;
    // The library calls this factory later, when it starts to accept, so the count is captured by
    // value.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_payload_max_length(settings.maxUploadBytes);
    server.set_read_timeout(options.readTimeoutSeconds > 0 ? options.readTimeoutSeconds : 10, 0);
    server.set_write_timeout(10, 0);
    // One request per connection: a worker is freed after its reply instead of waiting for a
    // further request from the same device.
    server.set_keep_alive_max_count(1);
    server.set_tcp_nodelay(true);
    auto handler = [state](const httplib::Request& req, httplib::Response& res) { Serve(state, req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    // The library listens with a backlog of 5; bursts of devices need more, so the listening
    // socket (seen here before it binds) is given a longer queue once it listens.
    int listener = -1;
    server.set_socket_options([&listener](socket_t sock) {
        httplib::default_socket_options(sock);
        listener = sock;
    });
    // Both ways of binding are reduced to one number: the port in use, or -1 on failure. With port
    // 0 the system chooses, so only the result tells which port it is.
    int port = options.port == 0 ? server.bind_to_any_port(options.host) : (server.bind_to_port(options.host, options.port) ? options.port : -1);
    if (port <= 0) {
        *message = "cannot listen on " + options.host + ":" + std::to_string(options.port);
        return 0;
    }
    if (listener >= 0) ::listen(listener, 1024);
    // The earlier callback refers to the local variable listener, which is gone once this function
    // returns, so it must not stay installed.
    server.set_socket_options(httplib::default_socket_options);
    front->port = port;
    return 1;
}

}  // namespace

int StartFront(HttpFront* front, const FrontOptions& options, const ServerSettings& settings, std::string* message)
{
    if (!Prepare(front, options, settings, message)) {
        delete front->state;
        front->state = nullptr;
        return 0;
    }
    FrontState* state = front->state;
    state->thread = std::thread([state] { state->server->listen_after_bind(); });
    while (!state->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

int StartFrontBlocking(HttpFront* front, const FrontOptions& options, const ServerSettings& settings, std::string* message)
{
    if (!Prepare(front, options, settings, message)) {
        delete front->state;
        front->state = nullptr;
        return 0;
    }
    return front->state->server->listen_after_bind() ? 1 : 0;
}

// The order matters: stop ends the accept loop, join waits until the thread no longer uses the
// state, and only then is it deleted. A call after a failed start, or a second call, finds a null
// state and does nothing.
void StopFront(HttpFront* front)
{
    if (!front->state) return;
    front->state->server->stop();
    if (front->state->thread.joinable()) front->state->thread.join();
    delete front->state;
    front->state = nullptr;
}
