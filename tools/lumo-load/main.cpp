// lumo-load: many devices synchronising at once against servers on the loopback interface.
//
//   lumo-load incremental --ports 8080[,8081] --app APP --user USER --password PW
//             [--devices 200] [--syncs 5] [--rows 10] [--table T] [--time-limit 120]
//   lumo-load first --ports 8080 --app APP --user USER --password PW [--repeat 5]
//
// "incremental": every device first makes one full sync to learn its stamps, then all devices at
// once run their measured syncs: logon, changes (the server's upload request), an upload of the
// given number of rows to the table, the file list with the device's stamps, logoff. Prints syncs
// per second and the 50th and 99th percentile of one sync's time.
// "first": one device makes full syncs (every file and table downloaded, schemas fetched); prints
// the median time and the bytes received.
// Every run is bounded: a fixed number of syncs and a time limit after which devices stop.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/form_escape.h"
#include "data/http_client.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kBoundaryLine[] = "---------------------------7d32511a3010c";

struct Options {
    std::string mode;
    std::vector<int> ports;
    std::string app, user, password, table = "readings";
    int devices = 200, syncs = 5, rows = 10, repeat = 5;
    double timeLimit = 120;
};

struct Reply {
    int status = 0;
    std::string body;
    std::string cookie;
};

// One HTTP/1.0 exchange on a new connection, with the runtime's request bytes.
// `trailer` follows the body uncounted by Content-Length (the runtime's uploads end that way).
int Exchange(int port, const char* method, const std::string& path, const char* contentTypeLine,
             const std::string& body, const std::string& cookie, Reply* reply, const std::string& trailer = "")
{
    *reply = Reply{};
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (connect(fd, (sockaddr*)&address, sizeof address) != 0) {
        close(fd);
        return 0;
    }
    std::string request = std::string(method) + " " + path + " HTTP/1.0\r\n" + kHttpHeaderBlock + contentTypeLine +
                          "Host: 127.0.0.1\r\n";
    if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
    request += "\r\n";
    request += body;
    request += trailer;
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            close(fd);
            return 0;
        }
        sent += (size_t)n;
    }
    std::string raw;
    char buffer[16384];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) raw.append(buffer, (size_t)n);
    close(fd);
    size_t end = raw.find("\r\n\r\n");
    if (raw.size() < 12 || end == std::string::npos) return 0;
    reply->status = atoi(raw.c_str() + 9);
    size_t at = raw.find("Set-Cookie: ");
    if (at != std::string::npos && at < end) {
        size_t stop = raw.find_first_of(";\r", at + 12);
        reply->cookie = raw.substr(at + 12, stop - at - 12);
    }
    reply->body = raw.substr(end + 4);
    return reply->status == 200;
}

// The runtime's multipart upload of one file.
std::string UploadBody(const std::string& fileName, const std::string& data)
{
    std::string body = std::string(kBoundaryLine) + "\r\nContent-Disposition: form-data; name=\"A\"\r\n\r\nU\r\n" +
                       kBoundaryLine + "\r\nContent-Disposition: form-data; name=\"F\"; filename=\"" + fileName +
                       "\"\r\nContent-Type: text/plain\r\n\r\n" + data + "\r\n" + kBoundaryLine + "--\r\n";
    return body;
}

std::string Escape(const std::string& text)
{
    std::string out(text.size() * 3 + 1, '\0');
    out.resize(EscapeFormValue(out.data(), (int)out.size(), text.c_str()));
    return out;
}

struct Device {
    int port = 0;
    std::string name;
    std::string cookie;
    std::string fileList = "A=FL&D=";   // the stamps and marks this device holds
    int64_t bytes = 0;
};

