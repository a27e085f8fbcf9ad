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

// Makes a temporary folder the current folder on the first call and empties it on every later
// call, so each input starts from the same empty folder; the folder is removed at exit. Returns 1
// when the process works in it.
inline int EnterFreshScratchFolder()
{
    static std::string folder;
    std::error_code ec;
    if (folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "lumo_fuzz_XXXXXX").string();
        if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) return 0;
        folder = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return 1;
    }
    if (std::filesystem::current_path(ec) != folder && chdir(folder.c_str()) != 0) return 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        std::filesystem::remove_all(entry.path(), ec);
    return 1;
}
