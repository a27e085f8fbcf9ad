// The lumo-bundle program: a folder round trip through create, add, list and extract, bundles
// it writes opened by the runtime's store, and its errors and exit statuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "base/app_context.h"
#include "storage/bundle_store.h"
#include "support/host_files.h"
#include "support/test_context.h"
#include "storage_test_files.h"

namespace {

namespace fs = std::filesystem;

// One finished run of the tool: its exit status, or -1 when it did not exit normally, and
// everything it wrote to each output stream.
struct RunResult {
    int status;
    std::string out, err;
};

// Runs the tool through the shell with dir as the current directory, so args can use names
// relative to it. The shell splits args into words, which means a name with spaces would need its
// own quotes. Each call overwrites tool.out and tool.err in dir.
RunResult Tool(const std::string& dir, const std::string& args)
{
    // The tool's path is a string literal joined in by the macro. It is used after the cd, so a
    // relative path would be looked up from dir.
    std::string command = "cd '" + dir + "' && '" LUMO_BUNDLE_TOOL "' " + args + " >tool.out 2>tool.err";
    int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so the code has to be unpacked before
    // it can be compared with 1 or 2.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadHost(dir + "/tool.out"), ReadHost(dir + "/tool.err")};
}

TEST(BundleTool, FolderRoundTrip)
{
    std::string dir = MakeScratchDir("tool_round_trip");
    fs::create_directories(dir + "/app/sub");
    // The sizes cover the block edges. With blocks of 3072 bytes, Empty.txt needs no data,
    // block.bin fills exactly one block, and big.bin takes 65 full blocks plus 320 bytes of a
    // 66th.
    const std::pair<const char*, std::string> files[] = {
        {"start.htm", "<p>start</p>"},
        {"Empty.txt", ""},
        {"block.bin", Pattern(3072, 1)},
        {"big.bin", Pattern(200000, 2)},
        {"f 1 (copy)~.fnt", Pattern(5000, 3)},
    };
    for (const auto& [name, content] : files) WriteHost(dir + "/app/" + name, content);
    WriteHost(dir + "/app/sub/ignored.txt", "subfolders are not added");
    WriteHost(dir + "/extra.css", "body{}");

    ASSERT_EQ(Tool(dir, "create app.zad app").status, 0);
    RunResult added = Tool(dir, "add app.zad extra.css");
    ASSERT_EQ(added.status, 0) << added.err;
    // The revision is set under an upper-case name and read back below under the lower-case one,
    // so lookups must ignore case.
    ASSERT_EQ(Tool(dir, "revision app.zad START.HTM 42").status, 0);
    RunResult list = Tool(dir, "list app.zad");
    ASSERT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("big.bin"), std::string::npos);
    EXPECT_NE(list.out.find("200000"), std::string::npos);
    EXPECT_EQ(list.out.find("ignored.txt"), std::string::npos);
    EXPECT_EQ(list.out.find("zad-zad"), std::string::npos);
    EXPECT_EQ(Tool(dir, "revision app.zad start.htm").out, "42\n");

    // Without file names the command extracts every file, and it has to create the folder out
    // itself.
    RunResult extracted = Tool(dir, "extract app.zad -o out");
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    for (const auto& [name, content] : files) EXPECT_EQ(ReadHost(dir + "/out/" + name), content) << name;
    EXPECT_EQ(ReadHost(dir + "/out/extra.css"), "body{}");
    EXPECT_FALSE(fs::exists(dir + "/out/ignored.txt"));
    EXPECT_EQ(Tool(dir, "check app.zad").status, 0);

    // Replacing a file with a shorter one, then deleting one.
    WriteHost(dir + "/big.bin", "short now");
    // The new content is 9 bytes where 200000 were stored, so the entry must shrink and its other
    // blocks must be released; the check below would notice a chain that no longer fits the size.
    ASSERT_EQ(Tool(dir, "add app.zad big.bin").status, 0);
    ASSERT_EQ(Tool(dir, "delete app.zad block.bin").status, 0);
    EXPECT_EQ(Tool(dir, "check app.zad").status, 0);