int Logon(const Options& o, Device* d)
{
    Reply reply;
    std::string body = "U=" + Escape(o.user) + "&P=" + Escape(o.password) + "&A=L&D=LIN&LV=3.6&BV=0107&DB=SQLITE&D4S=" +
                       Escape(d->name);
    // Like the runtime, a device sends the cookie of its previous logon with the next one.
    if (!Exchange(d->port, "POST", "/" + o.app + "/lsync.asp", kHttpFormContentType, body, d->cookie, &reply)) return 0;
    if (reply.body.rfind("Login Success", 0) != 0) return 0;
    d->cookie = reply.cookie;
    return 1;
}

int Get(const Options& o, Device* d, const std::string& query, Reply* reply)
{
    int ok = Exchange(d->port, "GET", "/" + o.app + "/lsync.asp?" + query, kHttpFormContentType, "", d->cookie, reply);
    d->bytes += (int64_t)reply->body.size();
    return ok;
}

// A full sync: every file and table the server lists is downloaded (and the schema of each table
// fetched); the device keeps the stamps and marks for its later file lists.
int FullSync(const Options& o, Device* d)
{
    Reply reply;
    if (!Logon(o, d) || !Get(o, d, "A=M", &reply)) return 0;
    if (!Exchange(d->port, "POST", "/" + o.app + "/lsync.asp", kHttpFormContentType, "A=FL&D=", d->cookie, &reply)) return 0;
    std::string list = reply.body;
    std::string files, tables;
    size_t start = 0;
    while (start < list.size()) {
        size_t semicolon = list.find(';', start);
        if (semicolon == std::string::npos) break;
        size_t next = list.find(';', semicolon + 1);
        if (next == std::string::npos) break;
        std::string name = list.substr(start, semicolon - start);
        std::string stamp = list.substr(semicolon + 1, next - semicolon - 1);
        start = next + 1;
        Reply data;
        if (!Get(o, d, "A=DN&D=" + name, &data)) return 0;
        if (name.find('.') == std::string::npos) {
            if (!Get(o, d, "A=DS&D=" + name, &data) || data.body.rfind("*ERROR", 0) == 0) return 0;
            tables += Escape(stamp) + "," + Escape(name) + "%0D%0A";
        } else {
            files += stamp + "," + Escape(name) + "%0D%0A";
        }
    }
    d->fileList = "A=FL&D=" + files + tables;
    Get(o, d, "A=LO", &reply);
    return 1;
}

// The measured incremental sync.
int IncrementalSync(const Options& o, Device* d, int round)
{
    Reply reply;
    if (!Logon(o, d) || !Get(o, d, "A=M", &reply)) return 0;
    std::string rows = "id\xfdvalue\xfdtaken";
    for (int r = 0; r < o.rows; r++) {
        rows += "\n" + d->name + "-" + std::to_string(round) + "-" + std::to_string(r) + "\xfd" + std::to_string(r * 7) +
                "\xfd" "20261218";
    }
    std::string body = UploadBody(o.table, rows);
    std::string contentType = kHttpMultipartContentType;
    if (!Exchange(d->port, "POST", "/" + o.app + "/lupld.asp", contentType.c_str(), body, d->cookie, &reply, "\r\n")) {
        return 0;
    }
    if (!Exchange(d->port, "POST", "/" + o.app + "/lsync.asp", kHttpFormContentType, d->fileList, d->cookie, &reply)) {
        return 0;
    }
    if (!reply.body.empty()) return 0;   // an incremental sync without changes lists nothing
    Get(o, d, "A=LO", &reply);
    return 1;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t index = (size_t)std::min<double>((double)values.size() - 1, p * (double)(values.size() - 1) + 0.5);
    return values[index];
}

int Usage(const char* problem)
{
    fprintf(stderr, "lumo-load: %s\n", problem);
    fprintf(stderr,
            "usage: lumo-load incremental|first --ports P[,P...] --app APP --user USER --password PW\n"
            "       [--devices N] [--syncs N] [--rows N] [--table NAME] [--repeat N] [--time-limit SECONDS]\n"
            "Servers are reached on 127.0.0.1 only.\n");
    return 2;
}

