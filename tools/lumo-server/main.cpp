// lumo-server: the reference sync server and its admin command line.
#include <sodium.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "http_front.h"
#include "server.h"
#include "tls_files.h"

namespace {

// Turns a command line into one server run or one administrative action on the store. ParseArgs
// fills Args, and main chooses the branch by the command word. Serving goes through Serve, which
// hands the store address to the HTTP front and waits for a signal; making a certificate pair
// needs no store. The other commands open the store through OpenStore, do their work, and meet at
// a common end that closes it and reports failure. Exit codes are 0 for success, 1 for a failed
// action and 2 for wrong usage.
const char kUsage[] =
    "usage: lumo-server [serve] (--data DIR | --store URL) [--host ADDR] [--port N] [--threads N]\n"
    "                   [--max-upload BYTES] [--cert FILE --key FILE] [--quiet]\n"
    "       lumo-server init (--data DIR | --store URL)\n"
    "       lumo-server adduser|passwd (--data DIR | --store URL) APP USER [--password TEXT]\n"
    "           [--kdf-ops N --kdf-memory MIB] (Argon2id cost, default 2 passes over 19 MiB)\n"
    "           (without --password the password is read from the first line of standard input)\n"
    "       lumo-server deluser (--data DIR | --store URL) APP USER\n"
    "       lumo-server publish (--data DIR | --store URL) APP FOLDER\n"
    "       lumo-server import (--data DIR | --store URL) APP TABLE FILE [--owner USER]\n"
    "       lumo-server remove (--data DIR | --store URL) APP TABLE KEY...\n"
    "       lumo-server devices (--data DIR | --store URL) [APP]\n"
    "       lumo-server selfsigned CERT KEY [--host NAME] [--days N]\n";

struct Args {
    std::string command = "serve";
    std::vector<std::string> words;
    std::string data, store, password, owner, host = "127.0.0.1", tlsHost = "localhost";
    std::string cert, key;
    int havePassword = 0, port = 8080, threads = 16, quiet = 0, days = 365;
    int64_t maxUpload = 32 << 20;
    uint64_t kdfOps = 0, kdfMemory = 0;   // 0: the defaults of ServerSettings
};

// Returns the exit code 2, so that callers can print the problem and leave main in one statement.
// A null problem prints the usage text alone.
int Usage(const char* problem)
{
    if (problem) fprintf(stderr, "lumo-server: %s\n", problem);
    fputs(kUsage, stderr);
    return 2;
}

int ParseArgs(int argc, char** argv, Args* args)
{
    int first = 1;
    // The command is recognised only in first place. If the line starts with an option, as in
    // "--data d --port 9000", the command stays "serve" and scanning begins at that option.
    if (argc > 1 && argv[1][0] != '-') {
        args->command = argv[1];
        first = 2;
    }
    for (int i = first; i < argc; i++) {
        std::string a = argv[i];
        // Takes the following argument as the option's value and advances the loop's i, so the
        // value is not scanned again as a word. It is taken as it stands, even with a leading
        // dash; 0 means that the line ended too early.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return 0;
            *out = argv[++i];
            return 1;
        };
        std::string number;
        // Text that is no number parses as 0, which for the two kdf options means keeping the
        // defaults. --kdf-memory is given in MiB and stored in bytes: 19 becomes 19 << 20 =
        // 19922944. A word starting with a dash that matches no option fails the parse, while a
        // lone "-" is kept as a word.
        if (a == "--data") { if (!value(&args->data)) return 0; }
        else if (a == "--store") { if (!value(&args->store)) return 0; }
        else if (a == "--host") { if (!value(&args->host)) return 0; args->tlsHost = args->host; }
        else if (a == "--cert") { if (!value(&args->cert)) return 0; }
        else if (a == "--key") { if (!value(&args->key)) return 0; }
        else if (a == "--owner") { if (!value(&args->owner)) return 0; }
        else if (a == "--password") { if (!value(&args->password)) return 0; args->havePassword = 1; }
        else if (a == "--port") { if (!value(&number)) return 0; args->port = atoi(number.c_str()); }
        else if (a == "--threads") { if (!value(&number)) return 0; args->threads = atoi(number.c_str()); }
        else if (a == "--days") { if (!value(&number)) return 0; args->days = atoi(number.c_str()); }
        else if (a == "--max-upload") { if (!value(&number)) return 0; args->maxUpload = atoll(number.c_str()); }
        else if (a == "--kdf-ops") { if (!value(&number)) return 0; args->kdfOps = strtoull(number.c_str(), nullptr, 10); }
        else if (a == "--kdf-memory") { if (!value(&number)) return 0; args->kdfMemory = strtoull(number.c_str(), nullptr, 10) << 20; }
        else if (a == "--quiet") args->quiet = 1;
        else if (a.size() > 1 && a[0] == '-') return 0;
        else args->words.push_back(a);
    }
    return 1;
}

