// Headless test contexts and image helpers shared by every test suite.
#include "support/test_context.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "graphics/png_writer.h"
#include "runtime/runtime_init.h"

// Builds headless contexts with a framebuffer, and turns framebuffer contents into PNG files or
// comparison messages. The smart pointer from CreateTestContext owns the context and releases it
// through this deleter. CompareWithReference reads or rewrites references in the source tree but
// puts actual images in the build tree. FatalMessageOf runs code in a child process inside a fresh
// scratch folder and reads back the err.txt left there.
void ContextDeleter::operator()(AppContext* ctx) const { ReleaseContext(ctx); }

TestContext CreateTestContext(int width, int height)
{
    AppContext* ctx = CreateAppContext();
    // CreateFramebuffer is handed only the context, so the size has to be stored there first.
    ctx->runtime.screenWidth = width;
    ctx->runtime.screenHeight = height;
    CreateFramebuffer(ctx);
    RegisterBuiltinFamilies(ctx);
    return TestContext(ctx);
}

bool WriteScreenshot(AppContext* ctx, const std::string& path)
{
    const GraphicsBlock& g = ctx->graphics;
    return WritePng565(path.c_str(), g.framebuffer, g.framebufferWidth, g.framebufferHeight, g.framebufferWidth) == 1;
}

std::string SourcePath(const std::string& relative) { return std::string(LUMO_SOURCE_DIR) + "/" + relative; }
std::string BinaryPath(const std::string& relative) { return std::string(LUMO_BINARY_DIR) + "/" + relative; }

std::string MakeScratchDir(const std::string& name)
{
    std::filesystem::path dir = std::filesystem::path(LUMO_BINARY_DIR) / "scratch" / name;
    std::error_code ec;
    // Leftovers of an earlier run are deleted first. Errors go into ec and do not throw, so the
    // path is returned in either case.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

std::string CompareWithReference(AppContext* ctx, const std::string& refPath, int x, int y, int w, int h)
{
    const GraphicsBlock& g = ctx->graphics;
    // Start of the area: on a 640 pixel wide buffer, x = 10 and y = 2 give offset 1290. The caller
    // must keep the area inside the buffer, as no bounds are checked.
    const uint16_t* area = g.framebuffer + (size_t)y * g.framebufferWidth + x;
    std::string reference = SourcePath("tests/" + refPath);
    const char* update = std::getenv("LUMO_UPDATE_REFERENCES");
    if (update && update[0] == '1') {
        std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
        WritePng565(reference.c_str(), area, w, h, g.framebufferWidth);
        return "";
    }
    // Only the file stem is kept, so references of the same name in different folders share one
    // actual image.
    std::string actual = BinaryPath(std::filesystem::path(refPath).stem().string() + "_actual.png");
    uint16_t* expected = nullptr;
    int ew = 0, eh = 0;
    if (!ReadPng565(reference.c_str(), &expected, &ew, &eh)) {
        WritePng565(actual.c_str(), area, w, h, g.framebufferWidth);
        return "missing reference " + reference + "; actual image written to " + actual;
    }
    std::string message;
    if (ew != w || eh != h) {
        message = "reference size " + std::to_string(ew) + "x" + std::to_string(eh) + " differs from " +
                  std::to_string(w) + "x" + std::to_string(h);
    } else {
        // The break below leaves only the inner loop; the test on message ends the outer one.
        for (int row = 0; row < h && message.empty(); row++)
            for (int col = 0; col < w; col++) {
                // The two images have different row lengths: the framebuffer steps by its full
                // width, the reference by w, which equals its own width here.
                uint16_t a = area[(size_t)row * g.framebufferWidth + col], e = expected[(size_t)row * w + col];
                if (a == e) continue;
                char text[160];
                std::snprintf(text, sizeof text, "first differing pixel at (%d, %d): expected 0x%04X, got 0x%04X",
                              col, row, e, a);
                message = text;
                break;
            }
    }
    std::free(expected);
    if (!message.empty()) {
        WritePng565(actual.c_str(), area, w, h, g.framebufferWidth);
        message += "; actual image written to " + actual;
    }
    return message;
}

std::string FatalMessageOf(const std::string& scratchName, void (*body)(void* data), void* data)
{
    std::string dir = MakeScratchDir(scratchName);
    // The body runs in a child process, so the chdir does not move the test program itself. Exit
    // status 3, or a body that returns, fails the expectation.
    EXPECT_EXIT(
        {
            if (chdir(dir.c_str()) != 0) std::_Exit(3);
            body(data);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(dir + "/err.txt");
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}
