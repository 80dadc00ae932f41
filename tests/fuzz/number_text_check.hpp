#pragma once
// What the one number printer must give for any double: "NaN", "inf" or
// "-inf" for the special values; else a positional text (a sign, digits, at
// most one point with digits on both sides, never an exponent) without
// redundant zeros, that reads back bit for bit and has exactly the
// significant digits of the shortest round-trip form; its debug form adds
// ".0" to whole numbers only.
//
// Shared by the libFuzzer driver and the bounded tests in tests/engine.

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/debug_text.hpp"
#include "engine/types/number_text.hpp"

namespace vexa::fuzz {

namespace number_text_detail {

// The significant digits of the shortest round-trip form, as to_chars gives it.
inline std::size_t shortest_digits(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::size_t digits = 0;
    for (const char* p = buffer; ec == std::errc() && p < end && *p != 'e'; ++p) digits += *p >= '0' && *p <= '9';
    return digits;
}

// The digits of a positional text without leading and trailing zeros.
inline std::size_t significant_digits(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 1;
    return digits.find_last_not_of('0') - first + 1;
}

}  // namespace number_text_detail

// What is wrong with the texts of `value`, or nothing.
inline std::optional<std::string> number_text_problem(double value) {
    const std::string text = number_text(value);
    if (std::isnan(value)) return text == "NaN" ? std::nullopt : std::optional<std::string>("NaN text: " + text);
    if (std::isinf(value)) {
        if (text == (value > 0 ? "inf" : "-inf")) return std::nullopt;
        return "infinity text: " + text;
    }
    std::size_t points = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '.') {
            ++points;
            if (k == 0 || k + 1 == text.size()) return "a point without digits on both sides: " + text;
        } else if (c == '-') {
            if (k != 0) return "a sign inside: " + text;
        } else if (c < '0' || c > '9') {
            return "not only digits, sign and point: " + text;
        }
    }
    if (points > 1) return "more than one point: " + text;
    // A fraction never ends in 0, an integer part never starts with 0 unless it is 0 itself.
    if (points == 1 && text.back() == '0') return "trailing zero: " + text;
    const std::size_t body = text.front() == '-' ? 1 : 0;
    if (text.size() > body + 1 && text[body] == '0' && text[body + 1] != '.') return "leading zero: " + text;

    double back = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    if (ec != std::errc() || end != text.data() + text.size()) return "does not parse whole: " + text;
    if (std::bit_cast<std::uint64_t>(back) != std::bit_cast<std::uint64_t>(value)) return "does not read back: " + text;
    if (number_text_detail::significant_digits(text) != number_text_detail::shortest_digits(value))
        return "not the shortest digits: " + text;
    std::string debug;
    append_debug_number(debug, value);
    if (debug != (points == 1 ? text : text + ".0")) return "debug form " + debug + " of " + text;
    return std::nullopt;
}

}  // namespace vexa::fuzz
