// The file, encoding and XML builtins as scripts see them: each row runs a script headless over a
// fixture bundle and a scratch folder ($DIR in the script) and compares what it printed and the
// error it stopped with.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/app_context.h"
#include "fuzz/scratch_folder.h"
#include "script/file_slots.h"
#include "script/interpreter.h"
#include "script/script_errors.h"
#include "script/script_hooks.h"
#include "storage/bundle_store.h"
#include "support/bundle_fixture.h"
#include "support/script_rows.h"
#include "support/test_context.h"
#include "host_file_helpers.h"

namespace {

// Each test gets its own folder, bundle and interpreter from SetUp, and its rows then go through
// Run one after another. What a row leaves in the bundle or on disk is still there for the next
// row, so the order of rows inside a table matters.
class FileBuiltins : public ::testing::Test {
protected:
    // Holds the bundle and the host files side by side; rows reach the host files through $DIR.
    std::string dir;
    TestContext ctx;

    void SetUp() override
    {
        dir = MakeScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ctx = CreateTestContext();
        // The item text is 1500 characters long so that row xml-3.1 can check that a long value
        // comes back from a bundle file whole.
        std::string order = "<order id=\"7\"><item>" + std::string(1500, 'v') + "</item></order>";
        ASSERT_TRUE(MakeFixtureBundle({{"data.txt", "0123456789"},
                                       {"lines.txt", "one\r\ntwo\r\n"},
                                       {"order.xml", order},
                                       {"note.txt", "n"}},
                                      dir + "/app.zad"));
        ASSERT_EQ(OpenBundle(ctx.get(), (dir + "/app.zad").c_str(), 200), 1);
        std::ofstream(dir + "/abc.txt", std::ios::binary) << "abc";
        // Binary mode keeps the CR LF pairs as written: 4 + 2 + 4 + 2 gives the 12 bytes that row
        // rw-1.3 expects in n.
        std::ofstream(dir + "/host.txt", std::ios::binary) << "host\r\nfile\r\n";
        InitScript(ctx.get());
        ctx->script.stepLimit = 1000000;
    }

    // Undoes SetUp in reverse: the script side is shut down while the bundle is still open.
    void TearDown() override
    {
        ShutdownScript(ctx.get());
        CloseBundle(ctx.get());
    }