int RunIncremental(const Options& o)
{
    std::vector<Device> devices(o.devices);
    for (int i = 0; i < o.devices; i++) {
        devices[i].port = o.ports[i % o.ports.size()];
        devices[i].name = "load" + std::to_string(i);
    }
    // Warm-up: each device's first sync, a few at a time.
    std::atomic<int> next{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; t++) {
        threads.emplace_back([&] {
            for (int i; (i = next++) < o.devices;) {
                if (!FullSync(o, &devices[i])) failed++;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    threads.clear();
    if (failed) {
        fprintf(stderr, "lumo-load: %d first syncs failed\n", failed.load());
        return 1;
    }
    std::mutex lock;
    std::vector<double> times;
    std::atomic<int> errors{0};
    auto deadline = Clock::now() + std::chrono::duration<double>(o.timeLimit);
    auto started = Clock::now();
    for (int i = 0; i < o.devices; i++) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < o.syncs && Clock::now() < deadline; round++) {
                auto begin = Clock::now();
                int ok = IncrementalSync(o, &devices[i], round);
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
                if (!ok) {
                    errors++;
                    continue;
                }
                std::lock_guard<std::mutex> hold(lock);
                times.push_back(ms);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    printf("devices %d  syncs %zu  failed %d  seconds %.2f  syncs/s %.1f  p50 %.1f ms  p99 %.1f ms\n", o.devices,
           times.size(), errors.load(), seconds, (double)times.size() / seconds, Percentile(times, 0.5),
           Percentile(times, 0.99));
    return errors ? 1 : 0;
}

int RunFirst(const Options& o)
{
    std::vector<double> times;
    int64_t bytes = 0;
    for (int r = 0; r < o.repeat; r++) {
        Device device;
        device.port = o.ports[0];
        device.name = "first" + std::to_string(r);
        auto begin = Clock::now();
        if (!FullSync(o, &device)) {
            fprintf(stderr, "lumo-load: the first sync failed\n");
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        bytes = device.bytes;
    }
    printf("first sync  median %.1f ms  min %.1f ms  bytes received %lld\n", Percentile(times, 0.5),
           *std::min_element(times.begin(), times.end()), (long long)bytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (argc < 2) return Usage("name a mode");
    o.mode = argv[1];
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        if (i + 1 >= argc) return Usage(("no value for " + a).c_str());
        std::string v = argv[++i];
        if (a == "--ports") {
            for (size_t start = 0; start < v.size();) {
                size_t comma = v.find(',', start);
                if (comma == std::string::npos) comma = v.size();
                o.ports.push_back(atoi(v.substr(start, comma - start).c_str()));
                start = comma + 1;
            }
        } else if (a == "--app") o.app = v;
        else if (a == "--user") o.user = v;
        else if (a == "--password") o.password = v;
        else if (a == "--table") o.table = v;
        else if (a == "--devices") o.devices = atoi(v.c_str());
        else if (a == "--syncs") o.syncs = atoi(v.c_str());
        else if (a == "--rows") o.rows = atoi(v.c_str());
        else if (a == "--repeat") o.repeat = atoi(v.c_str());
        else if (a == "--time-limit") o.timeLimit = atof(v.c_str());
        else return Usage(("unknown option " + a).c_str());
    }
    if (o.ports.empty() || o.app.empty() || o.user.empty()) return Usage("--ports, --app and --user are needed");
    for (int port : o.ports) {
        if (port <= 0 || port > 65535) return Usage("bad port");
    }
    // Bounds: at most 1000 devices, 100 syncs each, 600 seconds.
    if (o.devices < 1 || o.devices > 1000 || o.syncs < 1 || o.syncs > 100 || o.rows < 0 || o.rows > 1000 ||
        o.repeat < 1 || o.repeat > 50 || o.timeLimit <= 0 || o.timeLimit > 600) {
        return Usage("out of bounds: devices 1-1000, syncs 1-100, rows 0-1000, repeat 1-50, time limit up to 600 s");
    }
    if (o.mode == "incremental") return RunIncremental(o);
    if (o.mode == "first") return RunFirst(o);
    return Usage("the mode is incremental or first");
}
