#pragma once
// What the debug form of any bytes must be: a quoted, valid UTF-8 text
// without raw control or invisible characters, from which undoing the escapes
// gives the input back byte for byte (a malformed byte is shown as \xNN, a
// non-printable character as \u{hex} of a code point).
//
// Shared by the libFuzzer driver and the bounded tests in tests/engine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.hpp"

namespace vexa::fuzz {

namespace debug_text_detail {

inline std::optional<std::uint32_t> hex_digit(std::uint32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

// The bytes the shown code points (the debug text without its quotes) stand
// for, or what is wrong with them.
inline std::optional<std::string> unescape(const std::vector<std::uint32_t>& shown, std::string& out) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') {
            if (shown[i] == '"') return "quote left unescaped";
            encode(out, shown[i]);
            continue;
        }
        if (i + 1 >= shown.size()) return "dangling backslash";
        switch (shown[++i]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case 'x': {
            if (i + 2 >= shown.size()) return "truncated \\x";
            const auto high = hex_digit(shown[i + 1]), low = hex_digit(shown[i + 2]);
            if (!high || !low) return "bad hex digit in \\x";
            out += static_cast<char>(*high * 16 + *low);
            i += 2;
            break;
        }
        case 'u': {
            if (i + 1 >= shown.size() || shown[i + 1] != '{') return "\\u without brace";
            std::uint32_t cp = 0;
            std::size_t k = i + 2;
            for (; k < shown.size() && shown[k] != '}'; ++k) {
                const auto digit = hex_digit(shown[k]);
                if (!digit) return "bad hex digit in \\u{}";
                if (cp > 0x10FFFF) return "\\u{} past every code point";
                cp = cp * 16 + *digit;
            }
            if (k >= shown.size()) return "unterminated \\u{";
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return "\\u{} of no code point";
            encode(out, cp);
            i = k;
            break;
        }
        default: return "unknown escape";
        }
    }
    return std::nullopt;
}

}  // namespace debug_text_detail

// What is wrong with `output` as the debug form of `input`, or nothing.
inline std::optional<std::string> debug_text_problem(std::string_view input, std::string_view output) {
    if (output.size() < 2 || output.front() != '"' || output.back() != '"') return "not quoted";
    const auto shown = decode_strict(output.substr(1, output.size() - 2));
    if (!shown) return "not valid UTF-8";
    for (std::uint32_t cp : *shown) {
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return "raw control character";
        if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) return "raw invisible character";
    }
    std::string back;
    if (auto problem = debug_text_detail::unescape(*shown, back)) return problem;
    if (back != input) return "the escapes do not give the input back";
    return std::nullopt;
}

}  // namespace vexa::fuzz
