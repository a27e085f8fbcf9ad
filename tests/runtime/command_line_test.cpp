// Command-line options and the screen size they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/command_line.h"

namespace {

struct SizeCase {
    const char* id;
    std::vector<const char*> args;  // after the program name
    int width, height;
    const char* bundle;
};

TEST(CommandLine, ScreenSizeAndBundleName)
{
    const SizeCase cases[] = {
        {"cl-1", {"shop"}, 640, 480, "shop"},
        {"cl-2", {"shop", "-mode", "4"}, 800, 600, "shop"},
        {"cl-3", {"shop", "-mode", "5"}, 1000, 700, "shop"},
        {"cl-4", {"shop", "-mode", "3"}, 640, 480, "shop"},
        {"cl-5", {"-mode", "4", "-x", "300"}, 800, 600, "zad"},  // the mode replaces -x
        {"cl-6", {"-w", "300", "-mode", "4"}, 300, 600, "zad"},  // -w wins over -mode
        {"cl-7", {"shop", "-x", "320", "-y", "240"}, 320, 240, "shop"},
        {"cl-8", {"one", "two"}, 640, 480, "two"},  // the last bundle name wins
        {"cl-9", {"-X", "330", "-Y", "250", "b"}, 330, 250, "b"},  // option names ignore case
        {"cl-10", {"b", "-h", "333"}, 640, 333, "b"},
        {"cl-11", {"b", "-x", "12abc"}, 12, 480, "b"},  // leading digits only
        {"cl-12", {"b", "-x"}, 640, 480, "b"},          // value option standing last is ignored
        {"cl-13", {"b", "-unknown", "c"}, 640, 480, "c"},  // unknown options take no value
        {"cl-14", {"b", "-x", "0", "-y", "-5"}, 640, 480, "b"},  // sizes of zero or less are kept out
        {"cl-15", {"-debug", "trace", "b"}, 640, 480, "b"},
    };
    for (const SizeCase& c : cases) {
        std::vector<const char*> argv = {"prog"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandLine cl;
        ParseCommandLine((int)argv.size(), argv.data(), &cl);
        int w = 640, h = 480;
        ApplyScreenSize(cl, &w, &h);
        EXPECT_EQ(w, c.width) << c.id;
        EXPECT_EQ(h, c.height) << c.id;
        EXPECT_STREQ(cl.bundleName, std::string(c.bundle) == "zad" ? "prog" : c.bundle) << c.id;
    }
}

TEST(CommandLine, VerbosityAndDebugName)
{
    const char* argv[] = {"prog", "-v", "b", "-V", "-debug", "a-very-long-debug-name-here"};
    CommandLine cl;
    ParseCommandLine(6, argv, &cl);
    EXPECT_EQ(cl.verbosity, 2);
    EXPECT_STREQ(cl.debugName, "a-very-long-debug-n");  // at most 19 characters kept
}

}  // namespace
