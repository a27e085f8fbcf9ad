// Runs tools/standin-server/standin_server.py for one test: a loopback HTTP/1.0 server with
// scripted replies and a page folder, recording the raw bytes of every request it receives.
#pragma once
#include <string>
#include <vector>

class StandinServer {
public:
    // dir: a scratch folder for the replies and record files; repliesJson: the scripted replies
    // (a JSON list, "" for none); root: the page folder ("" for none).
    StandinServer(const std::string& dir, const std::string& repliesJson, const std::string& root = "");
    ~StandinServer();
    StandinServer(const StandinServer&) = delete;
    StandinServer& operator=(const StandinServer&) = delete;

    bool Running() const { return port_ > 0; }
    int Port() const { return port_; }
    // The raw bytes of every request received so far, in order.
    std::vector<std::string> Requests() const;

private:
    int pid_ = -1;
    int port_ = 0;
    int stdinFd_ = -1;
    std::string recordPath_;
};

// Runs tinyproxy on 127.0.0.1 for one test, allowing loopback clients only. Running() is false when
// the tinyproxy binary is missing (the test then skips with a message).
class LoopbackProxy {
public:
    explicit LoopbackProxy(const std::string& dir);
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    static bool Available();   // the tinyproxy binary is installed
    bool Running() const { return port_ > 0; }
    int Port() const { return port_; }

private:
    int pid_ = -1;
    int port_ = 0;
};
