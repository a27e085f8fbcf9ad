// Crash safety of the bundle: each kind of change is run in a child process that kills itself at
// host write N, for every N (before the write and halfway through it). Afterwards the check finds
// no damage, the next open repairs what the kill left over, and each file is its old version or
// its new one, whole. Also: leftovers made by hand are reported by the check and repaired on open.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "forms/config_file.h"
#include "base/app_context.h"
#include "storage/bundle_builder.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"
#include "support/test_context.h"
#include "storage_test_files.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;
using Change = std::function<void(AppContext*)>;

// Every live file of the bundle, name to content; "<damaged>" for a file that does not open.
std::map<std::string, std::string> Snapshot(AppContext* ctx)
{
    std::map<std::string, std::string> files;
    std::vector<BundleListing> listing;
    std::string error;
    ListBundleFiles(ctx, listing, error);
    for (const auto& f : listing) {
        int h = OpenBundleFile(ctx, f.name.c_str(), kBundleOpenRead);
        std::string content = "<damaged>";
        if (h >= 0) {
            content.assign((size_t)BundleFileSize(ctx, h), '\0');
            content.resize((size_t)std::max(0, ReadBundleFile(ctx, h, content.data(), (int)content.size())));
            CloseBundleFile(ctx, h);
        }
        files[f.name] = content + "#r" + std::to_string(f.revision);
    }
    return files;
}

std::map<std::string, std::string> SnapshotOf(const std::string& path)
{
    AppContext ctx;
    ctx.bundle.faultHandler = [](AppContext* c, const char* m) { c->bundle.lastFault = m; };
    EXPECT_EQ(OpenBundle(&ctx, path.c_str(), 200), 1);
    auto files = Snapshot(&ctx);
    CloseBundle(&ctx);
    return files;
}

// Runs the change on the bundle in a child process. With stopAt > 0 the child kills itself at that
// host write (counted from the end of the open). Returns the number of host writes the change
// made when it ran to its end, or -1 when the child was killed.
int64_t RunChange(const std::string& path, const Change& change, int64_t stopAt, bool halfway)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -2;
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        AppContext* ctx = new AppContext();
        if (OpenBundle(ctx, path.c_str(), 200) != 1) _exit(3);
        int64_t before = ctx->bundle.hostWrites;
        if (stopAt > 0) ctx->bundle.stopAtWrite = before + stopAt;
        ctx->bundle.stopHalfway = halfway ? 1 : 0;
        change(ctx);
        CloseBundle(ctx);
        int64_t writes = ctx->bundle.hostWrites - before;
        ssize_t ignored = write(pipeEnds[1], &writes, sizeof writes);
        (void)ignored;
        _exit(0);
    }
    close(pipeEnds[1]);
    int64_t writes = -1;
    bool reported = read(pipeEnds[0], &writes, sizeof writes) == (ssize_t)sizeof writes;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && reported) << "the change itself failed";
    return writes;
}

struct KillCase {
    const char* id;
    Files before;   // the bundle before the change
    Change change;  // run on the opened bundle, which is closed afterwards
    bool newBeforeLastWrite = false;  // writes follow the switch (old blocks are freed)
};

