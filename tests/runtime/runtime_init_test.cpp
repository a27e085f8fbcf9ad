// The initialisation sequence without a display: bundle results, the database beside the bundle,
// fonts from the bundle and the built-in fallbacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "graphics/font.h"
#include "runtime/runtime_init.h"
#include "support/bundle_fixture.h"
#include "support/test_context.h"

namespace {

struct InitCase {
    const char* id;
    const char* file;     // bundle name given to InitRuntime, inside the scratch folder
    const char* content;  // "bundle" builds a real bundle; otherwise plain bytes; null: no file
    int expected;
};

TEST(InitRuntime, BundleResults)
{
    const InitCase cases[] = {
        {"init-1", "app.zad", "bundle", 1},
        {"init-2", "missing.zad", nullptr, 0},
        {"init-3", "plain.zad", "just some text that is not a bundle at all, long enough for a header", -1},
        {"init-4", "empty.zad", "", -1},
    };
    for (const InitCase& c : cases) {
        std::string dir = MakeScratchDir(std::string("init_") + c.id);
        std::string path = dir + "/" + c.file;
        if (c.content && std::string(c.content) == "bundle")
            ASSERT_TRUE(MakeFixtureBundle({{"start.htm", "hello"}}, path));
        else if (c.content)
            std::ofstream(path) << c.content;
        pid_t child = fork();  // each run in its own process: the runtime's host state is process-wide
        if (child == 0) {
            if (chdir(dir.c_str()) != 0) _exit(100);
            AppContext* ctx = CreateAppContext();
            int result = InitRuntime(ctx, c.file);
            _exit(result + 10);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << c.id;
        EXPECT_EQ(WEXITSTATUS(status) - 10, c.expected) << c.id;
        if (c.expected == 1) {
            EXPECT_TRUE(std::filesystem::exists(path + ".db")) << c.id;
        }
    }
}

TEST(InitRuntime, TrailingBlanksAreTrimmedForTheDatabaseName)
{
    std::string dir = MakeScratchDir("init_blanks");
    ASSERT_TRUE(MakeFixtureBundle({{"start.htm", "hello"}}, dir + "/shop"));
    std::string err = FatalMessageOf("init_blanks_run", [&] {
        if (chdir(dir.c_str()) != 0) std::_Exit(3);
        AppContext* ctx = CreateAppContext();
        // The bundle itself is opened by its exact name; only the database name is trimmed.
        std::filesystem::copy_file("shop", "shop  ");
        int result = InitRuntime(ctx, "shop  ");
        std::_Exit(result == 1 && std::filesystem::exists("shop.db") ? 0 : 1);
    });
    EXPECT_TRUE(std::filesystem::exists(dir + "/shop.db"));
}

TEST(InitRuntime, FontsComeFromTheBundleOrStayBuiltIn)
{
    std::string dir = MakeScratchDir("init_fonts");
    std::string path = dir + "/app.zad";
    ASSERT_TRUE(MakeFixtureBundle({{"start.htm", "hello"}}, path));
    TestContext ctx = CreateTestContext(64, 64);
    std::string cwd = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(InitRuntime(ctx.get(), "app.zad"), 1);
    EXPECT_EQ(FontHeightOf(ctx.get(), 3), 14);  // no "f3.fnt": the built-in 14-pixel font stays
    ShowStartPage(ctx.get());
    EXPECT_EQ(ctx->graphics.currentFont, 3);
    EXPECT_EQ(ctx->graphics.fontHeight, 14);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

}  // namespace
