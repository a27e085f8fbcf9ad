// Whole host files for tests: read into a string, write from one (replacing the file).
#pragma once
#include <string>

// The file's bytes; "" when it cannot be read.
std::string ReadHost(const std::string& path);
// Replaces the file with the bytes.
void WriteHost(const std::string& path, const std::string& bytes);