// Kills the change at every host write and checks what is left against the whole old and the
// whole new state of every file.
void KillAtEveryWrite(const KillCase& c)
{
    SCOPED_TRACE(c.id);
    std::string dir = MakeScratchDir(std::string("kill_") + c.id);
    std::string path = dir + "/k.zad";
    ASSERT_TRUE(MakeFixtureBundle(c.before, path));
    std::string pristine = ReadHost(path);
    auto oldFiles = SnapshotOf(path);
    int64_t writes = RunChange(path, c.change, 0, false);
    ASSERT_GT(writes, 0);
    auto newFiles = SnapshotOf(path);
    ASSERT_NE(oldFiles, newFiles) << "the change changes nothing";
    int sawOld = 0, sawNew = 0;
    for (int64_t n = 1; n <= writes; n++)
        for (bool halfway : {false, true}) {
            SCOPED_TRACE("killed at write " + std::to_string(n) + (halfway ? " halfway" : ""));
            WriteHost(path, pristine);
            ASSERT_EQ(RunChange(path, c.change, n, halfway), -1) << "the child was not killed";
            std::vector<std::string> problems, leftovers;
            EXPECT_EQ(CheckBundle(path, problems, &leftovers), 1) << (problems.empty() ? "" : problems[0]);
            auto files = SnapshotOf(path);  // this open repairs the leftovers
            std::set<std::string> names;
            for (const auto& [name, content] : oldFiles) names.insert(name);
            for (const auto& [name, content] : newFiles) names.insert(name);
            bool allOld = true, allNew = true;
            for (const auto& name : names) {
                auto now = files.find(name), was = oldFiles.find(name), will = newFiles.find(name);
                bool isOld = was == oldFiles.end() ? now == files.end() : now != files.end() && now->second == was->second;
                bool isNew = will == newFiles.end() ? now == files.end() : now != files.end() && now->second == will->second;
                EXPECT_TRUE(isOld || isNew) << name << " is neither its old nor its new version";
                allOld &= isOld;
                allNew &= isNew;
            }
            sawOld += allOld;
            sawNew += allNew;
            problems.clear();
            leftovers.clear();
            EXPECT_EQ(CheckBundle(path, problems, &leftovers), 1);
            EXPECT_TRUE(leftovers.empty()) << "not repaired: " << leftovers[0];
            EXPECT_EQ(std::filesystem::file_size(path) % kBundleBlockSize, 0u);
        }
    EXPECT_GT(sawOld, 0) << "a kill at the first write leaves the old version";
    if (c.newBeforeLastWrite) {
        EXPECT_GT(sawNew, 0) << "the switch comes before the old blocks are freed";
    }
}

const std::string kOldConfig = "?A?UID=bob&PWD=x&USRID=&IP=10.0.0.1&Port=8080&BP=&UP=&PI=&HN=&LOG=1&";
const std::string kNewConfig = "?A?UID=robert.longer.user.id&PWD=x&USRID=&IP=10.0.0.1&Port=8080&BP=&UP=&PI=&HN=&LOG=1&";

void Replace(AppContext* ctx, const char* name, const std::string& content)
{
    std::string error;
    AddContents(ctx, {{name, content}}, error);
}

// Writes bytes at a position (whence 0) or at the end (whence 2) of a file.
void WriteAt(AppContext* ctx, const char* name, int32_t at, const std::string& bytes, int whence = 0)
{
    int h = OpenBundleFile(ctx, name, kBundleOpenAlways);
    SeekBundleFile(ctx, h, at, whence);
    WriteBundleFile(ctx, h, bytes.data(), (int)bytes.size());
    CloseBundleFile(ctx, h);
}

TEST(BundleKill, ConfigurationSave)
{
    KillAtEveryWrite({"config-save", {{"start.htm", "<p>home"}, {"config.ini", kOldConfig}, {"f0.fnt", Pattern(9000, 1)}},
                      [](AppContext* ctx) { WriteBundleText(ctx, "config.ini", kNewConfig.data(), (int)kNewConfig.size()); }, true});
}

TEST(BundleKill, ToolReplacesA41KFileWithA1536KFile)
{
    KillAtEveryWrite({"tool-add", {{"data.bin", Pattern(41070, 2)}, {"other.htm", Pattern(5000, 3)}},
                      [](AppContext* ctx) { Replace(ctx, "data.bin", Pattern(1536 * 1024, 4)); }, true});
}

