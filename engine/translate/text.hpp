#pragma once
// Text rules shared by the LP and MPS readers: code points of checked UTF-8
// text, Unicode letters and digits, full upper-casing (through ICU) and
// decimal numbers. White space is `utf8::is_white_space`.
//
// The readers check their whole input once with `require_utf8`; everything
// below assumes well-formed UTF-8 after that and never reads past the text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error/error.hpp"
#include "engine/error/utf8.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa::text {

// Throws VexaModelError(Translation) with `message`: how the translators
// report text they cannot read or a model they cannot write.
[[noreturn]] void fail(std::string message);
// fail("line {line}: {message}"); the message alone when `line` is 0 (a text
// read by itself, not from a file's lines).
[[noreturn]] void fail_at(std::size_t line, std::string message);

// The error again, "line {line}: " put before its message when it refuses a
// variable or constraint name (an invalid one, a constraint name given twice,
// or a variable name that names no variable) and `line` is not 0.
[[noreturn]] void rethrow_name_error_at(const VexaModelError& error, std::size_t line);
// Runs `make`; a name that the model refuses is refused again as above, so a
// file's reader names where the name stands. Other errors pass unchanged.
template <class Make>
decltype(auto) naming_line(std::size_t line, Make&& make) {
    try {
        return make();
    } catch (const VexaModelError& error) {
        rethrow_name_error_at(error, line);
    }
}

// Throws Translation "stream did not contain valid UTF-8" unless `text` is
// well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
void require_utf8(std::string_view text);

// `text` without a leading UTF-8 byte order mark, which some editors put
// before the first line; it is no content of the text.
inline std::string_view without_byte_order_mark(std::string_view text) {
    constexpr std::string_view MARK = "\xEF\xBB\xBF";
    return text.substr(0, MARK.size()) == MARK ? text.substr(MARK.size()) : text;
}

// Whether `text` is one word: something, and no white space inside it once
// trimmed (a file name, most likely, when it was given where one can stand).
bool is_one_word(std::string_view text);

// The code point at `i` of text that passed `require_utf8`.
inline utf8::Decoded code_point_at(std::string_view text, std::size_t i) {
    const utf8::Decoded c = utf8::decode(text, i);
    check(c.ok(), "malformed UTF-8 after the check");
    return c;
}

// `text` without white space at either end.
inline std::string_view trim(std::string_view text) {
    // Most text has none: an ASCII byte at each end that is no white space
    // tells without decoding.
    const auto plain = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && byte != 0x20 && !(byte >= 0x09 && byte <= 0x0D);
    };
    if (!text.empty() && plain(text.front()) && plain(text.back())) return text;
    return utf8::trim_white_space(text);
}

// Unicode Alphabetic property.
bool is_alphabetic(std::uint32_t cp);
// Alphabetic, or of a numeric general category (Nd, Nl, No).
bool is_alphanumeric(std::uint32_t cp);

// Calls `each` with every maximal run of non-white-space characters, in order.
template <class Each>
void for_each_word(std::string_view text, Each&& each) {
    std::size_t start = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < text.size();) {
        // ASCII decides byte by byte; other code points by their property.
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        bool white = (lead >= 0x09 && lead <= 0x0D) || lead == 0x20;
        if (lead >= 0x80) {
            const utf8::Decoded c = code_point_at(text, i);
            white = utf8::is_white_space(c.value);
            length = c.length;
        }
        if (white) {
            if (in_word) each(text.substr(start, i - start));
            in_word = false;
        } else if (!in_word) {
            start = i;
            in_word = true;
        }
        i += length;
    }
    if (in_word) each(text.substr(start));
}

// The maximal runs of non-white-space characters.
std::vector<std::string_view> split_white_space(std::string_view text);

// Full Unicode upper-casing (one character may become several).
std::string upper(std::string_view text);
// upper(text) when `text` has at most `longest` characters, else empty: a
// keyword of at most `longest` characters is never the upper-casing of a
// longer text, since every character upper-cases to at least one.
std::string upper_key(std::string_view text, std::size_t longest);
// Whether upper(text) == keyword, where `keyword` is upper-case ASCII; only
// short texts reach ICU, since every character upper-cases to at least one.
bool upper_equals(std::string_view text, std::string_view keyword);

// Decimal floating-point text: an optional sign, digits with an optional
// point (digits on at least one side), an optional exponent (e or E, optional
// sign, digits); or inf, infinity or nan in any letter case, optionally
// signed. Nothing around it. Out-of-range values become +-inf or +-0.
std::optional<double> parse_decimal(std::string_view text);

// The unsigned decimal number that `text` starts with, as an LP expression
// holds it: a run of digits and points, then an exponent when one follows
// directly ("1e-5"; "2e" ends before the e). Its length, and its value as
// parse_decimal reads the run; none when the run has no digit or more than
// one point (then it is no number).
struct DecimalRun {
    std::size_t length = 0;
    std::optional<double> value;
};
DecimalRun read_decimal(std::string_view text);

}  // namespace vexa::text
