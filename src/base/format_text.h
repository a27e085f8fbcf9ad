// FormatText: the system's own printf-style formatter, used for every composed message, request,
// file name and SQL text. Arguments are carried as typed records so that a conversion letter that
// does not match its argument can never read the wrong thing off the stack.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct FormatArg {
    enum Kind : uint8_t { Int, Real, Text } kind;
    int64_t i;
    double d;
    const char* s;
};

inline FormatArg MakeFormatArg(const char* s) { return {FormatArg::Text, 0, 0.0, s}; }
inline FormatArg MakeFormatArg(char* s) { return {FormatArg::Text, 0, 0.0, s}; }
inline FormatArg MakeFormatArg(double d) { return {FormatArg::Real, 0, d, nullptr}; }
inline FormatArg MakeFormatArg(float d) { return {FormatArg::Real, 0, d, nullptr}; }
template <typename T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
inline FormatArg MakeFormatArg(T v)
{
    return {FormatArg::Int, (int64_t)v, 0.0, nullptr};
}

// Writes the formatted text into destination (at most capacity bytes including the NUL, always
// terminated when capacity > 0). Returns the length written.
int FormatTextArgs(char* destination, size_t capacity, const char* format, const FormatArg* args, int count);

template <typename... A>
int FormatText(char* destination, size_t capacity, const char* format, A... args)
{
    FormatArg list[sizeof...(A) + 1] = {MakeFormatArg(args)...};
    return FormatTextArgs(destination, capacity, format, list, (int)sizeof...(A));
}

template <size_t N, typename... A>
int FormatText(char (&destination)[N], const char* format, A... args)
{
    return FormatText(destination, N, format, args...);
}

// Rewrites a numeric display format ("10.2", "8,2", "%8.3f") into a formatter format in place.
// capacity is the size of the buffer holding the text.
void NumberFormatToPrintf(char* format, size_t capacity);
