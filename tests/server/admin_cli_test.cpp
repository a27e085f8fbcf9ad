// The admin command line, run as a program: each command's exit status and what it prints.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "server_fixture.h"

namespace {

// Runs the server binary through the shell, one command after another, and compares each exit
// status and printed text with a table of expectations. RunCli builds the shell line and returns
// what came back; the test loop puts the store's folder into each case and checks the result. The
// cases share one store, so their order matters: the store is created first, the application is
// published before rows are imported, and the user is added before it is deleted. After the loop
// the store is opened directly to count what the commands left in it.
struct CliResult {
    int status = -1;
    std::string output;   // standard output and error together
};

// The arguments and the input go into the shell line as they are, so the input must hold no single
// quote. A command that cannot be started keeps status -1 and empty output.
CliResult RunCli(const std::string& arguments, const std::string& input = "")
{
    std::string command = std::string(LUMO_SERVER_BINARY) + " " + arguments + " 2>&1";
    // The shell reports the status of the last command in a pipe, so the result is still the
    // server's and not printf's. printf ends the input with a newline, as a typed line would.
    if (!input.empty()) command = "printf '%s\\n' '" + input + "' | " + command;
    CliResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int status = pclose(pipe);
    // A program ended by a signal has no exit status; it becomes -1, which no case expects, so a
    // crash fails the case.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct CliCase {
    const char* id;
    std::string arguments;   // "%D" stands for "--data <scratch folder>"
    std::string input;
    int status;
    const char* output;      // text the output contains
};

TEST(ServerAdminCliTest, CommandsChangeTheStoreAndReportErrors)
{
    std::string dir = MakeScratchDir("server_admin_cli");
    WriteTestApplication(dir + "/app");
    std::string data = "--data " + dir + "/store";
    std::filesystem::create_directories(dir + "/settings/files");
    FILE* f = fopen((dir + "/settings/files/CONFIG.INI").c_str(), "w");
    fputs("?A?UID=x&", f);
    fclose(f);
    f = fopen((dir + "/nokey.txt").c_str(), "w");
    // The first row is good and the second has an empty key, so an import that stored rows as it
    // read them would leave "a" behind.
    fputs("a\tfine\n\tno key\n", f);
    fclose(f);
    f = fopen((dir + "/wide.txt").c_str(), "w");
    fputs("a\tb\tc\n", f);
    fclose(f);
    f = fopen((dir + "/good.txt").c_str(), "w");
    // One row ends in CR LF and the other in LF; cli-7c expects both to count.
    fputs("tea\tGreen tea\r\ncof\tCoffee\n", f);
    fclose(f);
    // cli-8b asks for one key that is there and one that is not, and expects 1 row removed. cli-9
    // deletes the user under another spelling, so cli-10 finds nobody.
    const CliCase cases[] = {
        {"cli-1", "init %D", "", 0, ""},
        {"cli-2", "adduser %D shop Anna --kdf-ops 1 --kdf-memory 8", "from stdin", 0, ""},
        {"cli-3", "passwd %D shop nobody --password x", "", 1, "no such user"},
        {"cli-4", "publish %D shop " + dir + "/app", "", 0, ""},
        {"cli-5", "publish %D shop " + dir + "/missing", "", 1, "is not a folder"},
        {"cli-5b", "publish %D shop " + dir + "/settings", "", 1, "files/CONFIG.INI: the devices keep their own"},
        {"cli-6", "publish %D ../evil " + dir + "/app", "", 1, "an application name is"},
        {"cli-7", "import %D shop products " + dir + "/nokey.txt", "", 1, "a row without a key"},
        {"cli-7b", "import %D shop products " + dir + "/wide.txt", "", 1, "a row with 3 fields, the table has 2 columns"},
        {"cli-7c", "import %D shop products " + dir + "/good.txt", "", 0, "2 rows"},
        {"cli-8", "import %D shop nothing " + dir + "/app/tables.ini", "", 1, "no table nothing"},
        {"cli-8b", "remove %D shop products tea nothing", "", 0, "1 rows removed"},
        {"cli-8c", "remove %D shop products", "", 2, "remove APP TABLE KEY"},
        {"cli-9", "deluser %D shop ANNA", "", 0, ""},
        {"cli-10", "deluser %D shop anna", "", 1, "no such user"},
        {"cli-11", "devices %D shop", "", 0, ""},
        {"cli-11b", "import %D shop products " + dir + "/nokey.txt", "", 1, ""},
        {"cli-12", "frobnicate %D", "", 2, "unknown command"},
        {"cli-13", "adduser shop anna", "", 2, "name the store"},
        {"cli-14", "serve %D --cert only.pem", "", 2, "HTTPS needs both"},
        {"cli-15", "selfsigned " + dir + "/c.pem " + dir + "/k.pem --host example.test", "", 0, "for example.test"},
    };
    for (const CliCase& c : cases) {
        std::string arguments = c.arguments;
        size_t at = arguments.find("%D");
        // Cases without "%D", such as cli-13 and cli-15, run with their arguments unchanged.
        if (at != std::string::npos) arguments.replace(at, 2, data);
        CliResult result = RunCli(arguments, c.input);
        EXPECT_EQ(result.status, c.status) << c.id << ": " << result.output;
        // An empty expected text is found at position 0 of any output, so those cases test the
        // status alone.
        EXPECT_NE(result.output.find(c.output), std::string::npos) << c.id << ": " << result.output;
        // This has to be checked inside the loop, because cli-9 deletes the user. The newline from
        // printf must not have become part of the password, and the name given as Anna must answer
        // to anna.
        if (std::string(c.id) == "cli-2") {
            Store store;
            ASSERT_TRUE(StoreOpen(&store, SqliteAddress(dir + "/store")));
            EXPECT_EQ(CheckUserPassword(&store, "shop", "anna", "from stdin"), 1);
            EXPECT_EQ(CheckUserPassword(&store, "shop", "anna", "from stdin\n"), 0);
            StoreClose(&store);
        }
    }
    // Failed imports stored none of their rows.
    Store store;
    ASSERT_TRUE(StoreOpen(&store, SqliteAddress(dir + "/store")));
    // cli-7c added tea and cof and cli-8b removed tea, which leaves one.
    EXPECT_EQ(CountRows(&store, "app_rows WHERE deleted = 0"), 1);
    StoreClose(&store);
}

}  // namespace
