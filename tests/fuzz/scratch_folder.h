// A scratch folder for fuzz targets whose inputs are scripts: scripts may create, write, copy,
// delete and list host files, so the target works in a fresh temporary folder of its own and keeps
// every host path inside it.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/app_context.h"

// 1 when the path stays inside the current folder: relative, and no part of it is "..". Both "/" and
// "\" separate parts (directory listings read "\" as "/").
inline int PathStaysInScratch(AppContext*, const char* path)
{
    if (!path || path[0] == '/' || path[0] == '\\') return 0;
    const char* part = path;
    for (const char* p = path;; p++) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return 0;
            if (*p == 0) return 1;
            part = p + 1;
        }
    }
}

// While it lives, the current folder is a temporary folder of the process, emptied for each input
// so that every input starts from the same empty folder; the folder it replaced comes back at the
// end (libFuzzer writes its corpus and crash files relative to it). The folder is removed at exit.
class ScratchFolderScope {
public:
    ScratchFolderScope()
    {
        static std::string folder;
        std::error_code ec;
        previous_ = std::filesystem::current_path(ec);
        if (folder.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path(ec) / "lumo_fuzz_XXXXXX").string();
            if (!mkdtemp(pattern.data())) return;
            folder = pattern;
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            });
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            std::filesystem::remove_all(entry.path(), ec);
        entered_ = !previous_.empty() && chdir(folder.c_str()) == 0;
    }
    ~ScratchFolderScope()
    {
        if (entered_ && chdir(previous_.c_str()) != 0) std::abort();
    }
    ScratchFolderScope(const ScratchFolderScope&) = delete;
    ScratchFolderScope& operator=(const ScratchFolderScope&) = delete;
    // 1 when the current folder is the scratch folder.
    int Entered() const { return entered_; }

private:
    std::filesystem::path previous_;
    bool entered_ = false;
};
