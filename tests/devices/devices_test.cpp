// Serial and TCP devices as scripts use them: the device table's errors, the "/" notation, a
// serial line through a pseudo-terminal pair and a TCP connection to a loopback echo server.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "devices/byte_escape.h"
#include "devices/serial_device.h"
#include "script_fixture.h"

namespace {

std::string AllBytes()
{
    std::string s;
    for (int i = 0; i < 256; i++) s.push_back((char)i);
    return s;
}

std::string Escaped(const std::string& bytes)
{
    std::string text(bytes.size() * 3 + 1, '\0');
    int n = EncodeEscapedBytes((const uint8_t*)bytes.data(), (int)bytes.size(), text.data(), (int)text.size(), nullptr);
    text.resize((size_t)n);
    return text;
}

std::string Decoded(const std::string& text)
{
    std::string bytes(text.size(), '\0');
    int n = DecodeEscapedBytes(text.data(), (int)text.size(), (uint8_t*)bytes.data(), (int)bytes.size());
    bytes.resize((size_t)n);
    return bytes;
}

int OpenDescriptors()
{
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// Reads exactly n bytes from fd (waiting up to five seconds in all).
std::string ReadExactly(int fd, size_t n)
{
    std::string out;
    char buffer[512];
    for (int waits = 0; out.size() < n && waits < 100;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
            waits++;
            continue;
        }
        ssize_t k = read(fd, buffer, std::min(sizeof buffer, n - out.size()));
        if (k <= 0) break;
        out.append(buffer, (size_t)k);
    }
    return out;
}

void WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t k = write(fd, bytes.data() + done, bytes.size() - done);
        if (k > 0) done += (size_t)k;
        else {
            pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, 50);
        }
    }
}

}  // namespace

// --- the "/" notation ---------------------------------------------------------------------------

