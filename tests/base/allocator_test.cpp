// The tracked allocator and the fatal-error file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

#include "base/allocator.h"
#include "base/fatal_error.h"
#include "support/test_context.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Follows the next links from the head only, so a wrong allocListTail goes unnoticed here; the
// tests compare the tail on its own.
int ListLength(AppContext* ctx)
{
    int n = 0;
    for (AllocNode* node = ctx->runtime.allocListHead; node; node = node->next) n++;
    return n;
}

TEST(Allocator, BlocksAreZeroedWithRoomForATerminator)
{
    TestContext ctx = CreateTestContext(16, 16);
    char* text = (char*)lMalloc(ctx.get(), 5);
    for (int k = 0; k < 5; k++) EXPECT_EQ(text[k], 0);
    std::memcpy(text, "abcde", 6);  // size + 1 bytes are usable
    // Growing must keep the text and leave a zero at index 5, which the string comparison relies
    // on. The list length of 1 shows that the resized block took the old one's place instead of
    // joining it.
    text = (char*)lRealloc(ctx.get(), text, 9);
    EXPECT_STREQ(text, "abcde");
    EXPECT_EQ(ListLength(ctx.get()), 1);
    EXPECT_EQ(lFreeAll(ctx.get()), 1);
    EXPECT_EQ(ctx->runtime.allocListHead, nullptr);
    EXPECT_EQ(ctx->runtime.allocListTail, nullptr);
}

TEST(Allocator, FreeingTheTailMakesThePreviousNodeTheTail)
{
    TestContext ctx = CreateTestContext(16, 16);
    void* a = lMalloc(ctx.get(), 1);
    void* b = lMalloc(ctx.get(), 2);
    void* c = lMalloc(ctx.get(), 3);
    lFree(ctx.get(), c);
    // New blocks go behind the tail. With a stale tail, d would hang on the freed node of c and
    // the walk from the head (a, b, d) would not reach it.
    EXPECT_EQ(ctx->runtime.allocListTail->block, b);
    void* d = lMalloc(ctx.get(), 4);
    EXPECT_EQ(ctx->runtime.allocListTail->block, d);
    EXPECT_EQ(ctx->runtime.allocListHead->next->next->block, d);
    lFree(ctx.get(), a);  // freeing the head makes the next node the head
    EXPECT_EQ(ctx->runtime.allocListHead->block, b);
    EXPECT_EQ(ListLength(ctx.get()), 2);
    lFreeAll(ctx.get());
}

TEST(Allocator, NullReallocAllocates)
{
    TestContext ctx = CreateTestContext(16, 16);
    void* p = lRealloc(ctx.get(), nullptr, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ListLength(ctx.get()), 1);
    lFreeAll(ctx.get());
}

using AllocatorDeathTest = ::testing::Test;

// Each fatal case runs in a child process: the message must reach err.txt with the date prefix.
struct FatalCase {
    const char* id;
    void (*run)(AppContext* ctx);
    const char* message;
};

TEST(AllocatorDeathTest, FatalErrorsWriteErrTxt)
{
    const FatalCase cases[] = {
        {"fatal-1", [](AppContext* ctx) {
             void* p = lMalloc(ctx, 0);
             lFree(ctx, p);
             // p left the list with the first lFree, so this one finds no node for it and must end
             // the process.
             lFree(ctx, p);
         }, "lFree:Missig lMalloc"},
        {"fatal-2", [](AppContext* ctx) {
             static char notTracked[4];
             lRealloc(ctx, notTracked, 8);
         }, "lRealloc Failed."},
        {"fatal-3", [](AppContext*) { FatalError("value %d stays"); }, "value %d stays"},
    };
    std::string dir = MakeScratchDir("fatal");
    for (const FatalCase& c : cases) {
        std::string errFile = dir + "/err.txt";
        std::remove(errFile.c_str());
        // The folder change happens in the child, so the test process stays where it is. A failed
        // chdir exits with 3, which the expected code 0 tells apart.
        EXPECT_EXIT(
            {
                if (chdir(dir.c_str()) != 0) std::_Exit(3);
                TestContext ctx = CreateTestContext(8, 8);
                c.run(ctx.get());
            },
            ::testing::ExitedWithCode(0), "")
            << c.id;
        std::string content = ReadFile(errFile);
        // The dot matches no line break, so this also demands a single line without a newline at
        // its end.
        EXPECT_TRUE(std::regex_match(content, std::regex("[0-9]{8} : [0-9]{6} : (.*)")) ) << c.id << ": " << content;
        EXPECT_EQ(content.substr(content.size() - std::strlen(c.message)), c.message) << c.id;
    }
}

}  // namespace