// A save into a bundle without a free block fails and keeps the old file whole.
TEST(BundleKill, ConfigurationSaveThatDoesNotFitKeepsTheOldFile)
{
    std::string dir = MakeScratchDir("kill_config_full");
    std::string path = dir + "/full.zad";
    std::string error;
    ASSERT_EQ(CreateEmptyBundle(path, 8, 22, error, 40), 1);  // room for 1407 data blocks
    AppContext ctx;
    ASSERT_EQ(OpenBundle(&ctx, path.c_str(), 200), 1);
    ASSERT_EQ(AddContents(&ctx, {{"config.ini", kOldConfig}, {"fill", std::string(1406 * kBundleBlockSize, 'f')}}, error), 1) << error;
    EXPECT_EQ(WriteBundleText(&ctx, "config.ini", kNewConfig.data(), (int)kNewConfig.size()), 0);
    std::string text;
    ASSERT_EQ(ReadBundleText(&ctx, "config.ini", &text), 1);
    EXPECT_EQ(text, kOldConfig);
    CloseBundle(&ctx);
    EXPECT_EQ(SnapshotOf(path)["config.ini"], kOldConfig + "#r0");
}

// The other shapes a change can take: each publishes along another path.
TEST(BundleKill, OtherChanges)
{
    const Files base = {{"a.dat", Pattern(10000, 5)}, {"b.dat", Pattern(5000, 6)}, {"tiny", "t"}};
    const KillCase cases[] = {
        {"append", base, [](AppContext* ctx) { WriteAt(ctx, "b.dat", 0, Pattern(8000, 7), 2); }},
        {"rewrite-middle-block", base, [](AppContext* ctx) { WriteAt(ctx, "a.dat", 4000, "middle"); }},
        {"rewrite-first-block", base, [](AppContext* ctx) { WriteAt(ctx, "a.dat", 10, "first"); }},
        {"append-inside-last-block", base, [](AppContext* ctx) { WriteAt(ctx, "a.dat", 0, "tail", 2); }},
        {"truncate", base,
         [](AppContext* ctx) {
             int h = OpenBundleFile(ctx, "a.dat", kBundleOpenExisting);
             TruncateBundleFile(ctx, h, 100);
             CloseBundleFile(ctx, h);
         }},
        {"new-file", base, [](AppContext* ctx) { Replace(ctx, "new.dat", Pattern(7000, 8)); }},
        {"delete", base, [](AppContext* ctx) { DeleteBundleFile(ctx, "a.dat"); }},
        // A signature and its thumbnail are saved together, under shared flushes.
        {"two-files-together", base,
         [](AppContext* ctx) {
             std::string sig = Pattern(9000, 9), thumb = Pattern(700, 10);
             const BundleFileContent files[] = {{"a.dat", sig.data(), (int)sig.size()},
                                                {"c_tn.sig", thumb.data(), (int)thumb.size()}};
             WriteBundleFiles(ctx, files, 2);
         }},
        {"copy-over", base,
         [](AppContext* ctx) {
             char buffer[4096];
             CopyBundleFile(ctx, "b.dat", "a.dat", buffer, sizeof buffer);
         }},
        {"revision", base,
         [](AppContext* ctx) {
             int h = OpenBundleFile(ctx, "tiny", kBundleOpenExisting);
             SetBundleFileRevision(ctx, h, 42);
             CloseBundleFile(ctx, h);
         }},
    };
    for (const auto& c : cases) KillAtEveryWrite(c);
}

// ---- repair on open ----

// Geometry of a default fixture: name length 54, 64-byte entries, chain table at 12800, first
// data block 26.
constexpr long kChain = 12800;