TEST(ByteEscape, DecodingTable)
{
    struct Row {
        const char* id;
        std::string text;
        std::string bytes;
    } rows[] = {
        {"esc-1", "AT/0D/0A", "AT\r\n"},
        {"esc-2", "/00/2f/2F/ff", std::string("\0//\xff", 4)},
        {"esc-3", "plain", "plain"},
        // A slash without two hexadecimal digits after it is itself (the text is not run past).
        {"esc-4", "ab/", "ab/"},
        {"esc-5", "ab/4", "ab/4"},
        {"esc-6", "/zz/41", "/zzA"},
        {"esc-7", "/4/41", "/4A"},
        {"esc-8", "", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(Decoded(r.text), r.bytes) << r.id;
}

TEST(ByteEscape, EncodingStopsBeforeAByteThatDoesNotFit)
{
    struct Row {
        const char* id;
        std::string bytes;
        int capacity;
        std::string text;
        int consumed;
    } rows[] = {
        {"enc-1", std::string("\0/A", 3), 64, "/00/2FA", 3},
        {"enc-2", std::string("\0\0", 2), 4, "/00", 1},
        {"enc-3", std::string("\0\0", 2), 6, "/00", 1},
        {"enc-4", std::string("AB\0", 3), 5, "AB", 2},
        {"enc-5", "ABC", 1, "", 0},
    };
    for (const Row& r : rows) {
        std::string text((size_t)r.capacity + 4, '#');
        int consumed = -1;
        int n = EncodeEscapedBytes((const uint8_t*)r.bytes.data(), (int)r.bytes.size(), text.data(), r.capacity, &consumed);
        EXPECT_EQ(std::string(text.data(), (size_t)n), r.text) << r.id;
        EXPECT_EQ(text[(size_t)n], '\0') << r.id;
        EXPECT_EQ(text[(size_t)r.capacity], '#') << r.id << ": wrote past its capacity";
        EXPECT_EQ(consumed, r.consumed) << r.id;
    }
    EXPECT_EQ(Decoded(Escaped(AllBytes())), AllBytes());
}

// --- the device table ---------------------------------------------------------------------------

using DeviceTable = ScriptFixture;

TEST_F(DeviceTable, NumbersSlotsAndTheErrorText)
{
    struct Row {
        const char* id;
        const char* script;
        const char* printed;
    } rows[] = {
        {"tab-1", "print devopen(2, \"x\", \"y\"); deverror$()", "0       Device Missing\n"},
        {"tab-2", "print devopen(10, \"x\", \"y\"); deverror$()", "0       DeviceID Out Of Range\n"},
        {"tab-3", "print devclose(-1, \"\"); deverror$()", "0       DeviceID Out Of Range\n"},
        {"tab-4", "print devwrite(9, a$, \"\"); deverror$()", "0       Device Missing\n"},
        {"tab-5", "print devread(7, b$, \"\"); deverror$()", "0       Device Missing\n"},
        // A builtin that reaches its device empties the text first.
        {"tab-6", "x = devopen(3, \"\", \"\")\nprint devclose(1, \"\"); \"[\" + deverror$() + \"]\"", "1       []\n"},
        // No port open: writes and reads give -1, pprint sends nothing and goes on.
        {"tab-7", "print devwrite(1, a$, \"\"); devread(1, b$, \"\"); devread(0, b$, \"\", 1)", "-1      -1      -1\n"},
        {"tab-8", "pprint \"AB\"\nprint 5", "5\n"},
        {"tab-9", "print devopen(1, \"/nonexistent/tty\", \"9600\")", "in initport 0\n0\n"},
    };
    SetBytes("a$", "AT/0D/0A");
    for (const Row& r : rows) {
        testing::internal::CaptureStdout();
        std::string printed = Run(r.script);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out + printed, r.printed) << r.id;
    }
}

TEST(SerialSettings, SpeedFromStandardRatesAndCodes)
{
    struct Row {
        const char* id;
        const char* settings;
        long speed;
    } rows[] = {
        {"spd-1", "9600", (long)B9600},
        {"spd-2", "115200,0", (long)B115200},
        {"spd-3", "13", (long)B9600},  // the terminal interface's own code for 9600
        {"spd-4", "4098", (long)B115200},
        {"spd-5", " 57600 ", (long)B57600},
        {"spd-6", "0", -1},  // hanging the line up is no speed
        {"spd-7", "9601", -1},
        {"spd-8", "", -1},
        {"spd-9", "fast", -1},
        {"spd-10", "9600x", -1},
        {"spd-11", "99999999999999", -1},
    };
    for (const Row& r : rows) EXPECT_EQ(SerialSpeedFromSettings(r.settings), r.speed) << r.id;
}

// --- a serial line through a pseudo-terminal pair -----------------------------------------------

class SerialLine : public ScriptFixture {
protected:
    int master = -1, slave = -1;
    std::string path;

    void SetUp() override
    {
        ScriptFixture::SetUp();
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        ASSERT_EQ(Run("print devopen(1, \"" + path + "\", \"115200\")"), "1\n");
    }
    void TearDown() override
    {
        ScriptFixture::TearDown();
        close(master);
        close(slave);
    }
    // Reads from the port with devread until n bytes came (escaped: through the "/" notation).
    std::string ReadThroughScript(size_t n, int escape, const char* expand = nullptr)
    {
        std::string got;
        if (expand) Run(expand);
        for (int tries = 0; got.size() < n && tries < 2000; tries++) {
            std::string printed = Run(escape ? "k = devread(1, r$, \"\", 1)\nprint k" : "k = devread(1, r$, \"\")\nprint k");
            int k = std::stoi(printed);
            if (k <= 0) {
                usleep(1000);
                continue;
            }
            got += escape ? Decoded(Bytes("r$", k)) : Bytes("r$", k);
        }
        return got;
    }
};

TEST_F(SerialLine, AllByteValuesPassUnchangedBothWays)
{
    // Written through the "/" notation and raw with a length: the line translates nothing (CR,
    // LF, XON, XOFF and ETX arrive as they were sent).
    SetBytes("t$", Escaped(AllBytes()));
    EXPECT_EQ(Run("print devwrite(1, t$, \"\")"), "256\n");
    EXPECT_EQ(ReadExactly(master, 256), AllBytes());
    SetBytes("t$", AllBytes());
    EXPECT_EQ(Run("print devwrite(1, t$, \"\", 256)"), "256\n");
    EXPECT_EQ(ReadExactly(master, 256), AllBytes());

    WriteAll(master, AllBytes());
    EXPECT_EQ(ReadThroughScript(256, 1), AllBytes());
    WriteAll(master, AllBytes());
    EXPECT_EQ(ReadThroughScript(256, 0), AllBytes());
}

TEST_F(SerialLine, EscapedZeroBytesAreNeverDropped)
{
    // Each zero byte takes three characters: a read takes no more bytes than fit the variable.
    WriteAll(master, std::string(1024, '\0'));
    EXPECT_EQ(ReadThroughScript(1024, 1), std::string(1024, '\0'));
    WriteAll(master, std::string(30, '\0'));
    EXPECT_EQ(ReadThroughScript(30, 1, "r$ = \"\"\nx = strexpand(r$, 10)"), std::string(30, '\0'));
}

TEST_F(SerialLine, ReadsAndWritesStayWithinTheVariable)
{
    // A raw read fills at most the variable's usable bytes; a write with a length beyond the
    // buffer sends only what the buffer holds.
    WriteAll(master, std::string(40, 'z'));
    Run("r$ = \"\"\nx = strexpand(r$, 16)");
    EXPECT_EQ(Run("print devread(1, r$, \"\")"), "16\n");
    EXPECT_EQ(Text("r$"), std::string(16, 'z'));
    EXPECT_EQ(Run("print devread(1, r$, \"\"); devread(1, r$, \"\")"), "16      8\n");
    Run("s$ = \"\"\nx = strexpand(s$, 8)\ns$ = \"12345678\"");
    EXPECT_EQ(Run("print devwrite(1, s$, \"\", 5000)"), "8\n");
    EXPECT_EQ(ReadExactly(master, 8), "12345678");
    // Nothing waiting: -1 as the port gave it.
    EXPECT_EQ(Run("print devread(1, r$, \"\"); devread(1, r$, \"\", 1)"), "-1      -1\n");
}

TEST_F(SerialLine, PprintSendsLineEndsAsCrLf)
{
    EXPECT_EQ(Run("pprint \"ABC\"\nprint 1"), "1\n");
    EXPECT_EQ(ReadExactly(master, 5), "ABC\r\n");
}

TEST_F(SerialLine, FailedAndRepeatedOpensLeakNoDescriptor)
{
    int before = OpenDescriptors();
    // A path that is no terminal, a speed the line does not have, a path that does not exist.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("n = 0\nfor i = 1 to 2000\n n = n + devopen(1, \"/dev/null\", \"9600\")\n"
                  " n = n + devopen(1, \"" + path + "\", \"9601\")\n n = n + devopen(1, \"/nonexistent\", \"9600\")\nnext\nprint n"),
              "0\n");
    testing::internal::GetCapturedStdout();
    // The failed opens also closed the port that was open before them.
    EXPECT_EQ(OpenDescriptors(), before - 1);
    for (int i = 0; i < 50; i++) ASSERT_EQ(Run("print devopen(1, \"" + path + "\", \"9600\")"), "1\n");
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(Run("a$ = \"x\"\nprint devclose(1, \"\"); devwrite(1, a$, \"\")"), "1       -1\n");
    EXPECT_EQ(OpenDescriptors(), before - 1);
}