// --store wins over --data. For a data directory "d" the result is "d/server.db", and the
// directory is created first if needed. An empty result means that there is no usable address, and
// callers must stop on it.
std::string StoreAddress(const Args& args)
{
    if (!args.store.empty()) return args.store;
    if (args.data.empty()) return "";
    std::error_code error;
    std::filesystem::create_directories(args.data, error);
    // The error code is tested rather than the return value, because create_directories also
    // returns false when the directory already exists.
    if (error) return "";
    return args.data + "/server.db";
}

// Prints its own message on failure, so callers in main return 1 at once instead of going through
// the common end. Creating the schema each time lets any of these commands be the first one run on
// a new store.
int OpenStore(const Args& args, Store* store)
{
    std::string address = StoreAddress(args);
    if (address.empty()) {
        Usage("name the store with --data DIR or --store URL");
        return 0;
    }
    if (!StoreOpen(store, address) || !StoreCreateSchema(store)) {
        fprintf(stderr, "lumo-server: store %s: %s\n", address.c_str(), store->error.c_str());
        return 0;
    }
    return 1;
}

// A signal handler may portably write only this type, and volatile makes the waiting loop in Serve
// read it afresh each time.
volatile sig_atomic_t stopRequested = 0;

// Only sets the flag. Stopping the front joins a thread and frees memory, which a signal handler
// must not do, so Serve does that on the main thread after its loop notices the flag, within about
// 100 ms.
void OnSignal(int)
{
    stopRequested = 1;
}

int Serve(const Args& args)
{
    FrontOptions options;
    options.store = StoreAddress(args);
    if (options.store.empty()) return Usage("name the store with --data DIR or --store URL");
    // The comparison is true when exactly one of the two is given. Both empty means HTTP, both set
    // means HTTPS.
    if (args.cert.empty() != args.key.empty()) return Usage("HTTPS needs both --cert and --key");
    options.host = args.host;
    options.port = args.port;
    options.threads = args.threads;
    options.certFile = args.cert;
    options.keyFile = args.key;
    options.quiet = args.quiet;
    ServerSettings settings;
    settings.maxUploadBytes = args.maxUpload;
    HttpFront front;
    std::string message;
    // Without this, writing to a connection the device has already closed could end the whole
    // process. The handlers are set before the front starts, so a signal during startup is
    // remembered and ends the waiting loop at once.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    int ok = StartFront(&front, options, settings, &message);
    if (!ok) {
        fprintf(stderr, "lumo-server: %s\n", message.c_str());
        return 1;
    }
    // front.port is printed rather than the option, since with --port 0 the real port is known
    // only after binding. The flush is needed because output to a pipe is buffered and a program
    // waiting for the PORT line would not see it.
    printf("PORT %d\nlumo-server: serving %s on %s://%s:%d\n", front.port, options.store.c_str(),
           args.cert.empty() ? "http" : "https", options.host.c_str(), front.port);
    fflush(stdout);
    while (!stopRequested) usleep(100 * 1000);
    StopFront(&front);
    return 0;
}

