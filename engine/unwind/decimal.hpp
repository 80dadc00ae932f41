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

template <std::integral Int>
std::string decimal(Int value) {
    std::string out;
    append_decimal(out, value);
    return out;
}

}  // namespace vexa