// --- TCP through a loopback echo server ---------------------------------------------------------

class EchoServer {
public:
    EchoServer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, (sockaddr*)&a, sizeof a);
        socklen_t n = sizeof a;
        getsockname(listener, (sockaddr*)&a, &n);
        port = ntohs(a.sin_port);
        listen(listener, 16);
        thread = std::thread([this] { Serve(); });
    }
    ~EchoServer()
    {
        stop = true;
        shutdown(listener, SHUT_RDWR);
        thread.join();
        close(listener);
    }
    int port = 0;
    std::atomic<int> accepted{0};

private:
    void Serve()
    {
        std::vector<int> clients;
        while (!stop) {
            std::vector<pollfd> fds = {{listener, POLLIN, 0}};
            for (int c : clients) fds.push_back({c, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                int c = accept(listener, nullptr, nullptr);
                if (c >= 0) clients.push_back(c), accepted++;
            }
            for (size_t i = 1; i < fds.size(); i++) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buffer[4096];
                ssize_t k = read(fds[i].fd, buffer, sizeof buffer);
                if (k <= 0) {
                    close(fds[i].fd);
                    clients.erase(std::find(clients.begin(), clients.end(), fds[i].fd));
                    continue;
                }
                WriteAll(fds[i].fd, std::string(buffer, (size_t)k));
            }
        }
        for (int c : clients) close(c);
    }
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
};