TEST(BundleRepair, LeftoversAreReportedThenRepairedOnOpen)
{
    std::string dir = MakeScratchDir("bundle_repair");
    std::string path = dir + "/r.zad";
    // big: blocks 26-28, small: block 29; the bundle ends after block 29.
    const Files files = {{"big", Pattern(7000, 9)}, {"small", "0123456789"}};
    struct Case {
        const char* id;
        std::function<void()> damage;
        size_t leftovers;
    } cases[] = {
        {"repair-1 length cut inside a new block", [&] { WriteHost(path, ReadHost(path) + std::string(1000, 'n')); }, 1},
        {"repair-2 block marked past the end (cut at a block boundary)", [&] { Poke(path, kChain + 2 * 31, Le16(-1)); }, 1},
        {"repair-3 new blocks never switched to",
         [&] {
             WriteHost(path, ReadHost(path) + std::string(2 * kBundleBlockSize, 'n'));
             Poke(path, kChain + 2 * 30, Le16(31) + Le16(-1));
         },
         2},
        {"repair-4 append linked, entry not switched",
         [&] {
             WriteHost(path, ReadHost(path) + std::string(kBundleBlockSize, 'n'));
             Poke(path, kChain + 2 * 29, Le16(30) + Le16(-1));
         },
         1},
        {"repair-5 all at once",
         [&] {
             WriteHost(path, ReadHost(path) + std::string(kBundleBlockSize + 77, 'n'));
             Poke(path, kChain + 2 * 29, Le16(30) + Le16(-1) + Le16(-1) + Le16(-1));
         },
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(MakeFixtureBundle(files, path));
        auto before = SnapshotOf(path);
        c.damage();
        std::vector<std::string> problems, leftovers;
        std::string bytes = ReadHost(path);
        EXPECT_EQ(CheckBundle(path, problems, &leftovers), 1) << (problems.empty() ? "" : problems[0]);
        EXPECT_EQ(leftovers.size(), c.leftovers);
        EXPECT_EQ(ReadHost(path), bytes) << "the check changes nothing";
        problems.clear();
        EXPECT_EQ(CheckBundle(path, problems), 0) << "without a list for leftovers they are problems";

        AppContext ctx;
        ASSERT_EQ(OpenBundle(&ctx, path.c_str(), 200), 1);
        EXPECT_GT(ctx.bundle.repairs, 0);
        EXPECT_EQ(Snapshot(&ctx), before);
        // The bundle grows again from a block boundary, into the freed blocks first.
        int h = OpenBundleFile(&ctx, "grown", kBundleOpenCreate);
        EXPECT_EQ(WriteBundleFile(&ctx, h, Pattern(4 * kBundleBlockSize, 10).data(), 4 * kBundleBlockSize), 1);
        CloseBundleFile(&ctx, h);
        CloseBundle(&ctx);
        EXPECT_EQ(std::filesystem::file_size(path), 34u * kBundleBlockSize);
        problems.clear();
        leftovers.clear();
        EXPECT_EQ(CheckBundle(path, problems, &leftovers), 1);
        EXPECT_TRUE(leftovers.empty());
        auto after = SnapshotOf(path);
        EXPECT_EQ(after["grown"], Pattern(4 * kBundleBlockSize, 10) + "#r0");
        EXPECT_EQ(after["big"], before["big"]);
    }
}

// Damage that no interrupted write leaves is not "repaired": the bundle stays as it is.
TEST(BundleRepair, DamageIsLeftAlone)
{
    std::string dir = MakeScratchDir("bundle_repair_damage");
    std::string path = dir + "/d.zad";
    ASSERT_TRUE(MakeFixtureBundle(Files{{"big", Pattern(7000, 9)}, {"small", "0123456789"}}, path));
    Poke(path, kChain + 2 * 29, Le16(27));   // small's chain runs on into big's blocks
    Poke(path, kChain + 2 * 40, Le16(-1));   // and a stray block that would be a leftover
    std::string bytes = ReadHost(path);
    AppContext ctx;
    ctx.bundle.faultHandler = [](AppContext* c, const char* m) { c->bundle.lastFault = m; };
    ASSERT_EQ(OpenBundle(&ctx, path.c_str(), 200), 1);
    EXPECT_EQ(ctx.bundle.repairs, 0);
    EXPECT_EQ(OpenBundleFile(&ctx, "small", kBundleOpenRead), -1);
    EXPECT_STREQ(ctx.bundle.lastFault, "Storage integrity mismatch");
    CloseBundle(&ctx);
    EXPECT_EQ(ReadHost(path), bytes);
}

}  // namespace
