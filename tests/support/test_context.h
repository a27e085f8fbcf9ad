// Test helpers: a headless context with its pixel buffer, PNG screenshots, reference images,
// scratch folders and fixture bundles.
#pragma once
#include <memory>
#include <string>

#include "base/app_context.h"

struct ContextDeleter {
    void operator()(AppContext* ctx) const;
};
using TestContext = std::unique_ptr<AppContext, ContextDeleter>;

// A context of the given screen size with a cleared pixel buffer.
TestContext CreateTestContext(int width = 640, int height = 480);

// Writes the whole pixel buffer to a PNG file.
bool WriteScreenshot(AppContext* ctx, const std::string& path);

// Compares the area (x, y, w, h) of the pixel buffer with tests/<refPath> exactly. On mismatch (or
// a missing reference) writes the actual image next to the test binary as <name>_actual.png and
// returns a message naming the first differing pixel; returns "" when equal.
// With LUMO_UPDATE_REFERENCES=1 in the environment the reference is (re)written instead.
std::string CompareWithReference(AppContext* ctx, const std::string& refPath, int x, int y, int w, int h);

// A fresh empty folder under the build tree for one test; returns its path.
std::string MakeScratchDir(const std::string& name);

// Paths of the source and build trees.
std::string SourcePath(const std::string& relative);
std::string BinaryPath(const std::string& relative);

// Runs body in a child process whose working folder is a fresh scratch folder of its own (so tests
// running side by side never share an "err.txt"), expects it to end with status 0 through the
// fatal-error path, and returns what it wrote to "err.txt" ("" when nothing was written).
std::string FatalMessageOf(const std::string& scratchName, void (*body)(void* data), void* data);

template <typename F>
std::string FatalMessageOf(const std::string& scratchName, F body)
{
    return FatalMessageOf(scratchName, [](void* data) { (*(F*)data)(); }, &body);
}
