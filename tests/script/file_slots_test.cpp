// File slots over bundle and host files: one writer per bundle file, read-ahead that gives back
// what it read before any other operation, seeking in files opened for reading, copying (same
// file, open targets, truncation, failed writes), conversions and deletion.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/app_context.h"
#include "script/encodings.h"
#include "script/file_slots.h"
#include "script/interpreter.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"
#include "support/test_context.h"
#include "host_file_helpers.h"

namespace {

bool HostExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class FileSlots : public ::testing::Test {
protected:
    std::string dir;
    TestContext ctx;

    void SetUp() override { Open({}); }

    // A fresh bundle with data.txt, lines.txt and big.bin; tail bytes are appended to the bundle's
    // host file before it opens (a length that is no multiple of a block cannot grow).
    void Open(const std::string& tail)
    {
        if (ctx) CloseBundle(ctx.get());
        ctx = CreateTestContext();
        dir = MakeScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string big(7000, 'b');
        ASSERT_TRUE(MakeFixtureBundle({{"data.txt", "0123456789"}, {"lines.txt", "one\r\ntwo\x01\nthree"}, {"big.bin", big}},
                                      dir + "/app.zad"));
        if (!tail.empty()) std::ofstream(dir + "/app.zad", std::ios::binary | std::ios::app) << tail;
        ASSERT_EQ(OpenBundle(ctx.get(), (dir + "/app.zad").c_str(), 200), 1);
    }

    void TearDown() override
    {
        CloseAllFileSlots(ctx.get());
        CloseBundle(ctx.get());
    }

    // The same files in a bundle with a small chain table whose every free block is then taken
    // by a filler file: nothing more can be written.
    void OpenFull()
    {
        if (ctx) CloseBundle(ctx.get());
        ctx = CreateTestContext();
        dir = MakeScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string path = dir + "/app.zad", error;
        ASSERT_EQ(CreateEmptyBundle(path, 200, 54, error, 64), 1) << error;
        ASSERT_EQ(OpenBundle(ctx.get(), path.c_str(), 200), 1);
        const std::pair<const char*, std::string> files[] = {{"data.txt", "0123456789"}, {"big.bin", std::string(7000, 'b')}};
        for (const auto& [name, content] : files) {
            int h = OpenBundleFile(ctx.get(), name, kBundleOpenAlways);
            ASSERT_GE(h, 0);
            ASSERT_EQ(WriteBundleFile(ctx.get(), h, content.data(), (int)content.size()), 1);
            CloseBundleFile(ctx.get(), h);
        }
        int h = OpenBundleFile(ctx.get(), "filler.bin", kBundleOpenAlways);
        ASSERT_GE(h, 0);
        std::string chunk(8192, 'f');
        for (int k = 0; k < 4000 && WriteBundleFile(ctx.get(), h, chunk.data(), (int)chunk.size()) == 1; k++) {
        }
        CloseBundleFile(ctx.get(), h);
    }

    AppContext* c() { return ctx.get(); }

    std::string Bundle(const char* name)
    {
        std::string out;
        return ReadWholeFile(c(), name, 0, &out) ? out : "<missing>";
    }

    uint32_t Revision(const char* name) { return BundleFileRevision(c(), name); }
};

TEST_F(FileSlots, OneBundleFileHasOneWriter)
{
    const struct {
        const char* id;
        int firstMode;
        const char* secondName;
        int secondMode;
        int secondOpens;
    } cases[] = {
        {"one-1.1", 2, "data.txt", 2, 0},
        {"one-1.2", 2, "DATA.TXT", 1, 0},  // names compare without regard to case
        {"one-1.3", 1, "data.txt", 3, 0},
        {"one-1.4", 3, "data.txt", 0, 0},
        {"one-1.5", 1, "data.txt", 1, 1},  // two readers share the file
        {"one-1.6", 2, "lines.txt", 2, 1},
    };
    for (const auto& k : cases) {
        ASSERT_EQ(FileSlotOpen(c(), 0, "data.txt", 0, k.firstMode), 1) << k.id;
        EXPECT_EQ(FileSlotOpen(c(), 1, k.secondName, 0, k.secondMode), k.secondOpens) << k.id;
        EXPECT_EQ(FileSlotIsOpen(c(), 1), k.secondOpens) << k.id;
        CloseAllFileSlots(c());
    }
}

// Writes through one slot and then another used to leave a 1-byte file and lost blocks.
TEST_F(FileSlots, TwoSlotsCannotRewriteOneFile)
{
    std::string text(5000, 'x');
    ASSERT_EQ(FileSlotOpen(c(), 0, "new.txt", 0, 2), 1);
    EXPECT_EQ(FileSlotOpen(c(), 1, "new.txt", 0, 2), 0);
    EXPECT_EQ(FileSlotWrite(c(), 0, text.data(), 5000), 5000);
    FileSlotClose(c(), 0);
    EXPECT_EQ(Bundle("new.txt"), text);

    // Two readers: neither may change the file behind the other's back.
    ASSERT_EQ(FileSlotOpen(c(), 0, "new.txt", 0, 1), 1);
    ASSERT_EQ(FileSlotOpen(c(), 1, "new.txt", 0, 1), 1);
    EXPECT_EQ(FileSlotWrite(c(), 1, "y", 1), 0);
    FileSlotClose(c(), 0);
    EXPECT_EQ(FileSlotWrite(c(), 1, "y", 1), 1);  // alone now
    FileSlotClose(c(), 1);
    EXPECT_EQ(Bundle("new.txt"), "y" + text.substr(1));
}

TEST_F(FileSlots, OpenModes)
{
    uint32_t before = Revision("data.txt");
    ASSERT_EQ(FileSlotOpen(c(), 0, "data.txt", 0, 1), 1);
    EXPECT_EQ(FileSlotTell(c(), 0), 0);
    FileSlotClose(c(), 0);
    EXPECT_EQ(Revision("data.txt"), before);  // reading leaves the revision

    ASSERT_EQ(FileSlotOpen(c(), 0, "data.txt", 0, 3), 1);
    EXPECT_EQ(FileSlotTell(c(), 0), 10);  // read and write: at the end
    FileSlotWrite(c(), 0, "AB", 2);
    FileSlotClose(c(), 0);
    EXPECT_EQ(Bundle("data.txt"), "0123456789AB");
    EXPECT_EQ(Revision("data.txt"), before + 1);

    ASSERT_EQ(FileSlotOpen(c(), 0, "data.txt", 0, 2), 1);  // writing: emptied
    EXPECT_EQ(FileSlotSize(c(), 0), 0);
    FileSlotClose(c(), 0);
    EXPECT_EQ(Bundle("data.txt"), "");
    EXPECT_EQ(Revision("data.txt"), before + 2);

    EXPECT_EQ(FileSlotOpen(c(), 0, "absent.txt", 0, 1), 0);
    EXPECT_EQ(FileSlotOpen(c(), 0, "bad/name", 0, 2), 0);
    EXPECT_EQ(FileSlotOpen(c(), 0, (dir + "/absent").c_str(), 1, 1), 0);

    std::string host = dir + "/host.txt";
    ASSERT_EQ(FileSlotOpen(c(), 0, host.c_str(), 1, 2), 1);
    FileSlotWrite(c(), 0, "hello", 5);
    FileSlotClose(c(), 0);
    ASSERT_EQ(FileSlotOpen(c(), 0, host.c_str(), 1, 1), 1);
    EXPECT_EQ(FileSlotWrite(c(), 0, "x", 1), 0);  // a host file opened for reading is read-only
    FileSlotClose(c(), 0);
    EXPECT_EQ(ReadHost(host), "hello");
}

TEST_F(FileSlots, LinesDropControlBytesAndKeepLf)
{
    for (int where : {0, 1}) {
        std::string host = dir + "/lines.txt";
        WriteHost(host, "one\r\ntwo\x01\nthree");
        const char* name = where ? host.c_str() : "lines.txt";
        ASSERT_EQ(FileSlotOpen(c(), 4, name, where, 1), 1);
        const char* expected[] = {"one\n", "two\n", "three"};
        char line[64];
        int failed = 0;
        for (const char* e : expected) {
            FileSlotReadLine(c(), 4, line, sizeof line, &failed);
            EXPECT_STREQ(line, e) << where;
        }
        EXPECT_EQ(failed, 1) << where;  // the last line ended at the end of the file
        EXPECT_EQ(FileSlotReadLine(c(), 4, line, sizeof line, &failed), 0);
        EXPECT_EQ(failed, 1);
        // A full buffer ends a line too; the rest follows.
        FileSlotSeek(c(), 4, 0, 0);
        EXPECT_EQ(FileSlotReadLine(c(), 4, line, 3, &failed), 2);
        EXPECT_STREQ(line, "on");
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(FileSlotReadLine(c(), 4, line, sizeof line, &failed), 2);
        EXPECT_STREQ(line, "e\n");
        FileSlotClose(c(), 4);
    }
}

// Bytes read ahead go back before a write, a seek or a tell, so the script sees the position it
// read to.
TEST_F(FileSlots, ReadAheadIsGivenBack)
{
    for (int where : {0, 1}) {
        std::string host = dir + "/mixed.txt";
        WriteHost(host, "abcdef\nxyz");
        if (where == 0) {
            ASSERT_EQ(FileSlotOpen(c(), 0, "mixed.txt", 0, 2), 1);
            FileSlotWrite(c(), 0, "abcdef\nxyz", 10);
            FileSlotClose(c(), 0);
        }
        const char* name = where ? host.c_str() : "mixed.txt";
        ASSERT_EQ(FileSlotOpen(c(), 0, name, where, 3), 1);
        ASSERT_EQ(FileSlotSeek(c(), 0, 0, 0), 1);
        char line[64];
        int failed;
        FileSlotReadLine(c(), 0, line, sizeof line, &failed);
        EXPECT_STREQ(line, "abcdef\n");
        EXPECT_EQ(FileSlotTell(c(), 0), 7) << where;
        EXPECT_EQ(FileSlotAtEnd(c(), 0), 0);
        EXPECT_EQ(FileSlotWrite(c(), 0, "Q", 1), 1);
        FileSlotReadLine(c(), 0, line, sizeof line, &failed);
        EXPECT_STREQ(line, "yz") << where;
        EXPECT_EQ(FileSlotAtEnd(c(), 0), 1);
        FileSlotSeek(c(), 0, -4, 1);
        char bytes[8] = {};
        EXPECT_EQ(FileSlotRead(c(), 0, bytes, 2), 2);
        EXPECT_STREQ(bytes, "\nQ");
        FileSlotClose(c(), 0);
        EXPECT_EQ(where ? ReadHost(host) : Bundle("mixed.txt"), "abcdef\nQyz") << where;
    }
}

TEST_F(FileSlots, LargeReadsCrossTheReadAhead)
{
    std::string data;
    for (int k = 0; k < 30000; k++) data.push_back((char)('a' + k % 26));
    ASSERT_EQ(FileSlotOpen(c(), 2, "long.txt", 0, 2), 1);
    FileSlotWrite(c(), 2, data.data(), (int)data.size());
    FileSlotSeek(c(), 2, 0, 0);
    std::string got(30010, 0);
    char small[5];
    int failed;
    FileSlotReadLine(c(), 2, small, sizeof small, &failed);  // fills the read-ahead
    EXPECT_EQ(FileSlotRead(c(), 2, got.data(), 20000), 20000);
    EXPECT_EQ(got.substr(0, 20000), data.substr(4, 20000));
    EXPECT_EQ(FileSlotRead(c(), 2, got.data(), 20000), 30000 - 20004);
    EXPECT_EQ(FileSlotAtEnd(c(), 2), 1);
}

// A seek past the end of a bundle file opened for reading used to write zeros into the bundle.
TEST_F(FileSlots, SeekingPastTheEndOfAReadOnlyFileStopsAtItsSize)
{
    const struct {
        const char* id;
        int mode;
        int offset;
        int whence;
        int position;
        int size;
    } cases[] = {
        {"seek-1.1", 1, 100, 0, 10, 10}, {"seek-1.2", 1, 5, 2, 10, 10}, {"seek-1.3", 1, 4, 1, 7, 10},
        {"seek-1.4", 1, -4, 2, 6, 10},   {"seek-1.5", 1, -50, 1, 0, 10}, {"seek-1.6", 3, 100, 0, 100, 100},
        {"seek-1.7", 0, 100, 0, 10, 10},
    };
    for (const auto& k : cases) {
        Open("");
        ASSERT_EQ(FileSlotOpen(c(), 0, "data.txt", 0, k.mode), 1) << k.id;
        FileSlotSeek(c(), 0, 3, 0);
        EXPECT_EQ(FileSlotSeek(c(), 0, k.offset, k.whence), 1) << k.id;
        EXPECT_EQ(FileSlotTell(c(), 0), k.position) << k.id;
        FileSlotClose(c(), 0);
        EXPECT_EQ((int)Bundle("data.txt").size(), k.size) << k.id;
    }
}

TEST_F(FileSlots, CopyFiles)
{
    std::string host = dir + "/host.bin";
    std::string data(70000, 0);
    for (size_t k = 0; k < data.size(); k++) data[k] = (char)(k * 7);
    WriteHost(host, data);
    // bundle -> bundle, onto a longer file: the target ends at the copied size
    EXPECT_EQ(FileCopy(c(), "data.txt", 0, "big.bin", 0), 10);
    EXPECT_EQ(Bundle("big.bin"), "0123456789");
    // host -> bundle -> host
    EXPECT_EQ(FileCopy(c(), host.c_str(), 1, "copy.bin", 0), 70000);
    EXPECT_EQ(FileCopy(c(), "copy.bin", 0, (dir + "/back.bin").c_str(), 1), 70000);
    EXPECT_EQ(ReadHost(dir + "/back.bin"), data);
    // a missing source, a target that cannot be created
    EXPECT_EQ(FileCopy(c(), "absent", 0, "x.txt", 0), kCopySourceFailed);
    EXPECT_EQ(FileCopy(c(), "data.txt", 0, "bad/name", 0), kCopyTargetFailed);
    EXPECT_EQ(FileCopy(c(), "data.txt", 0, (dir + "/no/such/dir").c_str(), 1), kCopyTargetFailed);
}

// The same file as source and target used to be emptied.
TEST_F(FileSlots, CopyOntoItselfChangesNothing)
{
    std::string host = dir + "/same.txt";
    WriteHost(host, "keep me");
    EXPECT_EQ(FileCopy(c(), "data.txt", 0, "DATA.txt", 0), 0);
    EXPECT_EQ(Bundle("data.txt"), "0123456789");
    EXPECT_EQ(FileCopy(c(), host.c_str(), 1, (dir + "/./same.txt").c_str(), 1), 0);
    EXPECT_EQ(ReadHost(host), "keep me");
    EXPECT_EQ(FileConvert(c(), host.c_str(), (dir + "/./same.txt").c_str(), kCodecBase64Encode), 0);
    EXPECT_EQ(ReadHost(host), "keep me");
}

TEST_F(FileSlots, CopyLeavesATargetOpenInASlotAlone)
{
    std::string host = dir + "/open.txt";
    WriteHost(host, "open");
    ASSERT_EQ(FileSlotOpen(c(), 5, "big.bin", 0, 1), 1);
    ASSERT_EQ(FileSlotOpen(c(), 6, host.c_str(), 1, 1), 1);
    EXPECT_EQ(FileCopy(c(), "data.txt", 0, "BIG.BIN", 0), kCopyTargetFailed);
    EXPECT_EQ(FileCopy(c(), "data.txt", 0, host.c_str(), 1), kCopyTargetFailed);
    EXPECT_EQ(FileConvert(c(), host.c_str(), host.c_str(), kCodecBase64Encode), 0);
    CloseAllFileSlots(c());
    EXPECT_EQ(Bundle("big.bin"), std::string(7000, 'b'));
    EXPECT_EQ(ReadHost(host), "open");
}

// A bundle that cannot grow (no block is free): the copy fails and leaves no partial target behind.
TEST_F(FileSlots, FailedCopyLeavesNoPartialTarget)
{
    OpenFull();
    std::string host = dir + "/src.bin";
    WriteHost(host, std::string(10000, 's'));
    EXPECT_EQ(FileCopy(c(), host.c_str(), 1, "partial.bin", 0), kCopyTargetFailed);
    EXPECT_EQ(Bundle("partial.bin"), "<missing>");
    EXPECT_EQ(FileCopy(c(), "big.bin", 0, "partial.bin", 0), kCopyTargetFailed);
    EXPECT_EQ(Bundle("partial.bin"), "<missing>");
    // Writes through a slot report the failure: fwrite gives 0, fprint raises error 32.
    InitScript(c());
    ASSERT_EQ(FileSlotOpen(c(), 1, "grow.txt", 0, 2), 1);
    EXPECT_EQ(FileSlotWrite(c(), 1, "abc", 3), 0);
    EXPECT_EQ(ScriptFileWrite(c(), 1, "abc", 3), 0);
    EXPECT_EQ(c()->script.scriptError, 32);
    ShutdownScript(c());
}

// A host disk that fills up (a file-size limit in a child process): neither a copy nor a
// conversion leaves a partial target behind.
TEST_F(FileSlots, FullHostDiskLeavesNoPartialTarget)
{
    std::string src = dir + "/src.bin", copy = dir + "/copy.bin", encoded = dir + "/enc.txt";
    WriteHost(src, std::string(100000, 'z'));
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        int failures = 0;
        if (FileCopy(c(), src.c_str(), 1, copy.c_str(), 1) != kCopyTargetFailed || HostExists(copy)) failures |= 1;
        if (FileConvert(c(), src.c_str(), encoded.c_str(), kCodecBase64Encode) != 0 || HostExists(encoded)) failures |= 2;
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the copy, 2: the conversion left a partial target";
}

TEST_F(FileSlots, ConvertThroughCodecs)
{
    std::string src = dir + "/src.bin", mid = dir + "/mid.txt", back = dir + "/back.bin";
    std::string data;
    for (int k = 0; k < 100000; k++) data.push_back((char)(k * 31 + k / 7));
    WriteHost(src, data);
    for (int encode : {kCodecBase64Encode, kCodecQpEncode}) {
        ASSERT_EQ(FileConvert(c(), src.c_str(), mid.c_str(), encode), 1);
        std::string expected;
        CodecConvert(encode, data, &expected);
        EXPECT_EQ(ReadHost(mid), expected);
        ASSERT_EQ(FileConvert(c(), mid.c_str(), back.c_str(), encode + 1), 1);
        EXPECT_EQ(ReadHost(back), data);
    }
    WriteHost(mid, "YWJj\n*bad*");
    EXPECT_EQ(FileConvert(c(), mid.c_str(), back.c_str(), kCodecBase64Decode), 0);
    EXPECT_FALSE(HostExists(back));  // no partial result
    EXPECT_EQ(FileConvert(c(), (dir + "/absent").c_str(), back.c_str(), kCodecBase64Decode), 0);
    EXPECT_EQ(FileConvert(c(), src.c_str(), back.c_str(), 0), 0);
}

TEST_F(FileSlots, DeleteReportsWhetherTheFileIsGone)
{
    std::string host = dir + "/gone.txt";
    WriteHost(host, "x");
    std::filesystem::create_directories(dir + "/full/sub");
    const struct {
        const char* id;
        int where;
        std::string name;
        int result;
    } cases[] = {
        {"del-1.1", 1, host, 1},
        {"del-1.2", 1, host, 1},             // already gone
        {"del-1.3", 1, dir + "/full", 0},    // a folder that is not empty stays
        {"del-2.1", 0, "data.txt", 1},
        {"del-2.2", 0, "data.txt", 0},
        {"del-2.3", 0, "lines.txt", 0},      // open in a slot (below)
    };
    ASSERT_EQ(FileSlotOpen(c(), 9, "lines.txt", 0, 1), 1);
    for (const auto& k : cases) EXPECT_EQ(FileDelete(c(), k.where, k.name.c_str()), k.result) << k.id;
    EXPECT_FALSE(HostExists(host));
    EXPECT_TRUE(HostExists(dir + "/full/sub"));
    EXPECT_EQ(Bundle("data.txt"), "<missing>");
}

}  // namespace
