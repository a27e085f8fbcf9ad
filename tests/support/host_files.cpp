// Whole host files for tests.
#include "support/host_files.h"

#include <fstream>
#include <iterator>

std::string ReadHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take every byte as it is, while formatted reading would skip white
    // space.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteHost(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps line ends unchanged.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}
