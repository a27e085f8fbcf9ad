// Starts and stops the stand-in server and reads its record file.
#include "support/standin_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/test_context.h"

// Runs helper processes on loopback for one test and stops them again: a Python HTTP server, and a
// tinyproxy. The server's port is read back from the first line of its output, while the proxy's
// port is picked beforehand and then probed until it accepts a connection. In both classes port_
// stays 0 unless startup succeeded. Requests() parses the record file that the script was told to
// write, so it works from the file and not from the pipes. The destructors send SIGTERM and reap
// the child, so no process outlives its object.
StandinServer::StandinServer(const std::string& dir, const std::string& repliesJson, const std::string& root)
{
    recordPath_ = dir + "/record.bin";
    std::remove(recordPath_.c_str());
    std::string repliesPath;
    if (!repliesJson.empty()) {
        repliesPath = dir + "/replies.json";
        std::ofstream(repliesPath, std::ios::binary) << repliesJson;
    }
    std::string script = SourcePath("tools/standin-server/standin_server.py");
    std::vector<std::string> args = {"python3", script, "--port", "0", "--record", recordPath_, "--exit-on-eof"};
    if (!repliesPath.empty()) args.insert(args.end(), {"--replies", repliesPath});
    if (!root.empty()) args.insert(args.end(), {"--root", root});

    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // The child must drop in[1] too: holding a write end of its own stdin, it would not see
        // end of file when the parent closes its end.
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("python3", argv.data());
        // If python3 cannot be run, _exit ends the child without running the test program's exit
        // handlers. The parent then reads end of file and port_ stays 0.
        _exit(127);
    }
    // Without closing its copy of out[1], the parent would block forever in the read below if the
    // child died before printing a line.
    close(in[0]);
    close(out[1]);
    stdinFd_ = in[1];
    if (pid_ < 0) {
        close(out[0]);
        return;
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
}

StandinServer::~StandinServer()
{
    if (stdinFd_ >= 0) close(stdinFd_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::vector<std::string> StandinServer::Requests() const
{
    std::ifstream in(recordPath_, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> requests;
    size_t at = 0;
    // A record is "#", a label, a space, the byte count, a newline, the bytes and one separator.
    // For "#1 5\nhello\n" the space is at 2 and the newline at 4, so the body starts at 5 and the
    // next record at 11.
    while (at < all.size() && all[at] == '#') {
        size_t space = all.find(' ', at);
        size_t newline = all.find('\n', at);
        if (space == std::string::npos || newline == std::string::npos) break;
        size_t length = std::strtoul(all.c_str() + space + 1, nullptr, 10);
        // A record that is still being written is left out; a later call reads the file again from
        // the start.
        if (newline + 1 + length > all.size()) break;
        requests.push_back(all.substr(newline + 1, length));
        at = newline + 1 + length + 1;
    }
    return requests;
}

static const char kTinyproxy[] = "/usr/bin/tinyproxy";

bool LoopbackProxy::Available() { return access(kTinyproxy, X_OK) == 0; }

// A loopback port nobody listens on at the moment.
static int FreeLoopbackPort()
{
    // The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads it
    // back.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(s, (sockaddr*)&a, sizeof a) == 0 && getsockname(s, (sockaddr*)&a, &n) == 0) port = ntohs(a.sin_port);
    close(s);
    return port;
}

static bool Accepts(int port)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    bool ok = connect(s, (sockaddr*)&a, sizeof a) == 0;
    close(s);
    return ok;
}

LoopbackProxy::LoopbackProxy(const std::string& dir)
{
    if (!Available()) return;
    int port = FreeLoopbackPort();
    if (port <= 0) return;
    std::string config = dir + "/tinyproxy.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child starts.
    std::ofstream(config) << "Port " << port << "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 20\n"
                          << "MaxClients 8\nLogLevel Critical\nLogFile \"" << dir << "/tinyproxy.log\"\n";
    pid_ = fork();
    if (pid_ == 0) {
        execl(kTinyproxy, "tinyproxy", "-d", "-c", config.c_str(), (char*)nullptr);
        _exit(127);
    }
    if (pid_ < 0) return;
    for (int i = 0; i < 100; i++) {   // up to 5 s for it to listen
        if (Accepts(port)) {
            port_ = port;
            return;
        }
        // The child has already ended and is now reaped, so pid_ is reset to keep the destructor
        // from signalling a process number that may be reused.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

LoopbackProxy::~LoopbackProxy()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}
