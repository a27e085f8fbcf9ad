// Starts and stops the stand-in server and reads its record file.
#include "support/standin_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/test_context.h"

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
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("python3", argv.data());
        _exit(127);
    }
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
    while (at < all.size() && all[at] == '#') {
        size_t space = all.find(' ', at);
        size_t newline = all.find('\n', at);
        if (space == std::string::npos || newline == std::string::npos) break;
        size_t length = std::strtoul(all.c_str() + space + 1, nullptr, 10);
        if (newline + 1 + length > all.size()) break;
        requests.push_back(all.substr(newline + 1, length));
        at = newline + 1 + length + 1;
    }
    return requests;
}
