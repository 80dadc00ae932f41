#pragma once
// Integers in decimal, appended to a text without temporary strings. It sits
// in the lowest library, since fault reports already need it.

#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>

namespace vexa {

template <std::integral Int>
void append_decimal(std::string& out, Int value) {
    char buffer[24];  // holds every 64-bit value with its sign
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

// An unsigned 128-bit integer (a total of 64-bit counts), which the
// standard conversions do not take.
inline void append_decimal(std::string& out, unsigned __int128 value) {
    char buffer[40];  // 2^128 - 1 has 39 digits
    char* const end = buffer + sizeof buffer;
    char* start = end;
    do {
        *--start = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    out.append(start, end);
}

template <std::integral Int>
std::string decimal(Int value) {
    std::string out;
    append_decimal(out, value);
    return out;
}

}  // namespace vexa