    // Runs one row and then frees what it left open. Slot-1.1 ends with every slot taken, yet
    // slot-1.2 needs slot 3 free to print 3 before its second open fails with error 46.
    void Run(const ScriptRow& row)
    {
        RunScriptRow(ctx.get(), row, dir);
        ReleaseScriptFiles(ctx.get());
    }
};

TEST_F(FileBuiltins, SlotsAndTheirErrors)
{
    const ScriptRow rows[] = {
        {"slot-1.1", "for i = 1 to 10\n h = fopen(\"data.txt\", 0, 1)\nnext\nh = fopen(\"data.txt\", 0, 1)\n", "", 76, 4},
        {"slot-1.2", "h = fopen(\"$DIR/host.txt\", 1, 1, 3)\nprint h\nh = fopen(\"$DIR/abc.txt\", 1, 1, 3)\n", "3\n", 46, 3},
        {"slot-1.3", "x = fclose(10)\n", "", 80, 1},
        {"slot-1.4", "x = fseek(-1, 0)\n", "", 80, 1},
        {"slot-1.5", "a$ = fread$(2)\n", "", 52, 1},
        {"slot-1.6", "x = fclose(2)\nprint x; feof(2)\n", "0       1\n", 0, 0},
        {"slot-1.7", "fprint 3, \"x\"\n", "", 52, 1},
        {"slot-1.8", "h = fopen(\"$DIR/abc.txt\", 1, 1)\nfprint h, \"x\"\n", "", 32, 2},
        {"slot-1.9", "h = fopen(\"absent.txt\", 0, 1)\nprint h\n", "-1\n", 0, 0},
        // One writer per bundle file.
        {"slot-2.1", "a = fopen(\"data.txt\", 0, 2)\nb = fopen(\"data.txt\", 0, 1)\nprint a; b\n", "0       -1\n", 0, 0},
    };
    for (const ScriptRow& row : rows) Run(row);
    // The file already open in slot 3 stayed as it was.
    EXPECT_EQ(ReadHost(dir + "/abc.txt"), "abc");
}

TEST_F(FileBuiltins, ReadingAndWriting)
{
    // In rw-1.1 each line counts 4 characters because CR is dropped and LF kept; the third pass
    // prints an empty line because feof stays 0 until a read meets the end. In rw-1.2 a seek
    // without a third argument is relative, so 3 + 2 gives 5. In rw-2.2 the count makes fwritebin
    // write the raw characters "/2F"; decoded, the text would be only two bytes. Rw-5.1 expects
    // revision 0 first, so no earlier row here may open data.txt for writing.
    const ScriptRow rows[] = {
        {"rw-1.1",
         "h = fopen(\"lines.txt\", 0, 1)\nwhile feof(h) = 0\n a$ = freadln$(h, n)\n print n; \"[\" + a$ + \"]\"\nwend\n",
         "4       [one\n]\n4       [two\n]\n0       []\n", 0, 0},
        {"rw-1.2", "h = fopen(\"data.txt\", 0, 1)\nx = fseek(h, 3, 0)\nx = fseek(h, 2)\nprint ftell(h); fsize(h); fread$(h, n); n; feof(h)\n",
         "5       10      56789   5       1\n", 0, 0},
        {"rw-1.3", "h = fopen(\"$DIR/host.txt\", 1, 1)\nprint feof(h); freadbin$(h, n, 0) = \"host\"; n; feof(h)\n",
         "0       0       12      1\n", 0, 0},
        // fwritebin without a count decodes the escapes: A, slash, 0, 0, B is three bytes.
        {"rw-2.1",
         "h = fopen(\"bin.dat\", 0, 2)\nprint fwritebin(h, \"A/00B\"); fsize(h)\nx = fseek(h, 0, 0)\nprint freadbin$(h, n, 1); n\n",
         "3       3\nA/00B   3\n", 0, 0},
        {"rw-2.2", "h = fopen(\"bin.dat\", 0, 2)\nprint fwritebin(h, \"/2F/41\", 3); fsize(h)\n", "3       3\n", 0, 0},
        // fwrite with n: below 0 nothing, above the text's length only the text.
        {"rw-3.1",
         "h = fopen(\"w.txt\", 0, 2)\nprint fwrite(h, \"abc\", -1); fwrite(h, \"abc\", 10); fwrite(h, \"abc\", 2); fwrite(h, \"abc\"); fsize(h)\n",
         "0       3       2       3       8\n", 0, 0},
        {"rw-3.2", "h = fopen(\"$DIR/out.txt\", 1, 2)\nfprint h, \"a\"; \"b\"\nfprint h, \"c\"\nx = fclose(h)\n", "", 0, 0},
        // A seek past the end of a bundle file opened for reading stops at its size.
        {"rw-4.1", "h = fopen(\"data.txt\", 0, 1)\nprint fseek(h, 100, 0); ftell(h); fsize(h)\n", "1       10      10\n", 0, 0},
        {"rw-4.2", "h = fopen(\"note.txt\", 0, 3)\nprint fseek(h, 4, 0); ftell(h); fsize(h)\n", "1       4       4\n", 0, 0},
        // fattr$: the bundle revision (raised by every open for writing); nothing for host files.
        {"rw-5.1", "print fattr$(\"data.txt\", 0) + \"|\" + fattr$(\"$DIR/abc.txt\", 1) + \"|\"\nh = fopen(\"data.txt\", 0, 3)\nx = fclose(h)\nprint fattr$(\"data.txt\", 0)\n",
         "A-0||\nA-1\n", 0, 0},
    };
    for (const ScriptRow& row : rows) Run(row);
    // The semicolon in fprint pads "a" to column 8 before "b", and each fprint ends its line with
    // CR LF.
    EXPECT_EQ(ReadHost(dir + "/out.txt"), "a       b\r\nc\r\n");
}

TEST_F(FileBuiltins, WholeFiles)
{
    // The rows build on each other. Whole-1.1 writes abc.b64, which 1.2 decodes into abc.back, and
    // 3.1 deletes that twice: a host file already gone still gives 1, a missing bundle file 0.
    // Whole-2.1 creates copy.txt, 2.2 finds it open and gets -2, and 3.1 removes it. So 4.1 lists
    // three bundle files, and 4.2 finds abc.txt, abc.b64 and abc.qp.
    const ScriptRow rows[] = {
        {"whole-1.1", "print fcopy(\"$DIR/abc.txt\", 1, \"$DIR/abc.b64\", 1, \"Encode Base64\")\n", "1\n", 0, 0},
        {"whole-1.2", "print fcopy(\"$DIR/abc.b64\", 1, \"$DIR/abc.back\", 1, \"base64\"); fcopy(\"$DIR/abc.txt\", 0, \"x\", 1, \"qp\")\n",
         "1       0\n", 0, 0},
        {"whole-1.3", "print fcopy(\"$DIR/abc.txt\", 1, \"$DIR/abc.qp\", 1, \"ENCODE QP\"); fcopy(\"a\", 1, \"b\", 1, \"zip\")\n",
         "1       0\n", 0, 0},
        {"whole-2.1", "print fcopy(\"data.txt\", 0, \"copy.txt\", 0); fcopy(\"absent\", 0, \"c\", 0); fcopy(\"data.txt\", 0, \"DATA.TXT\", 0)\n",
         "10      -1      0\n", 0, 0},
        {"whole-2.2", "h = fopen(\"copy.txt\", 0, 1)\nprint fcopy(\"note.txt\", 0, \"copy.txt\", 0)\n", "-2\n", 0, 0},
        {"whole-3.1", "print fdelete(1, \"$DIR/abc.back\"); fdelete(1, \"$DIR/abc.back\"); fdelete(0, \"copy.txt\"); fdelete(0, \"copy.txt\")\n",
         "1       1       1       0\n", 0, 0},
        {"whole-4.1", "n = flist(f$, \"*.txt\", 0, 1)\nprint n; f$(0); f$(2)\n", "3       A-data.txt      A-note.txt\n", 0, 0},
        {"whole-4.2", "n = flist(f$, \"$DIR/abc.*\", 1)\nprint n\n", "3\n", 0, 0},
        {"whole-4.3", "n = flist(f$, \"*.none\", 0)\nprint n\n", "0\n", 0, 0},
    };
    for (const ScriptRow& row : rows) Run(row);
    EXPECT_EQ(ReadHost(dir + "/abc.b64"), "YWJj\r\n");
    // No character of "abc" needs an escape, so only the closing soft break, "=" CR LF, is added.
    EXPECT_EQ(ReadHost(dir + "/abc.qp"), "abc=\r\n");
}

// The fence the script fuzz target runs behind: with the path check installed, host files are
// opened, copied, deleted and listed only inside the current folder.
TEST(ScratchFolder, PathsStayInside)
{
    struct Case { const char* path; int inside; };
    // Only a whole ".." component is refused, so "..a" and "a/..b/c" pass. "a/.." is refused
    // although it leads back to the current folder, and a backslash separates components just as a
    // slash does.
    const Case cases[] = {
        {"a.txt", 1}, {"sub/a.txt", 1}, {"..a", 1}, {"a..", 1}, {"a/..b/c", 1}, {"./a", 1},
        {"/tmp/a", 0}, {"\\a", 0}, {"..", 0}, {"../a", 0}, {"a/..", 0}, {"a/../../b", 0}, {"a\\..\\b", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PathStaysInScratch(nullptr, c.path), c.inside) << c.path;
}

TEST_F(FileBuiltins, ScratchFenceKeepsHostFilesInside)
{
    // The fence is a subfolder, so the abc.txt that SetUp wrote in the parent is a real file
    // outside it for the rows to aim at.
    std::string inside = dir + "/in";
    ASSERT_EQ(mkdir(inside.c_str(), 0755), 0);
    std::ofstream(inside + "/abc.txt", std::ios::binary) << "abc";
    std::filesystem::path before = std::filesystem::current_path();
    ASSERT_EQ(chdir(inside.c_str()), 0);
    // Installed only now, after SetUp has opened the bundle by its full path.
    ctx->bundle.hostPathCheck = PathStaysInScratch;
    // Fdelete gives 1 for a host file that is merely missing, so the 0 in fence-4 means refused.
    // Fence-5 tries a target outside and then a source outside. Fence-6 counts abc.txt and the
    // made.txt that fence-1 created.
    const ScriptRow rows[] = {
        {"fence-1 inside", "h = fopen(\"made.txt\", 1, 2)\nfprint h, \"x\"\nprint fclose(h)\n", "1\n", 0, 0},
        {"fence-2 up", "print fopen(\"../up.txt\", 1, 2)\n", "-1\n", 0, 0},
        {"fence-3 absolute", "print fopen(\"$DIR/abs.txt\", 1, 2)\n", "-1\n", 0, 0},
        {"fence-4 delete", "print fdelete(1, \"$DIR/abc.txt\"); fdelete(1, \"../abc.txt\")\n", "0       0\n", 0, 0},
        {"fence-5 copy", "print fcopy(\"abc.txt\", 1, \"../copied.txt\", 1) < 0; fcopy(\"$DIR/abc.txt\", 1, \"c.txt\", 1) < 0\n",
         "1       1\n", 0, 0},
        {"fence-6 list", "print flist(f$, \"../*\", 1); flist(f$, \"./*.txt\", 1)\n", "0       2\n", 0, 0},
    };
    for (const ScriptRow& row : rows) Run(row);
    ctx->bundle.hostPathCheck = nullptr;
    // The current folder belongs to the whole process, so later tests in the same run would
    // otherwise start inside this one.
    ASSERT_EQ(chdir(before.c_str()), 0);
    EXPECT_EQ(ReadHost(inside + "/made.txt"), "x\r\n");
    EXPECT_EQ(ReadHost(dir + "/abc.txt"), "abc");
    // These are the targets that fence-2, fence-3 and fence-5 tried to create; a refused call must
    // not leave even an empty file.
    for (const char* name : {"/up.txt", "/abs.txt", "/copied.txt", "/in/c.txt"})
        EXPECT_FALSE(std::filesystem::exists(dir + name)) << name;
}

TEST_F(FileBuiltins, Encodings)
{
    // In enc-1.1 the key byte is 0xA5: "A" (0x41) becomes 0xE4 and LF (0x0A) becomes 0xAF, while
    // 0xA5 itself stays, since XOR would turn it into NUL. In enc-2.1 U+1F600 less 0x10000 is
    // 0xF600, which splits into 0xD83D (55357) and 0xDE00 (56832); with "a" and U+00E9 that makes
    // 4 units, and u(4) is the closing 0.
    const ScriptRow rows[] = {
        // encrypt$ keeps bytes equal to the key byte: CJK text holding it keeps its tail.
        {"enc-1.1",
         "a$ = \"\xE5\xA5\xA5\xE5\xA5\xBD tail\"\nb$ = encrypt$(a$)\nprint encrypt$(\"A\xA5\\n\"); decrypt$(b$)\n",
         "\xE4\xA5\xAF     \xE5\xA5\xA5\xE5\xA5\xBD tail\n", 0, 0},
        {"enc-1.2", "print setenckey(\"other\"); decrypt$(encrypt$(\"abc\"))\n", "0       abc\n", 0, 0},
        // Characters above U+FFFF travel as surrogate pairs.
        {"enc-2.1", "n = tounicode(u, \"a\xF0\x9F\x98\x80\xC3\xA9\")\nprint n; u(1); u(2); u(3); u(4); ubound(u)\nprint toutf8$(u)\n",
         "4       55357   56832   233     0       1033\na\xF0\x9F\x98\x80\xC3\xA9\n", 0, 0},
        // toutf8$ reads its array and leaves it as it was, even without a 0.
        {"enc-2.2", "dimi a(3)\na(0) = 72\na(1) = 105\na(2) = 33\nprint toutf8$(a); a(2)\n", "Hi!     33\n", 0, 0},
        {"enc-2.3", "b = 1\nx$ = toutf8$(b)\n", "", 59, 2},
    };
    for (const ScriptRow& row : rows) Run(row);
}

TEST_F(FileBuiltins, Xml)
{
    // In xml-1.1 the same fetch succeeds and then gives 0, because each fetch goes on from where
    // the last one stopped. Xml-1.2 shows the order of the walk: the element, whose path ends in a
    // backslash, then its attribute, then its text. Xml-2.2 takes parsers 0 to 4, so the sixth
    // parse raises 77. In xml-3.1 a missing file gives -1 and leaves the node that p stands on
    // unchanged.
    const ScriptRow rows[] = {
        {"xml-1.1",
         "p = xmlparse(\"<a><b x=\\\"1\\\">t</b></a>\")\nx = xmlgotofirst(p)\nprint xmlfetch(p, \"\\\\a\\\\b\"); xpath$(p)\n"
         "print xmlfetch(p, \"\\\\a\\\\b\", 1); xpath$(p); xvalue$(p)\nprint xmlfetch(p, \"\\\\a\\\\b\", 1); xmlclose(p); xmlclose(p)\n",
         "1       \\a\\b\\\n1       \\a\\b    t\n0       1       0\n", 0, 0},
        // An empty path walks the nodes one by one and ends.
        {"xml-1.2", "p = xmlparse(\"<r a=\\\"1\\\">v</r>\")\nwhile xmlfetch(p, \"\")\n print xpath$(p) + \"=\" + xvalue$(p)\nwend\n",
         "\\r\\=\n\\r\\a=1\n\\r=v\n", 0, 0},
        // A parser stays taken until xmlclose, even without nodes.
        {"xml-2.1", "a = xmlparse(\"<r/>\")\nb = xmlparse(\"no nodes\")\nprint a; b; xmlclose(a); xmlparse(\"\")\n", "0       1       0       0\n", 0, 0},
        {"xml-2.2", "for i = 0 to 4\n p = xmlparse(\"<r/>\")\nnext\np = xmlparse(\"<r/>\")\n", "", 77, 4},
        {"xml-2.3", "x = xmlgotofirst(5)\n", "", 80, 1},
        {"xml-2.4", "x = xmlfetch(-1, \"\")\n", "", 80, 1},
        {"xml-2.5", "a$ = xvalue$(7)\n", "", 80, 1},
        {"xml-3.1", "p = xmlparsefile(\"order.xml\", 0)\nx = xmlfetch(p, \"\\\\order\\\\item\", 1)\nprint xmlparsefile(\"none.xml\", 0); xvalue$(p)\n",
         "-1      " + std::string(1500, 'v') + "\n", 0, 0},
        {"xml-3.2", "p = xmlparsefile(\"$DIR/abc.txt\", 1)\nprint p; xmlgotofirst(p)\n", "0       0\n", 0, 0},
    };
    for (const ScriptRow& row : rows) Run(row);
}

}  // namespace