class TcpLine : public ScriptFixture {
protected:
    EchoServer server;
    std::string Open() { return Run("print devopen(0, \"127.0.0.1\", \"" + std::to_string(server.port) + "\")"); }
    std::string ReadBack(size_t n, int escape)
    {
        std::string got;
        for (int tries = 0; got.size() < n && tries < 200; tries++) {
            int k = std::stoi(Run(escape ? "k = devread(0, r$, \"\", 1)\nprint k" : "k = devread(0, r$, \"\")\nprint k"));
            if (k > 0) got += escape ? Decoded(Bytes("r$", k)) : Bytes("r$", k);
        }
        return got;
    }
};

TEST_F(TcpLine, AllByteValuesEchoBothWays)
{
    ASSERT_EQ(Open(), "1\n");
    SetBytes("t$", Escaped(AllBytes()));
    EXPECT_EQ(Run("print devwrite(0, t$, \"\")"), "256\n");
    EXPECT_EQ(ReadBack(256, 1), AllBytes());
    SetBytes("t$", AllBytes());
    EXPECT_EQ(Run("print devwrite(0, t$, \"\", 256)"), "256\n");
    EXPECT_EQ(ReadBack(256, 0), AllBytes());
    // Nothing more comes: the read gives up after the device time-out.
    EXPECT_EQ(Run("print devread(0, r$, \"\")"), "-1\n");
}

TEST_F(TcpLine, ReopeningClosesThePreviousConnection)
{
    // More opens than the HTTP client has sockets: each one closes the connection before it.
    for (int i = 0; i < 8; i++) ASSERT_EQ(Open(), "1\n") << i;
    for (int waits = 0; server.accepted.load() < 8 && waits < 500; waits++) usleep(2000);
    EXPECT_EQ(server.accepted.load(), 8);
    int used = 0;
    for (int slot = 1; slot <= 4; slot++) used += ctx->data.http.sockets[slot] >= 0;
    EXPECT_EQ(used, 1);
    EXPECT_EQ(Run("a$ = \"x\"\nprint devclose(0, \"\"); devwrite(0, a$, \"\")"), "1       -1\n");
}

TEST_F(TcpLine, FailedOpensLeakNoDescriptor)
{
    int before = OpenDescriptors();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("n = 0\nfor i = 1 to 2000\n n = n + devopen(0, \"127.0.0.1\", \"0\") + devopen(0, \"\", \"80\")\nnext\nprint n"), "0\n");
    // A closed port on loopback refuses at once.
    EchoServer* gone = new EchoServer();
    std::string port = std::to_string(gone->port);
    delete gone;
    EXPECT_EQ(Run("n = 0\nfor i = 1 to 200\n n = n + devopen(0, \"127.0.0.1\", \"" + port + "\")\nnext\nprint n"), "0\n");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(OpenDescriptors(), before);
}
