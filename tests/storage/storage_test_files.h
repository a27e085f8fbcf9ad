// Byte-level helpers for the storage tests: whole host files read and written, bytes poked into a
// bundle, little-endian fields and reproducible random contents.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

inline std::string ReadHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteHost(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

// Overwrites bytes at an offset of an existing file.
inline void Poke(const std::string& path, long offset, const std::string& bytes)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

inline std::string Le16(int v) { return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF)}; }
inline std::string Le32(uint32_t v) { return Le16((int)(v & 0xFFFF)) + Le16((int)(v >> 16)); }

// n random bytes, the same for the same seed.
inline std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    std::mt19937 rng(seed);
    for (auto& c : s) c = (char)(rng() & 0xFF);
    return s;
}
