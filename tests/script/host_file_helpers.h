// Whole host files for the file-builtin tests: read one into a string, write one from a string.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void WriteHost(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
