// The bundle store: opening bundles of every header form, names and modes, reading and writing
// across blocks, block reuse, zero filling, truncation, deletion, copying, revisions, listing,
// the fatal errors, and damaged bundles.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "base/fatal_error.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"
#include "support/test_context.h"
#include "storage_test_files.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Gives -1 when the file cannot be read by stat, so a missing file is not mistaken for an empty
// one. The block tests subtract two results to get the growth of the host file.
long HostSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

// Keeps the message for the test to compare. With a handler set, a damaged file makes
// OpenBundleFile return -1; without one the same damage ends the process, as
// DamagedChainIsFatalWithoutAHandler shows.
void RecordFault(AppContext* ctx, const char* message) { ctx->bundle.lastFault = message; }


// A context with a bundle built from files and opened with capacity 200.
struct BundleFixture : ::testing::Test {
    std::string dir;
    std::string path;
    // Owned by the fixture and null until Reopen or the test itself sets it. A test that needs
    // another handle count, a fault handler or a hand-made bundle assigns it directly, while it is
    // still null; TearDown closes and deletes it.
    AppContext* ctx = nullptr;

    // Only writes the host file and opens nothing, so a test can still damage the bundle or choose
    // its own context first. The ASSERT leaves Build alone, not the calling test.
    void Build(const Files& files, const char* name = "b.zad")
    {
        // The running test's name goes into the directory name, so two tests of this fixture do
        // not work on the same path.
        dir = MakeScratchDir(std::string("store_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        path = dir + "/" + name;
        ASSERT_TRUE(MakeFixtureBundle(files, path));
    }
    // Tests with a case table call this once per case: Build puts a fresh bundle at the path, then
    // Reopen swaps the previous case's context for a new one.
    void Open(const Files& files)
    {
        Build(files);
        Reopen();
    }
    // Throws away the whole context, not just the open bundle. What is read afterwards must come
    // from the host file, because buffered changes, the directory cache and the counters went with
    // the old context.
    void Reopen()
    {
        if (ctx) {
            CloseBundle(ctx);
            delete ctx;
        }
        ctx = new AppContext();
        ASSERT_EQ(OpenBundle(ctx, path.c_str(), 200), 1);
    }
    void TearDown() override
    {
        // Stays null in tests that only call Build and use a local context, such as
        // DamagedBundlesFailCleanly.
        if (ctx) {
            CloseBundle(ctx);
            delete ctx;
        }
    }
    // Reads through a handle of its own, so it also shows changes that another handle of the same
    // context has not published yet. Calling Reopen first makes it a test of what is on disk.
    std::string Content(const char* name)
    {
        int h = OpenBundleFile(ctx, name, kBundleOpenRead);
        // A marker instead of an empty string, so that a missing file and an empty file compare
        // differently.
        if (h < 0) return "<missing>";
        std::string out(BundleFileSize(ctx, h), '\0');
        int n = ReadBundleFile(ctx, h, out.data(), (int)out.size());
        // Shrinks the string to what was really read: a short read shows up as a shorter string
        // and not as trailing zeros, and a failed read gives an empty one.
        out.resize(n > 0 ? n : 0);
        CloseBundleFile(ctx, h);
        return out;
    }
    // Returns 0 when the open is refused, otherwise the result of the write. It is meant for names
    // not yet in the bundle: opening does not truncate, so a longer existing file would keep its
    // tail.
    int Create(const char* name, const std::string& content)
    {
        int h = OpenBundleFile(ctx, name, kBundleOpenCreate);
        if (h < 0) return 0;
        int ok = WriteBundleFile(ctx, h, content.data(), (int)content.size());
        CloseBundleFile(ctx, h);
        return ok;
    }
    // Finds the directory position of a live file, to show which entry a new file took. The
    // comparison is exact, unlike the store's own lookup, so the name must be spelled as it was
    // stored.
    int EntryIndexOf(const char* name)
    {
        BundleEntryInfo e;
        // Starts at 1 because entry 0 is the bundle's header entry, which carries the signature in
        // place of a file name.
        for (int i = 1; i < ctx->bundle.directoryCapacity; i++) {
            int state = ReadBundleEntry(ctx, i, &e);
            // State 0 marks the end of the used directory and stops the search. A negative state
            // is passed over, so a deleted entry in the middle does not hide the files after it.
            if (state == 0) return -1;
            if (state > 0 && std::strcmp(e.name, name) == 0) return i;
        }
        return -1;
    }
};

// ---- opening bundles ----

// Writes a bundle header by hand: signature, reserved blocks, name length, chain offset, version.
std::string Header(int nameLength, const char* version, uint32_t chainOffset, uint32_t reserved, int headerLength)
{
    // With 0 reserved blocks the string still gets 30 blocks, so the case that stores 0 is refused
    // for the stored number and not because the file is too short.
    std::string h((reserved ? reserved : 30) * kBundleBlockSize, '\0');
    // Eight bytes: the seven characters of the signature and its terminating zero.
    std::memcpy(h.data(), "zad-zad", 8);
    std::memcpy(h.data() + 12, Le32(reserved).data(), 4);
    std::memcpy(h.data() + 20, Le16(nameLength).data(), 2);
    // The header has the shape of a directory entry: a name, 4 bytes, 2 bytes, 4 bytes. For length
    // 54 the chain offset lies at 54, the block field at 58 and the version at 60, which makes 64
    // bytes. The length is a separate parameter so that a stored name length of 0 can go with
    // fields placed at 54.
    std::memcpy(h.data() + headerLength, Le32(chainOffset).data(), 4);
    // Stands where a file's entry holds its first block; 0xFFFF is -1, the value for no block.
    std::memcpy(h.data() + headerLength + 4, "\xFF\xFF", 2);
    std::memcpy(h.data() + headerLength + 6, version, 4);
    return h;
}

// Results of OpenBundle as tested here: 1 opened, 0 no such file, -1 no signature, -2 a signature
// followed by a header that is not accepted. An empty file counts as having no signature.
TEST(BundleOpen, HeaderForms)
{
    std::string dir = MakeScratchDir("bundle_open_headers");
    struct Case {
        const char* id;
        bool exists;
        std::string bytes;
        int expected;
        int nameLength;
    };
    std::string fixed(3 * kBundleBlockSize, '\0');
    std::memcpy(fixed.data(), "zad-zad", 8);
    // The fixed layout has 20-byte names, so the version lies at 20 + 4 + 2 = 26, by the same rule
    // as in Header.
    std::memcpy(fixed.data() + 26, "0103", 4);
    // The accepted chain offsets leave room for 200 entries: 200 * 64 = 12800 for name length 54,
    // and 200 * 40 = 8000 for name length 30. In open-9 the offset 900000 lies beyond the 26 *
    // 3072 = 79872 reserved bytes.
    const Case cases[] = {
        {"open-1 missing file", false, "", 0, 0},
        {"open-2 not a bundle", true, std::string(4096, 'x'), -1, 0},
        {"open-3 version 0107", true, Header(54, "0107", 12800, 26, 54), 1, 54},
        {"open-4 reversed version", true, Header(54, "7010", 12800, 26, 54), 1, 54},
        {"open-5 name length 0 means 54", true, Header(0, "0107", 12800, 26, 54), 1, 54},
        {"open-6 fixed layout 0103", true, fixed, 1, 20},
        {"open-7 name length 30", true, Header(30, "0107", 8000, 24, 30), 1, 30},
        {"open-8 unknown version", true, Header(54, "0999", 12800, 26, 54), -2, 0},
        {"open-9 chain table past the reserved blocks", true, Header(54, "0107", 900000, 26, 54), -2, 0},
        {"open-10 no reserved blocks", true, Header(54, "0107", 12800, 0, 54), -2, 0},
        {"open-11 name length beyond 56", true, Header(200, "0107", 12800, 26, 54), -2, 0},
        {"open-12 empty file", true, "", -1, 0},
        {"open-13 signature only", true, std::string("zad-zad\0", 8), -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string path = dir + "/case.zad";
        // The cases share one path, so a file left by an earlier case or run must go before the
        // missing-file case can mean anything.
        std::remove(path.c_str());
        if (c.exists) WriteHost(path, c.bytes);
        AppContext ctx;
        EXPECT_EQ(OpenBundle(&ctx, path.c_str(), 200), c.expected);
        if (c.expected == 1) {
            EXPECT_EQ(ctx.bundle.nameLength, c.nameLength);
            EXPECT_EQ(OpenBundle(&ctx, path.c_str(), 200), 1) << "already open";
            // A file can be created, written and read back in every accepted form.
            int h = OpenBundleFile(&ctx, "new.txt", kBundleOpenCreate);
            ASSERT_GE(h, 0);
            EXPECT_EQ(WriteBundleFile(&ctx, h, "hello", 5), 1);
            // The write left the position at 5; without going back the read would start at the end
            // of the file.
            SeekBundleFile(&ctx, h, 0, 0);
            char buf[8] = {};
            // Asks for more than the file holds and gets 5. The buffer starts zeroed, so the bytes
            // behind the text end the string for the next comparison.
            EXPECT_EQ(ReadBundleFile(&ctx, h, buf, 8), 5);
            EXPECT_STREQ(buf, "hello");
        }
        // Runs for refused opens as well: closing a context whose bundle never opened must also
        // leave bundleFile at -1.
        CloseBundle(&ctx);
        EXPECT_EQ(ctx.bundle.bundleFile, -1);
    }
}

// A 0103 header stores no geometry, so these numbers come from the version alone. The chain table
// at 6144 = 2 * 3072 starts the third and last reserved block. The 500 passed to OpenBundle does
// not raise the directory's 200 entries.
TEST(BundleOpen, FixedLayoutGeometry)
{
    std::string dir = MakeScratchDir("bundle_open_fixed");
    std::string path = dir + "/old.zad";
    std::string fixed(3 * kBundleBlockSize, '\0');
    std::memcpy(fixed.data(), "zad-zad", 8);
    std::memcpy(fixed.data() + 26, "0103", 4);
    WriteHost(path, fixed);
    AppContext ctx;
    ASSERT_EQ(OpenBundle(&ctx, path.c_str(), 500), 1);
    EXPECT_EQ(ctx.bundle.chainTableOffset, 6144);
    EXPECT_EQ(ctx.bundle.reservedBlocks, 3);
    EXPECT_EQ(ctx.bundle.directoryCapacity, 200);
    CloseBundle(&ctx);
}

// ---- names and modes ----

TEST_F(BundleFixture, NamesCompareWithoutCase)
{
    // The refused names are mostly tried in modes 2 and 4, which create missing files. They
    // therefore fail because of the name and not because the file is absent.
    Open({{"START.HTM", "<p>"}, {"global.css", "x"}});
    struct Case {
        const char* id;
        const char* name;
        int mode;
        bool opens;
    } cases[] = {
        {"name-1 mixed case", "Start.htm", 0, true},
        {"name-2 lower case", "start.htm", 3, true},
        {"name-3 slash", "dir/start.htm", 2, false},
        {"name-4 backslash", "a\\b", 2, false},
        {"name-5 empty", "", 2, false},
        {"name-6 colon", "a:b", 4, false},
        {"name-7 all allowed punctuation", "a !$()-._~b", 2, true},
        {"name-8 non-ASCII", "caf\xC3\xA9", 2, false},
        {"name-9 header entry is no file", "zad-zad", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        int h = OpenBundleFile(ctx, c.name, c.mode);
        EXPECT_EQ(h >= 0, c.opens);
        // Also called with -1 after a refused open; closing an invalid handle does nothing and
        // returns 1, see InvalidHandles.
        CloseBundleFile(ctx, h);
    }
    EXPECT_EQ(Content("start.HTM"), "<p>");
}

// A name field of 54 bytes keeps 53 characters and the terminating zero. Lookup cuts the wanted
// name the same way, so the 70-character name and its first 53 characters both find the one entry.
TEST_F(BundleFixture, LongNamesAreCutAndFoundAgain)
{
    Open({});
    std::string longName(70, 'n');
    ASSERT_EQ(Create(longName.c_str(), "abc"), 1);
    EXPECT_EQ(Content(longName.c_str()), "abc");
    EXPECT_EQ(Content(longName.substr(0, 53).c_str()), "abc");
    std::vector<BundleListing> files;
    std::string error;
    ListBundleFiles(ctx, files, error);
    // One file, not two: ListBundleFiles leaves out the header entry, while FindFirstBundleFile
    // returns it.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, longName.substr(0, 53));
}

// The order of the cases matters: mode-8 opens the new2.txt that mode-4 created and removes it
// again by closing it.
TEST_F(BundleFixture, OpenModes)
{
    Open({{"data.txt", "0123456789"}});
    struct Case {
        const char* id;
        const char* name;
        int mode;
        bool opens;
        bool existsAfterClose;
    } cases[] = {
        {"mode-1 existing, mode 0", "data.txt", 0, true, true},
        {"mode-2 missing, mode 0", "none0.txt", 0, false, false},
        {"mode-3 missing, mode 3", "none3.txt", 3, false, false},
        {"mode-4 missing, mode 2 creates", "new2.txt", 2, true, true},
        {"mode-5 missing, mode 4 creates", "new4.txt", 4, true, true},
        {"mode-6 mode 1 does not create", "none1.txt", 1, false, false},
        {"mode-7 delete on close", "temp.txt", 2 | kBundleDeleteOnClose, true, false},
        {"mode-8 existing with delete on close", "new2.txt", 0 | kBundleDeleteOnClose, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The 5 is the revision for a file created by this open, which is checked on new4.txt at
        // the end.
        int h = OpenBundleFile(ctx, c.name, c.mode, 5);
        EXPECT_EQ(h >= 0, c.opens);
        if (h >= 0) {
            EXPECT_EQ(TellBundleFile(ctx, h), 0);
            WriteBundleFile(ctx, h, "ab", 2);
        }
        CloseBundleFile(ctx, h);
        // Looks the name up again after the close, since delete on close takes effect only then.
        int again = OpenBundleFile(ctx, c.name, kBundleOpenRead);
        EXPECT_EQ(again >= 0, c.existsAfterClose);
        CloseBundleFile(ctx, again);
    }
    // Opening never truncates: the write above changed only the first two bytes.
    EXPECT_EQ(Content("data.txt"), "ab23456789");
    EXPECT_EQ(BundleFileRevision(ctx, "new4.txt"), 5u);
    EXPECT_EQ(Content("new4.txt"), "ab");
}

// The bundle is open for 200 handles, so 7 and 199 are in range but not open, while 200 is the
// first index past the table. Tell and size answer -1 because 0 is a valid position and a valid
// size.
TEST_F(BundleFixture, InvalidHandles)
{
    Open({{"a", "x"}});
    char buf[4];
    for (int h : {-1, 7, 199, 200, 100000}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(CloseBundleFile(ctx, h), 1);
        EXPECT_EQ(ReadBundleFile(ctx, h, buf, 4), 0);
        EXPECT_EQ(WriteBundleFile(ctx, h, "x", 1), 0);
        EXPECT_EQ(SeekBundleFile(ctx, h, 0, 0), 0);
        EXPECT_EQ(TellBundleFile(ctx, h), -1);
        EXPECT_EQ(BundleFileSize(ctx, h), -1);
    }
}

// ---- reading, writing, blocks ----

TEST_F(BundleFixture, BlockAccounting)
{
    Open({{"five", std::string(5000, 'f')}});
    // The 5000-byte file already holds two blocks here; growth is counted from this point.
    long base = HostSize(path);
    struct Case {
        const char* id;
        int writeSize;
        long growth;  // host file growth in blocks
    } cases[] = {
        {"blocks-1 empty file", 0, 0},
        {"blocks-2 one byte", 1, 1},
        {"blocks-3 exactly one block", 3072, 1},
        {"blocks-4 one byte over", 3073, 2},
        {"blocks-5 three blocks", 9216, 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The number after the increment also seeds the pattern, so each file has content of its
        // own and reading another file's block would show.
        std::string name = "w" + std::to_string(n++);
        ASSERT_EQ(Create(name.c_str(), Pattern(c.writeSize, n)), 1);
        EXPECT_EQ(HostSize(path) - base, c.growth * kBundleBlockSize);
        // Moves the base along, so each case is measured alone. After the loop it is the size that
        // the reuse check at the end compares with.
        base = HostSize(path);
        EXPECT_EQ(Content(name.c_str()), Pattern(c.writeSize, n));
    }
    // Truncating 5000 bytes to 3072 keeps one block; the freed block is reused before the file grows.
    int h = OpenBundleFile(ctx, "five", 0);
    // Returns the size the file has afterwards, not a success flag. Going from 5000 to 3072 bytes
    // takes it from two blocks to one.
    EXPECT_EQ(TruncateBundleFile(ctx, h, 3072), 3072);
    EXPECT_EQ(TruncateBundleFile(ctx, h, 4000), 3072) << "truncation never grows";
    CloseBundleFile(ctx, h);
    // Reads the chain table anew, so the block reused below must have been freed on disk and not
    // only in memory.
    Reopen();
    EXPECT_EQ(Content("five"), std::string(3072, 'f'));
    ASSERT_EQ(Create("reuse", "r"), 1);
    // The new file needs one block and the host file did not grow, so it took the one that the
    // truncation freed.
    EXPECT_EQ(HostSize(path), base);
    std::vector<std::string> problems;
    EXPECT_EQ(CheckBundle(path, problems), 1) << (problems.empty() ? "" : problems[0]);
}

// All cases run on one handle, and each starts where the one before ended: seek-2 goes from 4 by
// -2 to 2. A target before the start is clamped to 0, while one past the end makes the file longer
// at once, before anything is written.
TEST_F(BundleFixture, SeekPastEndFillsWithZeros)
{
    Open({{"ten", "0123456789"}});
    struct Case {
        const char* id;
        int offset, whence;
        int32_t position, size;
    } cases[] = {
        {"seek-1 from start", 4, 0, 4, 10},
        {"seek-2 from position", -2, 1, 2, 10},
        {"seek-3 from end", -1, 2, 9, 10},
        {"seek-4 before the start", -50, 0, 0, 10},
        {"seek-5 to the end", 0, 2, 10, 10},
        {"seek-6 past the end grows the file", 110, 0, 110, 110},
    };
    int h = OpenBundleFile(ctx, "ten", 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(SeekBundleFile(ctx, h, c.offset, c.whence), 1);
        EXPECT_EQ(TellBundleFile(ctx, h), c.position);
        EXPECT_EQ(BundleFileSize(ctx, h), c.size);
    }
    EXPECT_EQ(SeekBundleFile(ctx, h, 0, 7), 0) << "unknown origin";
    EXPECT_EQ(SeekBundleFile(ctx, h, 0x7FFFFFFF, 0), 0) << "beyond what a bundle can hold";
    // The position is still 110, the end of the grown file, so the two refused seeks did not move
    // it. The next write lands there and makes 111 bytes.
    EXPECT_EQ(BundleFileAtEnd(ctx, h), 1);
    EXPECT_EQ(WriteBundleFile(ctx, h, "!", 1), 1);
    CloseBundleFile(ctx, h);
    Reopen();
    std::string c = Content("ten");
    ASSERT_EQ(c.size(), 111u);
    EXPECT_EQ(c.substr(0, 10), "0123456789");
    EXPECT_EQ(c.substr(10, 100), std::string(100, '\0'));
    EXPECT_EQ(c[110], '!');
}

// A null pointer means zeros, not an error. The 2000 bytes from 3000 overwrite the last 1000, add
// 1000 more and cross the block boundary at 3072.
TEST_F(BundleFixture, WriteWithoutDataWritesZeros)
{
    Open({{"f", std::string(4000, 'x')}});
    int h = OpenBundleFile(ctx, "f", 0);
    SeekBundleFile(ctx, h, 3000, 0);
    EXPECT_EQ(WriteBundleFile(ctx, h, nullptr, 2000), 1);
    CloseBundleFile(ctx, h);
    std::string c = Content("f");
    EXPECT_EQ(c, std::string(3000, 'x') + std::string(2000, '\0'));
}

// Random reads, writes, seeks and truncations against an in-memory model, across a reopen.
TEST_F(BundleFixture, RandomOperationsMatchModel)
{
    Open({{"keep", Pattern(7000, 1)}});
    // A fixed seed makes the run repeatable, so the step number in the trace is enough to find a
    // failure again.
    std::mt19937 rng(12345);
    std::string model[3];
    const char* names[3] = {"m0", "m1", "m2"};
    int handles[3];
    // The handles stay open through all the steps, so hundreds of changes pile up in each file
    // before the closes below publish them.
    for (int f = 0; f < 3; f++) handles[f] = OpenBundleFile(ctx, names[f], kBundleOpenCreate);
    for (int step = 0; step < 600; step++) {
        int f = rng() % 3, h = handles[f];
        SCOPED_TRACE("step " + std::to_string(step));
        switch (rng() % 4) {
            case 0: {  // write at a random position (possibly past the end)
                // Up to 3999 bytes past the end, so the seek itself has to grow the file; a length
                // of 0 can come up too.
                int pos = rng() % (model[f].size() + 4000), len = rng() % 9000;
                std::string data = Pattern(len, step);
                ASSERT_EQ(SeekBundleFile(ctx, h, pos, 0), 1);
                ASSERT_EQ(WriteBundleFile(ctx, h, data.data(), len), 1);
                // Same order as the store: first zeros up to the position, then room for the data,
                // then the data. With 10 bytes in the file, position 15 and length 5, the model
                // grows to 15, then 20, and bytes 15 to 19 are replaced.
                if ((size_t)pos > model[f].size()) model[f].resize(pos, '\0');
                if (model[f].size() < (size_t)pos + len) model[f].resize(pos + len);
                model[f].replace(pos, len, data);
                break;
            }
            case 1: {  // read from a random position
                // An empty model is handled apart because a remainder by zero is undefined.
                int pos = model[f].empty() ? 0 : rng() % model[f].size(), len = rng() % 8000;
                std::string buf(len, '\0');
                SeekBundleFile(ctx, h, pos, 0);
                int n = ReadBundleFile(ctx, h, buf.data(), len);
                // substr stops at the end of the model just as the read stops at the end of the
                // file, so the number of bytes read is compared along with their content.
                ASSERT_EQ(buf.substr(0, n), model[f].substr(pos, len));
                break;
            }
            case 2: {  // truncate
                // The + 1 lets the current size come up as well, a truncation that must change
                // nothing.
                int size = model[f].empty() ? 0 : rng() % (model[f].size() + 1);
                ASSERT_EQ(TruncateBundleFile(ctx, h, size), size);
                model[f].resize(size);
                break;
            }
            default:
                ASSERT_EQ(BundleFileSize(ctx, h), (int32_t)model[f].size());
        }
    }
    for (int f = 0; f < 3; f++) CloseBundleFile(ctx, handles[f]);
    Reopen();
    for (int f = 0; f < 3; f++) EXPECT_EQ(Content(names[f]), model[f]) << names[f];
    // A file that no step touched: it would show blocks handed out twice.
    EXPECT_EQ(Content("keep"), Pattern(7000, 1));
    std::vector<std::string> problems;
    EXPECT_EQ(CheckBundle(path, problems), 1) << (problems.empty() ? "" : problems[0]);
}

// Changes are buffered: a second handle sees them at once, and every reader once the file is closed.
TEST_F(BundleFixture, ClosedChangesAreKeptUnfinishedOnesAreNot)
{
    Open({{"old", "x"}});
    int h = OpenBundleFile(ctx, "a", kBundleOpenCreate);
    ASSERT_EQ(WriteBundleFile(ctx, h, Pattern(5000, 5).data(), 5000), 1);
    // Found under another case although the new file has not been published yet.
    int second = OpenBundleFile(ctx, "A", kBundleOpenRead);
    ASSERT_GE(second, 0);
    EXPECT_EQ(BundleFileSize(ctx, second), 5000);
    std::string seen(5000, '\0');
    EXPECT_EQ(ReadBundleFile(ctx, second, seen.data(), 5000), 5000);
    EXPECT_EQ(seen, Pattern(5000, 5));
    CloseBundleFile(ctx, second);
    CloseBundleFile(ctx, h);
    {
        // It has its own context and therefore sees none of the first one's buffers, only what the
        // close wrote to the host file.
        AppContext other;  // an independent reader of the host file
        ASSERT_EQ(OpenBundle(&other, path.c_str(), 200), 1);
        int o = OpenBundleFile(&other, "a", kBundleOpenRead);
        EXPECT_EQ(BundleFileSize(&other, o), 5000);
        CloseBundle(&other);
    }
    Reopen();
    // A fatal error ends the process without publishing a change still in progress (it may be
    // unfinished): the bundle keeps each file's previous version, whole.
    std::string err = FatalMessageOf("bundle_fatal_buffered", [&] {
        int b = OpenBundleFile(ctx, "b", kBundleOpenCreate);
        WriteBundleFile(ctx, b, Pattern(7000, 6).data(), 7000);
        // The revision is part of the unfinished change as well, so below it must read 0 and not
        // 99.
        SetBundleFileRevision(ctx, b, 99);
        // One change is to a new file and one to an existing file: afterwards the first must be
        // missing and the second whole in its old version.
        int a = OpenBundleFile(ctx, "a", kBundleOpenExisting);
        WriteBundleFile(ctx, a, "changed", 7);
        FatalError("stopped while writing");
    });
    EXPECT_NE(err.find("stopped while writing"), std::string::npos);
    // A fresh context, so the checks below read what the bundle on disk holds.
    Reopen();
    EXPECT_EQ(Content("b"), "<missing>");
    EXPECT_EQ(BundleFileRevision(ctx, "b"), 0u);
    EXPECT_EQ(Content("a"), Pattern(5000, 5));
    std::vector<std::string> problems;
    EXPECT_EQ(CheckBundle(path, problems), 1) << (problems.empty() ? "" : problems[0]);
}

// A file being changed: its handles see the change at once; the bundle on disk (here an
// independent context, as another process would) keeps the old version until the handle closes.
TEST_F(BundleFixture, ChangesReachTheDiskWholeAtClose)
{
    const std::string old = Pattern(10000, 11);
    struct Case {
        const char* id;
        // A plain function pointer, so the lambdas can capture nothing; whatever depends on the
        // old content belongs in expected.
        void (*change)(AppContext* ctx, int h);
        std::string expected;
    } cases[] = {
        {"pending-1 truncate, then write", [](AppContext* ctx, int h) {
             TruncateBundleFile(ctx, h, 0);
             WriteBundleFile(ctx, h, "new", 3);
         }, "new"},
        {"pending-2 overwrite from the start, then truncate", [](AppContext* ctx, int h) {
             WriteBundleFile(ctx, h, Pattern(4000, 12).data(), 4000);
             TruncateBundleFile(ctx, h, 4000);
         }, Pattern(4000, 12)},
        {"pending-3 append", [](AppContext* ctx, int h) {
             SeekBundleFile(ctx, h, 0, 2);
             WriteBundleFile(ctx, h, Pattern(7000, 13).data(), 7000);
         }, old + Pattern(7000, 13)},
        {"pending-4 a few bytes in the middle", [](AppContext* ctx, int h) {
             SeekBundleFile(ctx, h, 5000, 0);
             WriteBundleFile(ctx, h, "mid", 3);
         }, old.substr(0, 5000) + "mid" + old.substr(5003)},
        {"pending-5 truncate only", [](AppContext* ctx, int h) { TruncateBundleFile(ctx, h, 3100); }, old.substr(0, 3100)},
        {"pending-6 grow by seeking past the end", [](AppContext* ctx, int h) { SeekBundleFile(ctx, h, 12000, 0); },
         old + std::string(2000, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Open({{"f.dat", old}, {"other", "x"}});
        // Stays open across both checks below, because closing it is what publishes the change.
        int h = OpenBundleFile(ctx, "f.dat", kBundleOpenExisting);
        c.change(ctx, h);
        EXPECT_EQ(Content("f.dat"), c.expected) << "a second handle sees the change";
        {
            AppContext other;
            ASSERT_EQ(OpenBundle(&other, path.c_str(), 200), 1);
            int o = OpenBundleFile(&other, "f.dat", kBundleOpenRead);
            // Larger than any version here, the longest being 17000 bytes, so a file that had
            // already grown on disk would show and not be cut to the old length.
            std::string seen(20000, '\0');
            seen.resize((size_t)ReadBundleFile(&other, o, seen.data(), (int)seen.size()));
            EXPECT_EQ(seen, old) << "the disk keeps the old version";
            CloseBundle(&other);
        }
        EXPECT_EQ(CloseBundleFile(ctx, h), 1);
        // Without this the second round of checks could be answered from memory.
        Reopen();
        EXPECT_EQ(Content("f.dat"), c.expected);
        EXPECT_EQ(Content("other"), "x");
        std::vector<std::string> problems, leftovers;
        EXPECT_EQ(CheckBundle(path, problems, &leftovers), 1) << (problems.empty() ? "" : problems[0]);
        // The message is built only when the check fails, so leftovers[0] is not read while the
        // list is empty.
        EXPECT_TRUE(leftovers.empty()) << leftovers[0];
    }
}

// Files published together share their flushes: the data of all of them, then the appends' links
// (only when there are appends), then the directory switches, one flush each.
TEST_F(BundleFixture, FilesPublishedTogetherShareTheirFlushes)
{
    const std::string a = Pattern(10000, 21), b = Pattern(3000, 22);
    struct Case {
        const char* id;
        int (*change)(AppContext* ctx);
        int result;
        // Expected growth of the barriers counter: 2 for data and directory switches, 3 when an
        // append's links have to go in between, 0 when nothing is published.
        int64_t flushes;
        std::string a, b, c;  // contents afterwards
    } cases[] = {
        {"together-1 one file", [](AppContext* ctx) {
             const BundleFileContent files[] = {{"a.dat", "one", 3}};
             return WriteBundleFiles(ctx, files, 1);
         }, 1, 2, "one", b, "<missing>"},
        {"together-2 a replacement and a new file", [](AppContext* ctx) {
             std::string big = Pattern(9000, 23);
             const BundleFileContent files[] = {{"a.dat", "new a", 5}, {"c.sig", big.data(), (int)big.size()}};
             return WriteBundleFiles(ctx, files, 2);
         }, 1, 2, "new a", b, Pattern(9000, 23)},
        {"together-3 an append and a rewrite", [](AppContext* ctx) {
             int handles[2] = {OpenBundleFile(ctx, "a.dat", kBundleOpenExisting),
                               OpenBundleFile(ctx, "b.dat", kBundleOpenExisting)};
             // The file has 10000 bytes in 4 blocks, which hold 12288. Adding 5000 makes 15000 and
             // needs a fifth block, which has to be linked to the existing chain; that link costs
             // the third flush.
             SeekBundleFile(ctx, handles[0], 0, 2);
             WriteBundleFile(ctx, handles[0], Pattern(5000, 24).data(), 5000);  // new blocks follow the old ones
             WriteBundleFile(ctx, handles[1], "head", 4);
             return CloseBundleFiles(ctx, handles, 2);
         }, 1, 3, a + Pattern(5000, 24), "head" + b.substr(4), "<missing>"},
        {"together-4 syncing the bundle", [](AppContext* ctx) {
             int ha = OpenBundleFile(ctx, "a.dat", kBundleOpenExisting), hb = OpenBundleFile(ctx, "b.dat", kBundleOpenExisting);
             TruncateBundleFile(ctx, ha, 100);
             TruncateBundleFile(ctx, hb, 200);
             // Publishes both open files in one go. The two closes after it find nothing left to
             // write, so the count stays at 2.
             int ok = SyncBundle(ctx);
             CloseBundleFile(ctx, ha);
             CloseBundleFile(ctx, hb);
             return ok;
         }, 1, 2, a.substr(0, 100), b.substr(0, 200), "<missing>"},
        {"together-5 a file that cannot be opened: nothing changes", [](AppContext* ctx) {
             // The second name is invalid. The good file before it must stay unchanged and no
             // flush may happen, so a group of files succeeds or fails together.
             const BundleFileContent files[] = {{"a.dat", "lost", 4}, {"bad/name", "x", 1}};
             return WriteBundleFiles(ctx, files, 2);
         }, 0, 0, a, b, "<missing>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Open({{"a.dat", a}, {"b.dat", b}});
        // The counter may already have moved during the open, so only the difference counts. It
        // has to be taken before Reopen, which replaces the context and its counters.
        int64_t before = ctx->bundle.barriers;
        EXPECT_EQ(c.change(ctx), c.result);
        EXPECT_EQ(ctx->bundle.barriers - before, c.flushes);
        Reopen();
        EXPECT_EQ(Content("a.dat"), c.a);
        EXPECT_EQ(Content("b.dat"), c.b);
        EXPECT_EQ(Content("c.sig"), c.c);
        std::vector<std::string> problems, leftovers;
        EXPECT_EQ(CheckBundle(path, problems, &leftovers), 1) << (problems.empty() ? "" : problems[0]);
        EXPECT_TRUE(leftovers.empty()) << leftovers[0];
    }
}

// A replacement needs room for both versions until the switch; one that does not fit leaves the
// old version, and its new blocks are free again.
TEST_F(BundleFixture, ReplacementThatDoesNotFitKeepsTheOldVersion)
{
    dir = MakeScratchDir("store_replacement_full");
    path = dir + "/small.zad";
    std::string error;
    ASSERT_EQ(CreateEmptyBundle(path, 8, 22, error, 40), 1);  // room for 1408 blocks
    ctx = new AppContext();
    // Set before the open, so that a fault in this nearly full bundle is recorded for the test
    // instead of ending the process.
    ctx->bundle.faultHandler = RecordFault;
    ASSERT_EQ(OpenBundle(ctx, path.c_str(), 200), 1);
    const std::string old = Pattern(800 * kBundleBlockSize, 14);
    ASSERT_EQ(AddContents(ctx, {{"big", old}}, error), 1) << error;
    // 800 old and 700 new blocks make 1500, more than the 1408 there is room for, although 700
    // alone would fit.
    EXPECT_EQ(AddContents(ctx, {{"big", Pattern(700 * kBundleBlockSize, 15)}}, error), 0);
    EXPECT_NE(error.find("keeps its previous content"), std::string::npos) << error;
    EXPECT_EQ(Content("big"), old);
    char buffer[8192];
    // A copy needs a second set of 800 blocks. The failed attempt must not leave an entry behind
    // either, which the next line checks.
    EXPECT_EQ(CopyBundleFile(ctx, "big", "copy", buffer, sizeof buffer), 0) << "no room for a copy";
    EXPECT_EQ(Content("copy"), "<missing>");
    // 800 + 500 = 1300 blocks fit, but only if the failed replacement and the failed copy gave
    // back all they had taken; about 600 blocks are free beside the old version.
    ASSERT_EQ(AddContents(ctx, {{"big", Pattern(500 * kBundleBlockSize, 16)}}, error), 1) << error;
    Reopen();
    EXPECT_EQ(Content("big"), Pattern(500 * kBundleBlockSize, 16));
    std::vector<std::string> problems, leftovers;
    EXPECT_EQ(CheckBundle(path, problems, &leftovers), 1) << (problems.empty() ? "" : problems[0]);
    EXPECT_TRUE(leftovers.empty()) << leftovers[0];
}

// ---- directory: delete, reuse, copy, revisions, listing ----

TEST_F(BundleFixture, DeletedEntriesAreReusedFirst)
{
    Open({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    int b = EntryIndexOf("b");
    // The first position not yet used; it is noted before the delete, while the entries still
    // follow each other without a gap.
    int afterLast = EntryIndexOf("c") + 1;
    EXPECT_EQ(DeleteBundleFile(ctx, "B"), 1);
    EXPECT_EQ(DeleteBundleFile(ctx, "b"), 0) << "already gone";
    EXPECT_EQ(Content("b"), "<missing>");
    ASSERT_EQ(Create("d", "4"), 1);
    EXPECT_EQ(EntryIndexOf("d"), b) << "the deleted entry is taken";
    ASSERT_EQ(Create("e", "5"), 1);
    EXPECT_EQ(EntryIndexOf("e"), afterLast) << "then the end of the directory";
    Reopen();
    EXPECT_EQ(Content("d"), "4");
    EXPECT_EQ(Content("e"), "5");
    EXPECT_EQ(Content("a"), "1");
}

// The refusal must come before anything is written, hence the comparison of the whole host file.
// The name is given in another case to show that the check for open files ignores case as well.
TEST_F(BundleFixture, DeletingAnOpenFileChangesNothing)
{
    Open({{"open.txt", "content"}});
    int h = OpenBundleFile(ctx, "open.txt", 0);
    std::string before = ReadHost(path);
    EXPECT_EQ(DeleteBundleFile(ctx, "OPEN.TXT"), 0);
    EXPECT_EQ(ReadHost(path), before);
    CloseBundleFile(ctx, h);
    EXPECT_EQ(DeleteBundleFile(ctx, "open.txt"), 1);
}

TEST_F(BundleFixture, CopyAndRevisions)
{
    Open({{"src", Pattern(10000, 3)}, {"dst", Pattern(20000, 4)}});
    // Smaller than a block and than both files, so a copy has to go through the buffer many times.
    char buffer[1000];
    std::string before = ReadHost(path);
    // Source and target differ only in case and are the same file. The call succeeds without
    // writing, instead of replacing the file while reading it.
    EXPECT_EQ(CopyBundleFile(ctx, "src", "SRC", buffer, sizeof buffer), 1);
    EXPECT_EQ(ReadHost(path), before) << "copy onto itself changes nothing";
    struct Case {
        const char* id;
        const char* from;
        const char* to;
        int expected;
    } cases[] = {
        {"copy-1 over a longer file", "src", "dst", 1},
        {"copy-2 to a new file", "src", "fresh", 1},
        {"copy-3 missing source", "nothing", "x", 0},
        {"copy-4 invalid target", "src", "a/b", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CopyBundleFile(ctx, c.from, c.to, buffer, sizeof buffer), c.expected);
        if (c.expected) {
            // The old dst had 20000 bytes; equality with the 10000-byte source also shows that no
            // tail of it is left.
            EXPECT_EQ(Content(c.to), Pattern(10000, 3));
        }
    }
    EXPECT_EQ(Content("src"), Pattern(10000, 3));
    EXPECT_EQ(Content("x"), "<missing>");

    int h = OpenBundleFile(ctx, "src", 0);
    // Above 2147483647, so a revision that passed through a signed 32-bit value would come back
    // changed.
    EXPECT_EQ(SetBundleFileRevision(ctx, h, 4000000000u), 4000000000u);
    CloseBundleFile(ctx, h);
    Reopen();
    EXPECT_EQ(BundleFileRevision(ctx, "SRC"), 4000000000u);
    // A missing file and a file without a revision both give 0, so 0 does not tell whether the
    // file exists.
    EXPECT_EQ(BundleFileRevision(ctx, "absent"), 0u);
    EXPECT_EQ(BundleFileRevision(ctx, "fresh"), 0u);
    std::vector<std::string> problems;
    EXPECT_EQ(CheckBundle(path, problems), 1) << (problems.empty() ? "" : problems[0]);
}

// A star stops at the first place where the next pattern character fits and does not try later
// ones. For "a.b.c" and "*.c" it stops at the first dot, and then "c" has to match "b.c", which
// fails. In wild-14 it stops at the first "c", and "abc" is left over.
TEST(BundleWildcard, Patterns)
{
    struct Case {
        const char* id;
        const char* name;
        const char* pattern;
        int expected;  // 0 = matches
    } cases[] = {
        {"wild-1 star", "anything", "*", 0},
        {"wild-2 star on empty", "", "*", 0},
        {"wild-3 star dot star", "page.htm", "*.*", 0},
        {"wild-4 star dot star without dot", "readme", "*.*", 1},
        {"wild-5 suffix", "f3.fnt", "*.fnt", 0},
        {"wild-6 suffix, other case", "F3.FNT", "*.fnt", 0},
        {"wild-7 suffix mismatch", "f3.fnx", "*.fnt", 1},
        {"wild-8 question mark", "f3.fnt", "f?.fnt", 0},
        {"wild-9 question mark needs a character", "f.fnt", "f?.fnt", 1},
        {"wild-10 exact", "Start.htm", "start.HTM", 0},
        {"wild-11 longer name", "start.htmx", "start.htm", 1},
        {"wild-12 shorter name", "start", "start.htm", 1},
        {"wild-13 no backtracking", "a.b.c", "*.c", 1},
        {"wild-14 star skips to first occurrence", "abcabc", "*c", 1},
        {"wild-15 prefix star", "keyb_de.kbd", "keyb*", 0},
        {"wild-16 empty pattern, empty name", "", "", 0},
        {"wild-17 empty pattern, some name", "a", "", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchWildcard(c.name, c.pattern), c.expected) << c.id;
}

// This search returns the header entry like a file. It drops out of list-4 only because its name
// has no dot.
TEST_F(BundleFixture, Listing)
{
    Open({{"a.htm", "1"}, {"b.css", "2"}, {"c.htm", "3"}, {"d", "4"}});
    ASSERT_EQ(DeleteBundleFile(ctx, "b.css"), 1);
    struct Case {
        const char* id;
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"list-1 all, header included", "*", {"zad-zad", "a.htm", "c.htm", "d"}},
        {"list-2 by suffix", "*.htm", {"a.htm", "c.htm"}},
        {"list-3 deleted entries skipped", "b*", {}},
        {"list-4 names with a dot", "*.*", {"a.htm", "c.htm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<std::string> got;
        char name[64];
        // The next call gets neither pattern nor position, so the search is kept in the context
        // and a new first call replaces it. The buffer is overwritten each round; push_back makes
        // a copy.
        for (int ok = FindFirstBundleFile(ctx, c.pattern, name, sizeof name); ok; ok = FindNextBundleFile(ctx, name, sizeof name))
            got.push_back(name);
        EXPECT_EQ(got, c.names);
    }
    // Room for two characters and the terminating zero.
    char small[3];
    ASSERT_EQ(FindFirstBundleFile(ctx, "a*", small, sizeof small), 1);
    EXPECT_STREQ(small, "a.") << "cut to the buffer";
}

// ---- the directory cache ----

TEST_F(BundleFixture, OpeningByNameReadsOneEntryInAFullDirectory)
{
    Files files;
    // 199 files and the header entry fill all 200 entries, so a lookup that scanned the directory
    // would show clearly in the read counter.
    for (int i = 1; i < 200; i++) files.push_back({"file" + std::to_string(i) + ".dat", std::to_string(i)});
    Open(files);
    ASSERT_EQ(Content("file1.dat"), "1");  // the first open builds the cache
    // Last, middle and early entries, one of them in upper case: neither the position nor the case
    // of the name may cost further reads.
    for (const char* name : {"FILE199.DAT", "file100.dat", "file7.dat"}) {
        int64_t before = ctx->bundle.directoryReads;
        int h = OpenBundleFile(ctx, name, 0);
        EXPECT_GE(h, 0);
        EXPECT_EQ(ctx->bundle.directoryReads - before, 1) << name;
        CloseBundleFile(ctx, h);
    }
    int64_t before = ctx->bundle.directoryReads;
    EXPECT_EQ(OpenBundleFile(ctx, "absent.dat", 0), -1);
    EXPECT_EQ(ctx->bundle.directoryReads - before, 0) << "a name whose hash is not cached reads nothing";
}

// ---- fatal errors ----

class BundleFatal : public BundleFixture {};

// The header entry takes one of the 4 entries, so three files fit and the fourth is fatal.
TEST_F(BundleFatal, DirectoryFull)
{
    dir = MakeScratchDir("bundle_fatal_full");
    path = dir + "/small.zad";
    std::string error;
    ASSERT_EQ(CreateEmptyBundle(path, 4, 54, error), 1);
    ctx = new AppContext();
    ASSERT_EQ(OpenBundle(ctx, path.c_str(), 200), 1);
    EXPECT_EQ(ctx->bundle.directoryCapacity, 4);
    ASSERT_EQ(Create("one", "1"), 1);
    ASSERT_EQ(Create("two", "2"), 1);
    ASSERT_EQ(Create("three", "3"), 1);
    std::string err = FatalMessageOf("bundle_fatal_full_run", [&] { Create("four", "4"); });
    EXPECT_NE(err.find(" : Maximum number of files reached"), std::string::npos) << err;
    // The date and time change with every run, so only their width is checked. The equal length
    // also shows that nothing follows the message.
    EXPECT_EQ(err.size(), std::string("yyyymmdd : hhmmss : Maximum number of files reached").size());
}

// The third argument of OpenBundle limits the open handles, not the files. One file opened three
// times uses handles 0, 1 and 2, and the fourth open is fatal.
TEST_F(BundleFatal, TooManyHandles)
{
    Build({{"a", "1"}});
    ctx = new AppContext();
    ASSERT_EQ(OpenBundle(ctx, path.c_str(), 3), 1);
    for (int i = 0; i < 3; i++) ASSERT_EQ(OpenBundleFile(ctx, "a", 0), i);
    std::string err = FatalMessageOf("bundle_fatal_handles", [&] { OpenBundleFile(ctx, "a", 0); });
    EXPECT_NE(err.find("Maximum number of open file handles reached"), std::string::npos);
}

// ---- damaged bundles ----

struct Damage {
    const char* id;
    // The damage shows when this file is opened, not when the bundle is.
    std::string file;     // the file whose entry or chain is damaged
    long offset;          // byte offset in the bundle (computed from the geometry below)
    std::string bytes;
};

// Geometry of the fixture: name length 54, 64-byte entries, chain table at 12800, first data
// block 26. Entry 1 is "big" (7000 bytes: blocks 26, 27, 28), entry 2 "small" (10 bytes: block 29).
constexpr long kEntry1 = 64, kEntry2 = 128, kChain = 12800;
// Byte offset of a block's 2-byte word in the chain table, which holds the number of the next
// block, or -1 at the end of a chain. For block 27 it is 12800 + 54 = 12854.
long Word(int block) { return kChain + 2 * block; }

TEST_F(BundleFixture, DamagedBundlesFailCleanly)
{
    // Every case makes size and chain disagree or leads the chain to a block it cannot have. In
    // damage-1 the chain runs 26, 27, 26 without end; in damage-6 a size of 9000 needs 3 blocks
    // and the chain has 1. A chain that is too long is refused just like one that is too short.
    const Damage cases[] = {
        {"damage-1 chain loops back", "big", Word(27), Le16(26)},
        {"damage-2 chain points into the header", "big", Word(27), Le16(2)},
        {"damage-3 chain points past the table", "big", Word(26), Le16(-300)},
        {"damage-4 chain points past the file", "big", Word(27), Le16(20000)},
        {"damage-5 chain longer than the size", "small", Word(29), Le16(26)},
        {"damage-6 size larger than the chain", "small", kEntry2 + 54, Le32(9000)},
        {"damage-7 huge size", "small", kEntry2 + 54, Le32(0xFFFFFFFF)},
        {"damage-8 first block out of range", "big", kEntry1 + 54 + 4, Le16(1)},
        {"damage-9 no block for a sized file", "small", kEntry2 + 54 + 4, Le16(-1)},
        {"damage-10 empty file with a block", "small", kEntry2 + 54, Le32(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // A new bundle for each case, so that the damage does not add up.
        Build({{"big", Pattern(7000, 9)}, {"small", "0123456789"}});
        Poke(path, c.offset, c.bytes);
        AppContext bundleCtx;
        bundleCtx.bundle.faultHandler = RecordFault;
        // Opening the bundle still succeeds; one damaged file does not lock out the others.
        ASSERT_EQ(OpenBundle(&bundleCtx, path.c_str(), 200), 1);
        EXPECT_EQ(OpenBundleFile(&bundleCtx, c.file.c_str(), 0), -1);
        EXPECT_STREQ(bundleCtx.bundle.lastFault, "Storage integrity mismatch");
        std::vector<std::string> problems;
        EXPECT_EQ(CheckBundle(path, problems), 0) << "the check reports it too";
        CloseBundle(&bundleCtx);
    }
}

// No handler is set in this context, so the fault that DamagedBundlesFailCleanly records is fatal
// here.
TEST_F(BundleFixture, DamagedChainIsFatalWithoutAHandler)
{
    Open({{"big", Pattern(7000, 9)}});
    // The bundle is closed before the change and opened again after it, so the damaged word is
    // read from disk. The closed context can be used again.
    CloseBundle(ctx);
    Poke(path, Word(27), Le16(26));
    ASSERT_EQ(OpenBundle(ctx, path.c_str(), 200), 1);
    std::string err = FatalMessageOf("bundle_fatal_integrity", [&] { OpenBundleFile(ctx, "big", 0); });
    EXPECT_NE(err.find("Storage integrity mismatch"), std::string::npos);
}

TEST_F(BundleFixture, TruncatedBundleReadsShort)
{
    // "big" uses blocks 26, 27 and 28; its last 856 bytes lie in block 28.
    Build({{"big", Pattern(7000, 9)}});
    std::string bytes = ReadHost(path);
    // 26 reserved blocks and the 3 of "big". The cuts below rely on block 28 being the last.
    ASSERT_EQ(bytes.size(), 29u * kBundleBlockSize);
    WriteHost(path, bytes.substr(0, 28 * kBundleBlockSize - 100));  // block 28 is gone
    ctx = new AppContext();
    ctx->bundle.faultHandler = RecordFault;
    ASSERT_EQ(OpenBundle(ctx, path.c_str(), 200), 1);
    EXPECT_EQ(OpenBundleFile(ctx, "big", 0), -1);
    EXPECT_STREQ(ctx->bundle.lastFault, "Storage integrity mismatch");
    // A cut inside the last block leaves what is there readable.
    CloseBundle(ctx);
    // Block 28 starts at 28 * 3072, so 500 of the 856 bytes the file has there remain. The open
    // now succeeds, because every block of the chain begins within the host file.
    WriteHost(path, bytes.substr(0, 28 * kBundleBlockSize + 500));
    ASSERT_EQ(OpenBundle(ctx, path.c_str(), 200), 1);
    int h = OpenBundleFile(ctx, "big", 0);
    ASSERT_GE(h, 0);
    std::string buf(7000, '\0');
    int n = ReadBundleFile(ctx, h, buf.data(), 7000);
    // 6144 + 500 = 6644 bytes: the read returns what is there and does not fill the rest.
    ASSERT_EQ(n, 2 * kBundleBlockSize + 500);
    EXPECT_EQ(buf.substr(0, n), Pattern(7000, 9).substr(0, n));
    // Nothing can be appended to a bundle that does not end on a block boundary.
    int w = OpenBundleFile(ctx, "new", kBundleOpenCreate);
    ASSERT_GE(w, 0);
    // Creating the entry still works; the write is refused because it needs a new block at the
    // end.
    EXPECT_EQ(WriteBundleFile(ctx, w, "x", 1), 0);
}

TEST(BundleCheck, ReportsEveryProblem)
{
    std::string dir = MakeScratchDir("bundle_check");
    std::string path = dir + "/c.zad";
    // big: blocks 26-28, small: 29, other: 30, gone: 31.
    ASSERT_TRUE(MakeFixtureBundle(Files{{"big", Pattern(7000, 9)}, {"small", "0123456789"}, {"other", "x"}, {"gone", "g"}}, path));
    std::vector<std::string> problems;
    EXPECT_EQ(CheckBundle(path, problems), 1);
    Poke(path, Word(29), Le16(27));              // small's chain runs into big's blocks
    // Entry 3, size field at 3 * 64 + 54 = 246. 5000 bytes need two blocks of 3072.
    Poke(path, 3 * 64 + 54, Le32(5000));         // other claims two blocks, has one
    // 0xFF in the first byte of the name marks an entry as deleted. Block 31 stays marked in the
    // chain table, so it belongs to no file.
    Poke(path, 4 * 64, "\xFF");                  // gone deleted without freeing its block
    Poke(path, kEntry1, std::string("b/g", 3));  // an invalid name
    std::string before = ReadHost(path);
    problems.clear();
    EXPECT_EQ(CheckBundle(path, problems), 0);
    EXPECT_EQ(ReadHost(path), before) << "the check changes nothing";
    std::string all;
    for (const auto& p : problems) all += p + "\n";
    // Four kinds of damage give four reports: the check goes on after the first, and no damage is
    // reported twice. Small's chain is now also too long for its 10 bytes, but only the shared
    // block is named.
    EXPECT_EQ(problems.size(), 4u) << all;
    EXPECT_NE(all.find("entry 1 \"b/g\": invalid name"), std::string::npos) << all;
    EXPECT_NE(all.find("entry 2 \"small\": block 27 also belongs to entry 1"), std::string::npos) << all;
    EXPECT_NE(all.find("entry 3 \"other\": size 5000 needs 2 blocks, the chain holds 1"), std::string::npos) << all;
    EXPECT_NE(all.find("block 31 is marked in use but belongs to no file"), std::string::npos) << all;
}

}  // namespace