    // The runtime's store reads what the tool wrote.
    AppContext ctx;
    ASSERT_EQ(OpenBundle(&ctx, (dir + "/app.zad").c_str(), 200), 1);
    int h = OpenBundleFile(&ctx, "BIG.BIN", kBundleOpenRead);
    ASSERT_GE(h, 0);
    char buf[32] = {};
    // The buffer has room for 32 bytes but only the 9 of the new content may come back. It was
    // zeroed, so the text is terminated for the comparison that follows.
    EXPECT_EQ(ReadBundleFile(&ctx, h, buf, sizeof buf), 9);
    EXPECT_STREQ(buf, "short now");
    EXPECT_EQ(OpenBundleFile(&ctx, "block.bin", kBundleOpenRead), -1);
    // The revision set at the start has to survive the later add, replace and delete of other
    // files.
    EXPECT_EQ(BundleFileRevision(&ctx, "start.htm"), 42u);
    CloseBundle(&ctx);
}

TEST(BundleTool, Errors)
{
    std::string dir = MakeScratchDir("tool_errors");
    ASSERT_EQ(Tool(dir, "create ok.zad").status, 0);
    ASSERT_EQ(Tool(dir, "create tiny.zad --capacity 3").status, 0);
    WriteHost(dir + "/a.txt", "a");
    WriteHost(dir + "/b.txt", "b");
    WriteHost(dir + "/c.txt", "c");
    WriteHost(dir + "/bad:name", "x");
    WriteHost(dir + "/text.zad", "this is not a bundle");
    // The rows run in order in one folder, so what one leaves behind is there for the next. Status
    // 2 stands for a wrong command line and 1 for a command that was understood but failed. In
    // err-8 three files do not fit a capacity of 3, as not every entry is available to files. In
    // err-14 a.txt is not in the bundle either, so the value must be checked before the file is
    // looked up.
    struct Case {
        const char* id;
        const char* args;
        int status;
        const char* message;  // expected in the error output
    } cases[] = {
        {"err-1 no command", "", 2, "no command given"},
        {"err-2 unknown command", "frobnicate ok.zad", 2, "unknown command frobnicate"},
        {"err-3 missing bundle", "list nothere.zad", 1, "nothere.zad: cannot open"},
        {"err-4 not a bundle", "list text.zad", 1, "not a bundle"},
        {"err-5 missing source", "add ok.zad nothere.txt", 1, "nothere.txt: no such file or folder"},
        {"err-6 invalid name", "add ok.zad bad:name", 1, "invalid bundle file name \"bad:name\""},
        {"err-7 invalid name with --as", "add ok.zad a.txt --as x/y", 1, "invalid bundle file name \"x/y\""},
        {"err-8 full directory", "add tiny.zad a.txt b.txt c.txt", 1, "the bundle's directory is full"},
        {"err-9 bundle exists", "create ok.zad", 1, "file exists"},
        {"err-10 bad capacity", "create new.zad --capacity 1", 2, "bad value for --capacity"},
        {"err-11 bad name length", "create new.zad --name-length 80", 2, "bad value for --name-length"},
        {"err-12 missing file to extract", "extract ok.zad nothere", 1, "nothere: no such file in the bundle"},
        {"err-13 missing file to delete", "delete ok.zad nothere", 1, "nothere: no such file in the bundle"},
        {"err-14 bad revision", "revision ok.zad a.txt -5", 2, "bad revision value"},
        {"err-15 unknown option", "add ok.zad --recursive a.txt", 2, "unknown option --recursive"},
        {"err-16 bundle name missing", "list", 2, "list needs a bundle file"},
        {"err-17 block limit below the reserved blocks", "create new.zad --max-blocks 3", 1, "block limit"},
        {"err-18 --as with a folder", "add ok.zad . --as x", 2, "--as takes exactly one file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        RunResult r = Tool(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Rows err-10, err-11 and err-17 each try to create new.zad, and a refused create must not
    // leave a file.
    EXPECT_FALSE(fs::exists(dir + "/new.zad"));
    // A bundle limited to 40 blocks starts small; its chain table fills the one reserved block
    // (1408 blocks, about 4.3 MB), and the bundle stops growing there.
    WriteHost(dir + "/huge.bin", std::string(4500000, 'h'));
    ASSERT_EQ(Tool(dir, "create limited.zad --capacity 8 --name-length 22 --max-blocks 40").status, 0);
    // Only the one reserved block exists so far, and data blocks are appended as files need them.
    EXPECT_EQ(fs::file_size(dir + "/limited.zad"), 3072u);
    // The file needs 1465 blocks (4500000 / 3072, rounded up), more than the 1408 the table can
    // describe, so the add fails after part of the data is written.
    RunResult full = Tool(dir, "add limited.zad huge.bin");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("huge.bin: the bundle has no room left for the file"), std::string::npos) << full.err;
    EXPECT_EQ(Tool(dir, "list limited.zad").out, "") << "the half-written file is removed again";
    EXPECT_EQ(Tool(dir, "check limited.zad").status, 0);
    RunResult help = Tool(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: lumo-bundle"), std::string::npos);
}

TEST(BundleTool, CheckReportsDamage)
{
    std::string dir = MakeScratchDir("tool_check");
    // 7000 bytes take three blocks, 26, 27 and 28, because 26 is the first data block of a new
    // default bundle.
    WriteHost(dir + "/big", Pattern(7000, 4));
    ASSERT_EQ(Tool(dir, "create d.zad big").status, 0);
    std::string bytes = ReadHost(dir + "/d.zad");
    // Links are 16-bit little-endian values starting at offset 12800, so block 27's link is in
    // bytes 12854 and 12855. Setting it to 26 makes the loop 26, 27, 26, which a reader without a
    // guard would follow forever.
    bytes[12800 + 2 * 27] = 26;  // block 27 points back to block 26
    bytes[12800 + 2 * 27 + 1] = 0;
    WriteHost(dir + "/d.zad", bytes);
    RunResult r = Tool(dir, "check d.zad");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("block 26 repeats in its own chain"), std::string::npos) << r.out;
    EXPECT_EQ(ReadHost(dir + "/d.zad"), bytes);
    // Extracting must stop with an error on the same loop instead of following it.
    r = Tool(dir, "extract d.zad -o out");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Storage integrity mismatch"), std::string::npos) << r.err;
}

// What a killed write leaves behind is no damage: the check lists it and succeeds, and the next
// command that opens the bundle repairs it.
TEST(BundleTool, CheckReportsLeftoversAndTheNextOpenRepairsThem)
{
    std::string dir = MakeScratchDir("tool_leftovers");
    WriteHost(dir + "/small", "0123456789");
    ASSERT_EQ(Tool(dir, "create l.zad small").status, 0);
    // small uses block 26; a new block 27 was linked to it, but the entry never switched.
    WriteHost(dir + "/l.zad", ReadHost(dir + "/l.zad") + std::string(kBundleBlockSize + 100, 'n'));
    // Writes the links of blocks 26, 27 and 28 in one go: 26 leads to 27, 27 ends the chain, and
    // 28 is marked as an end although nothing leads to it. The entry still says 10 bytes, so block
    // 27 lies past the end of small.
    Poke(dir + "/l.zad", 12800 + 2 * 26, Le16(27) + Le16(-1) + Le16(-1));
    std::string bytes = ReadHost(dir + "/l.zad");
    RunResult r = Tool(dir, "check l.zad");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("left over from an interrupted write: entry 1 \"small\": the chain runs 1 block past"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("block 28 is marked in use but belongs to no file"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("is not a whole number of blocks"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ok (the leftovers are repaired when the bundle is next opened)"), std::string::npos) << r.out;
    EXPECT_EQ(ReadHost(dir + "/l.zad"), bytes) << "the check changes nothing";
    // Listing opens the bundle and so triggers the repair; the exact "ok" of the next check
    // depends on this step.
    r = Tool(dir, "list l.zad");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("small"), std::string::npos);
    r = Tool(dir, "check l.zad");
    EXPECT_EQ(r.out, "l.zad: ok\n");
    // Blocks 0 to 27 remain, and the 100 stray bytes after them are cut off.
    EXPECT_EQ(fs::file_size(dir + "/l.zad"), 28u * kBundleBlockSize);
}

}  // namespace
