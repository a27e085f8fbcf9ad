// Host files, the host directory listing, date arithmetic, ticks, OS variables, host commands and
// the fixed platform hooks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "storage/date_time.h"
#include "storage/host_files.h"
#include "base/platform_services.h"
#include "support/host_files.h"
#include "support/test_context.h"
#include "storage_test_files.h"

namespace {

// ---- dates ----

TEST(Dates, Table)
{
    // Dates are numbers of the form yyyymmdd, and the last argument picks days (0), months (1) or
    // years (2). Any other unit gives a difference of 0 or leaves the date as it was. Month and
    // year differences compare only those fields, so 20231231 to 20240101 is a full year. Adding
    // them clamps the day: 20240131 plus one month is 20240229. Weekdays count from Sunday as 0.
    // In diff-5 the span has only 47 hours where clocks change on 31 March, so dividing elapsed
    // seconds by a day would give 1.
    struct Case {
        const char* id;
        int32_t actual;
        int32_t expected;
    } cases[] = {
        {"diff-1 days across a leap day", DateDiff(20240228, 20240301, 0), 2},
        {"diff-2 days, common year", DateDiff(20230228, 20230301, 0), 1},
        {"diff-3 days backwards", DateDiff(20240301, 20240228, 0), -2},
        {"diff-4 days over a year", DateDiff(20230101, 20240101, 0), 365},
        {"diff-5 days across summer time", DateDiff(20240330, 20240401, 0), 2},
        {"diff-6 months across a year", DateDiff(20231215, 20240115, 1), 1},
        {"diff-7 months ignore days", DateDiff(20240131, 20240201, 1), 1},
        {"diff-8 years", DateDiff(20231231, 20240101, 2), 1},
        {"diff-9 unknown unit", DateDiff(20231231, 20240101, 3), 0},
        {"add-1 day into next month", DateAdd(20240131, 1, 0), 20240201},
        {"add-2 day onto a leap day", DateAdd(20240228, 1, 0), 20240229},
        {"add-3 days backwards over a year", DateAdd(20240101, -1, 0), 20231231},
        {"add-4 a thousand days", DateAdd(20000101, 1000, 0), 20020927},
        {"add-5 months carry into the year", DateAdd(20231115, 3, 1), 20240215},
        {"add-6 months backwards", DateAdd(20240115, -1, 1), 20231215},
        {"add-7 months clamp the day to a leap February", DateAdd(20240131, 1, 1), 20240229},
        {"add-8 months, twelve back", DateAdd(20240315, -12, 1), 20230315},
        {"add-9 year from a leap day clamps to 28 February", DateAdd(20240229, 1, 2), 20250228},
        {"add-11 months backwards clamp the day", DateAdd(20240331, -1, 1), 20240229},
        {"add-12 month into a 30-day month", DateAdd(20230531, 1, 1), 20230630},
        {"add-13 month into a common February", DateAdd(20230131, 1, 1), 20230228},
        {"add-14 four years keep a leap day", DateAdd(20200229, 4, 2), 20240229},
        {"add-15 months keep a day that exists", DateAdd(20240130, 2, 1), 20240330},
        {"add-10 unknown unit", DateAdd(20240229, 1, 9), 20240229},
        {"week-1 Monday", Weekday(20240101), 1},
        {"week-2 Sunday", Weekday(20240107), 0},
        {"week-3 Saturday", Weekday(20000101), 6},
        {"week-4 leap day", Weekday(20240229), 4},
        {"week-5 day past the month's end counts on", Weekday(20240132), Weekday(20240201)},
        {"week-6 before 1970", Weekday(19650704), 0},
        {"valid-1 leap day of 2000", IsValidDateText("20000229"), 1},
        {"valid-2 no leap day in 1900", IsValidDateText("19000229"), 0},
        {"valid-3 leap day of 2024", IsValidDateText("20240229"), 1},
        {"valid-4 no leap day in 2023", IsValidDateText("20230229"), 0},
        {"valid-5 30 February", IsValidDateText("20230230"), 0},
        {"valid-6 31 April", IsValidDateText("20230431"), 0},
        {"valid-7 31 December", IsValidDateText("20231231"), 1},
        {"valid-8 month 13", IsValidDateText("20231301"), 0},
        {"valid-9 month 0", IsValidDateText("20230001"), 0},
        {"valid-10 day 0", IsValidDateText("20230100"), 0},
        {"valid-11 too short", IsValidDateText("2023010"), 0},
        {"valid-12 longer text, first eight count", IsValidDateText("20230101 12:00"), 1},
        {"valid-13 letters", IsValidDateText("2023O101"), 0},
        {"valid-14 punctuation that would read as a digit value", IsValidDateText("202:0101"), 0},
        {"valid-15 empty", IsValidDateText(""), 0},
        {"valid-16 null", IsValidDateText(nullptr), 0},
    };
    // The calls already ran while the table was built; this loop only compares the results and
    // names the failing row.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.id;
}

TEST(Dates, TodayAndNow)
{
    // Room for the eight digits of a date and the six of a time, each with its terminator.
    char today[9], now[7];
    TodayText(today);
    NowText(now);
    EXPECT_EQ(std::strlen(today), 8u);
    EXPECT_EQ(IsValidDateText(today), 1);
    ASSERT_EQ(std::strlen(now), 6u);
    EXPECT_TRUE(std::all_of(now, now + 6, [](char c) { return c >= '0' && c <= '9'; }));
    // The time reads as the number hhmmss, so the largest value is 235959.
    EXPECT_LT(std::atoi(now), 240000);
    char tiny[4];
    // Only the array is passed, so the limit has to come from its type; a plain pointer would lose
    // the size. Four bytes leave room for three digits.
    TodayText(tiny);
    EXPECT_EQ(std::strlen(tiny), 3u) << "bounded by the buffer";
}

TEST(Ticks, CountMilliseconds)
{
    int32_t before = TickCount();
    SleepMs(120);
    int32_t elapsed = TickCount() - before;
    // The wide limits allow for coarse clocks and busy machines but still tell the unit: 120 ms
    // would count as 0 in seconds and as 120000 in microseconds.
    EXPECT_GE(elapsed, 100);
    EXPECT_LT(elapsed, 10000);
    SleepMs(-5);  // nothing happens
}

// ---- host files ----

TEST(HostFiles, ModesAndPositions)
{
    TestContext ctx = CreateTestContext(16, 16);
    std::string dir = MakeScratchDir("host_files_modes");
    std::string path = dir + "/f.txt";
    WriteHost(path, "hello");
    // Mode 3 starts at the beginning and mode 4 at the end, which is 5 for "hello". The other
    // modes here are refused, and the position is then -1 because there is no open handle. Mode 2
    // empties the file and is tried further down.
    struct Case {
        const char* id;
        int mode;
        bool opens;
        int32_t position;  // after opening
    } cases[] = {
        {"open-1 read", 3, true, 0},
        {"open-2 update at the end", 4, true, 5},
        {"open-3 mode 0", 0, false, -1},
        {"open-4 mode 1", 1, false, -1},
        {"open-5 mode 5", 5, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        int h = OpenHostFile(ctx.get(), path.c_str(), c.mode);
        EXPECT_EQ(h > 0, c.opens);
        EXPECT_EQ(TellHostFile(ctx.get(), h), c.position);
        CloseHostFile(ctx.get(), h);
    }
    // Mode 3 does not create a missing file, unlike mode 4.
    EXPECT_EQ(OpenHostFile(ctx.get(), (dir + "/missing").c_str(), 3), -1);

    // Mode 4 creates a missing file; reads and writes may alternate.
    std::string created = dir + "/new.txt";
    int h = OpenHostFile(ctx.get(), created.c_str(), 4);
    ASSERT_GT(h, 0);
    EXPECT_EQ(WriteHostFile(ctx.get(), h, "abcdef", 6), 6);
    EXPECT_EQ(SeekHostFile(ctx.get(), h, 1, 0), 1);
    char buf[8] = {};
    EXPECT_EQ(ReadHostFile(ctx.get(), h, buf, 2), 2);
    EXPECT_STREQ(buf, "bc");
    // The read ended at position 3, so X replaces the d. C streams need a seek between a read and
    // a following write; the caller makes none here, so the write has to cope by itself.
    EXPECT_EQ(WriteHostFile(ctx.get(), h, "X", 1), 1);  // right after a read
    EXPECT_EQ(HostFileSize(ctx.get(), h), 6);
    // Position 4 is the seek to 1, two bytes read and one written.
    EXPECT_EQ(TellHostFile(ctx.get(), h), 4) << "the size query keeps the position";
    // Origin 2 counts from the end, so the position becomes 5 and only the f is left to read. The
    // 1 returned means success, not the new position.
    EXPECT_EQ(SeekHostFile(ctx.get(), h, -1, 2), 1);
    EXPECT_EQ(ReadHostFile(ctx.get(), h, buf, 8), 1);
    EXPECT_EQ(buf[0], 'f');
    CloseHostFile(ctx.get(), h);
    EXPECT_EQ(ReadHost(created), "abcXef");

    // Mode 2 truncates.
    h = OpenHostFile(ctx.get(), created.c_str(), 2);
    EXPECT_EQ(WriteHostFile(ctx.get(), h, "z", 1), 1);
    CloseHostFile(ctx.get(), h);
    EXPECT_EQ(ReadHost(created), "z");
    EXPECT_EQ(DeleteHostFile(ctx.get(), created.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(created));
    EXPECT_EQ(DeleteHostFile(ctx.get(), created.c_str()), 1) << "the removal's own result is ignored";

    // Handles that are not open.
    for (int bad : {-1, 0, 3, 65, 1000}) {
        // Each of these must be turned down without touching memory outside the table; 3 may be a
        // usable number but is not open at this point.
        SCOPED_TRACE(bad);
        EXPECT_EQ(TellHostFile(ctx.get(), bad), -1);
        EXPECT_EQ(ReadHostFile(ctx.get(), bad, buf, 1), 0);
        EXPECT_EQ(WriteHostFile(ctx.get(), bad, "x", 1), 0);
        // Closing succeeds even for a handle that is not open, so the mode loop above can close
        // the result of a refused open.
        EXPECT_EQ(CloseHostFile(ctx.get(), bad), 1);
    }
}

TEST(HostFiles, TableFullGivesNoHandle)
{
    TestContext ctx = CreateTestContext(16, 16);
    std::string dir = MakeScratchDir("host_files_full");
    std::string path = dir + "/f.txt";
    WriteHost(path, "x");
    std::vector<int> handles;
    // The context is new, so all slots are free, and one file may be open in many of them at once.
    for (int i = 0; i < kHostFileSlots; i++) handles.push_back(OpenHostFile(ctx.get(), path.c_str(), 3));
    EXPECT_TRUE(std::all_of(handles.begin(), handles.end(), [](int h) { return h > 0; }));
    EXPECT_EQ(OpenHostFile(ctx.get(), path.c_str(), 3), -1);
    CloseHostFile(ctx.get(), handles[10]);
    // The slot just closed is the only free one, so the same handle must come back.
    EXPECT_EQ(OpenHostFile(ctx.get(), path.c_str(), 3), handles[10]);
    CloseAllHostFiles(ctx.get());
    EXPECT_EQ(TellHostFile(ctx.get(), handles[0]), -1);
}

// Collects every match of a pattern. The running listing is kept in ctx between the two calls, so
// a context can have one listing at a time.
std::vector<std::string> ListHost(AppContext* ctx, const std::string& pattern, int withAttributes)
{
    std::vector<std::string> names;
    char name[300];
    for (int ok = FindFirstHostFile(ctx, pattern.c_str(), name, sizeof name, withAttributes); ok;
         ok = FindNextHostFile(ctx, name, sizeof name, withAttributes))
        names.push_back(name);
    // A directory returns its names in no fixed order. Sorting by byte value puts upper case
    // before lower case, which the expected lists rely on.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HostFiles, DirectoryListing)
{
    std::string dir = MakeScratchDir("host_listing");
    WriteHost(dir + "/a.txt", "1");
    WriteHost(dir + "/B.TXT", "2");
    WriteHost(dir + "/c.dat", "3");
    std::filesystem::create_directory(dir + "/sub");
    // Makes c.dat read-only for its owner, which find-6 sees as "rN-" beside the "rwN-" of the
    // other files.
    chmod((dir + "/c.dat").c_str(), 0400);
    using V = std::vector<std::string>;
    // With attributes on, each name gets a prefix of access letters and then N for a file or D for
    // a directory. The pattern *.* needs a real dot, so find-6 leaves out sub. In find-5 the last
    // slash of the folder's path is turned into a backslash too, so both kinds must work as
    // separators.
    struct Case {
        const char* id;
        std::string pattern;
        int attributes;
        V expected;
    } cases[] = {
        {"find-1 trailing slash lists everything", dir + "/", 0, V{".", "..", "B.TXT", "a.txt", "c.dat", "sub"}},
        {"find-2 star", dir + "/*", 0, V{".", "..", "B.TXT", "a.txt", "c.dat", "sub"}},
        {"find-3 suffix without case", dir + "/*.txt", 0, V{"B.TXT", "a.txt"}},
        {"find-4 question mark", dir + "/?.dat", 0, V{"c.dat"}},
        {"find-5 backslashes", std::string(dir).replace(dir.rfind('/'), 1, "\\") + "\\*.dat", 0, V{"c.dat"}},
        {"find-6 attributes; \".\" and \"..\" take part", dir + "/*.*", 1, V{"rN-c.dat", "rwN-B.TXT", "rwN-a.txt", "rwxD-.", "rwxD-.."}},
        {"find-7 directory attributes", dir + "/s*", 1, V{"rwxD-sub"}},
        {"find-8 no match", dir + "/*.zip", 0, V{}},
        {"find-9 no slash", "*.txt", 0, V{}},
    };
    AppContext ctx;
    for (const auto& c : cases) EXPECT_EQ(ListHost(&ctx, c.pattern, c.attributes), c.expected) << c.id;

    // The capture has to start before the call, since the message about the unreadable folder goes
    // to standard output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ListHost(&ctx, dir + "/nothere/*", 0), V{});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ff: opendir(" + dir + "/nothere/) failed\n");

    char small[4];
    // The full result would be "rwN-a.txt"; four bytes hold three characters and the terminator.
    ASSERT_EQ(FindFirstHostFile(&ctx, (dir + "/a.txt").c_str(), small, sizeof small, 1), 1);
    EXPECT_STREQ(small, "rwN") << "cut to the buffer";
    // Each context keeps its own listing: another one neither sees nor disturbs it.
    AppContext other;
    EXPECT_EQ(FindNextHostFile(&other, small, sizeof small, 1), 0);
    // The pattern named a single file, so this listing is already used up.
    EXPECT_EQ(FindNextHostFile(&ctx, small, sizeof small, 1), 0);
    // Releasing the host files ends a listing still running.
    ASSERT_EQ(FindFirstHostFile(&ctx, (dir + "/").c_str(), small, sizeof small, 0), 1);
    CloseAllHostFiles(&ctx);
    EXPECT_EQ(FindNextHostFile(&ctx, small, sizeof small, 0), 0);
}

// ---- platform services ----

TEST(Platform, OsVariables)
{
    setenv("LUMO_TEST_VAR", "some value", 1);
    unsetenv("LUMO_TEST_UNSET");
    // The length is the limit passed to the call, while the real buffer is 64 bytes in every row.
    // It applies to the value and not to the name: os-2 passes 5 with a longer name and gets four
    // characters.
    struct Case {
        const char* id;
        const char* name;
        int length;
        const char* expected;
    } cases[] = {
        {"os-1 environment variable", "LUMO_TEST_VAR", 64, "some value"},
        {"os-2 cut to the buffer", "LUMO_TEST_VAR", 5, "some"},
        {"os-3 unset variable", "LUMO_TEST_UNSET", 64, ""},
        {"os-4 no value here", "*HWID", 64, "*HWID"},
        {"os-5 no value, other case", "*curdir", 64, "*curdir"},
        {"os-6 no value: device info", "*DEVINFO", 64, "*DEVINFO"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        // The buffer carries the name in and the value out, so it must be filled again for each
        // row. A name starting with a star comes back unchanged, and an unset variable becomes
        // empty; the call returns 1 in both cases.
        std::strcpy(buffer, c.name);
        EXPECT_EQ(OsVariable(buffer, c.length), 1);
        EXPECT_STREQ(buffer, c.expected) << c.id;
    }
}

TEST(Platform, RunCommand)
{
    std::string dir = MakeScratchDir("run_command");
    std::string waited = dir + "/waited.txt", detached = dir + "/detached.txt";
    // With -1 the call waits for the command to end, so the file can be read at once.
    EXPECT_EQ(RunCommand(("echo waited > '" + waited + "'").c_str(), -1), 1);
    EXPECT_EQ(ReadHost(waited), "waited\n");
    // With 0 the call does not wait. The text is written under another name and then renamed, so
    // the polling below cannot find a half-written file.
    EXPECT_EQ(RunCommand(("sleep 0.1; echo detached > '" + detached + ".part' && mv '" + detached + ".part' '" +
                          detached + "'").c_str(), 0), 1);
    // Waits at most about 5 seconds, 200 rounds of 25 ms.
    for (int i = 0; i < 200 && !std::filesystem::exists(detached); i++) SleepMs(25);
    EXPECT_EQ(ReadHost(detached), "detached\n");
}

TEST(Platform, FixedHooks)
{
    uint16_t* pixels = nullptr;
    int w = 0, h = 0;
    char buffer[8] = "x";
    // These hooks do no work on this platform and report 0, except the keyboard query, which
    // reports 1.
    struct Case {
        const char* id;
        int actual, expected;
    } cases[] = {
        {"hook-1 keyboard layout query", KeyboardLayoutCapability(0), 1},
        {"hook-2 sound", PlatformPlaySound("a.wav"), 0},
        {"hook-3 timer", PlatformStartTimer(100), 0},
        {"hook-4 message listener", PlatformMessageListener("app"), 0},
        {"hook-5 send message", PlatformSendMessage("app", "hi"), 0},
        {"hook-6 image decoder", PlatformDecodeImage("a.jpg", &pixels, &w, &h), 0},
        {"hook-7 image encoder", PlatformEncodeImage("a.jpg", nullptr, 1, 1), 0},
        {"hook-8 set OS variable", PlatformSetOsVariable("A", "B"), 0},
        {"hook-9 file attributes", PlatformFileAttributes("a", buffer, 8), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.id;
    // A decoder that reports failure must leave the caller's pointer alone.
    EXPECT_EQ(pixels, nullptr);
}

TEST(Platform, RandomNumbersFollowTheSeed)
{
    std::srand(7);
    // The two calls run from left to right, so a is the first number after seeding and b the
    // second.
    int a = RandomNumber(), b = RandomNumber();
    std::srand(7);
    EXPECT_EQ(RandomNumber(), a);
    EXPECT_EQ(RandomNumber(), b);
    SeedRandom();
    // After seeding without a chosen value the number cannot be predicted, so only its sign is
    // checked.
    EXPECT_GE(RandomNumber(), 0);
}

}  // namespace