int ReadPassword(const Args& args, std::string* password)
{
    if (args.havePassword) {
        *password = args.password;
        return 1;
    }
    // End of input is not an error: with nothing on standard input the password is empty and is
    // passed on as such. Only a read that fails in another way returns 0.
    if (!std::getline(std::cin, *password) && !std::cin.eof()) return 0;
    // Input with Windows line endings leaves a carriage return after getline: "abc\r\n" arrives as
    // "abc\r" and must become "abc", or the stored password would not match the one typed at
    // logon.
    if (!password->empty() && password->back() == '\r') password->pop_back();
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Args args;
    if (!ParseArgs(argc, argv, &args)) return Usage("bad option");
    if (sodium_init() < 0) {
        fprintf(stderr, "lumo-server: the password library cannot start\n");
        return 1;
    }
    const std::string& c = args.command;
    const std::vector<std::string>& w = args.words;
    // Handled before the store is opened below, because Serve passes the address to the front,
    // which opens its own connections.
    if (c == "serve") return w.empty() ? Serve(args) : Usage("serve takes no words");
    if (c == "selfsigned") {
        if (w.size() != 2) return Usage("selfsigned CERT KEY");
        std::string message;
        if (!WriteSelfSignedPair(w[0], w[1], args.tlsHost, args.days, &message)) {
            fprintf(stderr, "lumo-server: %s\n", message.c_str());
            return 1;
        }
        printf("wrote %s and %s for %s\n", w[0].c_str(), w[1].c_str(), args.tlsHost.c_str());
        return 0;
    }
    if (args.store.empty() && args.data.empty()) return Usage("name the store with --data DIR or --store URL");
    Store store;
    ServerSettings settings;
    if (args.kdfOps) settings.kdfOps = args.kdfOps;
    if (args.kdfMemory) settings.kdfMemory = args.kdfMemory;
    std::string message;
    // Stays 0 until an action succeeds, so a branch that only sets message is reported as a
    // failure at the end.
    int ok = 0;
    if (c == "init") {
        if (!w.empty()) return Usage("init takes no words");
        if (!OpenStore(args, &store)) return 1;
        ok = 1;
    } else if (c == "adduser" || c == "passwd") {
        if (w.size() != 2) return Usage("adduser APP USER");
        if (!OpenStore(args, &store)) return 1;
        std::string password;
        if (!ReadPassword(args, &password)) return Usage("no password given");
        // SetUserPassword also serves adduser, so passwd first checks that the user exists;
        // otherwise a mistyped name would add a user. The name is looked up in lowercase, the
        // application as given.
        if (c == "passwd" && !StoreValue(&store, "SELECT 1 FROM users WHERE app = $1 AND name = $2",
                                         {StoreText(w[0]), StoreText(Lowercase(w[1]))}, "").size()) {
            message = "no such user";
        } else {
            ok = SetUserPassword(&store, settings, w[0], w[1], password, &message);
        }
    } else if (c == "deluser") {
        if (w.size() != 2) return Usage("deluser APP USER");
        if (!OpenStore(args, &store)) return 1;
        ok = RemoveUser(&store, w[0], w[1], &message);
    } else if (c == "publish") {
        if (w.size() != 2) return Usage("publish APP FOLDER");
        if (!OpenStore(args, &store)) return 1;
        ok = PublishApplication(&store, settings, w[0], w[1], &message);
    } else if (c == "import") {
        if (w.size() != 3) return Usage("import APP TABLE FILE");
        if (!OpenStore(args, &store)) return 1;
        std::string data;
        int64_t rows = 0;
        if (!ReadWholeFile(w[2], &data)) message = "cannot read " + w[2];
        else ok = ImportTableData(&store, w[0], w[1], data, args.owner, &rows, &message);
        if (ok) printf("%lld rows\n", (long long)rows);
    } else if (c == "remove") {
        if (w.size() < 3) return Usage("remove APP TABLE KEY...");
        if (!OpenStore(args, &store)) return 1;
        int64_t removed = 0;
        // The first two words are the application and table, the rest are keys: "remove shop items
        // 5 7" passes {"5", "7"}. The size check above guarantees at least one key.
        ok = RemoveTableRows(&store, w[0], w[1], std::vector<std::string>(w.begin() + 2, w.end()), &removed, &message);
        if (ok) printf("%lld rows removed\n", (long long)removed);
    } else if (c == "devices") {
        if (w.size() > 1) return Usage("devices [APP]");
        if (!OpenStore(args, &store)) return 1;
        std::vector<DeviceInfo> devices;
        ok = ListDevices(&store, w.empty() ? "" : w[0], &devices);
        // ListDevices has no message parameter, so the store's error is copied here, before the
        // store is closed.
        if (!ok) message = store.error;
        for (const DeviceInfo& d : devices) {
            char seen[32];
            time_t last = (time_t)d.lastSeen;
            // lastSeen is treated as seconds since 1970, and gmtime keeps the text in step with
            // the "UTC" printed after it. A date with a four-digit year takes 19 characters plus
            // the terminator, which fits the 32 bytes.
            strftime(seen, sizeof seen, "%Y-%m-%d %H:%M:%S", gmtime(&last));
            printf("%s\t%s\t%s\t%s\t%lld syncs\tlast %s UTC\n", d.app.c_str(), d.user.c_str(), d.device.c_str(),
                   d.platform.c_str(), (long long)d.syncs, seen);
        }
    } else {
        return Usage("unknown command");
    }
    // Reached by every command that opened the store and ran its action, whether that succeeded or
    // not, so the store is closed before the result is reported.
    StoreClose(&store);
    if (!ok) {
        fprintf(stderr, "lumo-server: %s\n", message.c_str());
        return 1;
    }
    return 0;
}
