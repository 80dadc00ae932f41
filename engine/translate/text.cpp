#include "engine/translate/text.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <charconv>
#include <limits>

#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa::text {
namespace {

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Case-insensitive comparison with a lower-case ASCII word.
bool equals_word(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (ascii_upper(text[i]) != ascii_upper(lower_word[i])) return false;
    return true;
}

}  // namespace

void fail(std::string message) { throw VexaModelError(ErrorKind::Translation, std::move(message)); }

void fail_at(std::size_t line, std::string message) {
    if (line == 0) fail(std::move(message));
    std::string located = "line ";
    located += std::to_string(line);
    located += ": ";
    located += message;
    fail(std::move(located));
}

void rethrow_name_error_at(const VexaModelError& error, std::size_t line) {
    if (line == 0) throw error;
    const std::string at = "line " + std::to_string(line) + ": ";
    if (error.kind() == ErrorKind::VariableNameInvalid)
        throw VexaModelError(error.kind(), error.name(), at + error.message());
    if (error.kind() == ErrorKind::ConstraintNameInvalid || error.kind() == ErrorKind::DuplicateConstraintName ||
        error.kind() == ErrorKind::VariableNotExisting)
        throw VexaModelError(error.kind(), at + error.message());
    throw error;
}

void require_utf8(std::string_view text) {
    if (!utf8::valid(text)) fail("stream did not contain valid UTF-8");
}

bool is_alphabetic(std::uint32_t cp) {
    if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC) != 0;
}

bool is_alphanumeric(std::uint32_t cp) {
    if (cp < 0x80) return is_alphabetic(cp) || (cp >= '0' && cp <= '9');
    if (is_alphabetic(cp)) return true;
    const auto category = u_charType(static_cast<UChar32>(cp));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    bool in_field = false;
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded c = code_point_at(text, i);
        if (utf8::is_white_space(c.value)) {
            if (in_field) fields.push_back(text.substr(start, i - start));
            in_field = false;
        } else if (!in_field) {
            start = i;
            in_field = true;
        }
        i += c.length;
    }
    if (in_field) fields.push_back(text.substr(start));
    return fields;
}

bool is_one_word(std::string_view text) {
    const std::string_view word = trim(text);
    for (std::size_t i = 0; i < word.size();) {
        const utf8::Decoded c = code_point_at(word, i);
        if (utf8::is_white_space(c.value)) return false;
        i += c.length;
    }
    return !word.empty();
}

std::string upper(std::string_view text) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    std::string out;
    if (ascii) {
        out.reserve(text.size());
        for (char c : text) out += ascii_upper(c);
        return out;
    }
    check(text.size() <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()), "text too long to upper-case");
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toUpper(icu::Locale::getRoot());
    unicode.toUTF8String(out);
    return out;
}

std::string upper_key(std::string_view text, std::size_t longest) {
    return utf8::count_code_points(text) > longest ? std::string() : upper(text);
}

bool upper_equals(std::string_view text, std::string_view keyword) {
    if (utf8::count_code_points(text) > keyword.size()) return false;
    return upper(text) == keyword;
}

std::optional<double> parse_decimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::string_view body = text.substr(i);
    if (equals_word(body, "inf") || equals_word(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (equals_word(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

    // Check the grammar and find the decimal exponent of the leading digit,
    // which decides overflow against underflow when the value is out of range.
    std::size_t integer_digits = 0, fraction_digits = 0;
    long long leading = 0;  // position of the first non-zero digit relative to the point
    bool seen_non_zero = false;
    std::size_t k = i;
    for (; k < text.size() && ascii_digit(text[k]); ++k, ++integer_digits) {
        if (!seen_non_zero && text[k] != '0') seen_non_zero = true;
        if (seen_non_zero) ++leading;
    }
    if (k < text.size() && text[k] == '.') {
        for (++k; k < text.size() && ascii_digit(text[k]); ++k, ++fraction_digits) {
            if (!seen_non_zero && text[k] != '0') seen_non_zero = true;
            if (!seen_non_zero) --leading;
        }
    }
    if (integer_digits + fraction_digits == 0) return std::nullopt;
    long long exponent = 0;
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        ++k;
        bool exponent_negative = false;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) exponent_negative = text[k++] == '-';
        const std::size_t first = k;
        for (; k < text.size() && ascii_digit(text[k]); ++k)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[k] - '0');
        if (k == first) return std::nullopt;
        if (exponent_negative) exponent = -exponent;
    }
    if (k != text.size()) return std::nullopt;

    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        value = seen_non_zero && leading + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else {
        check(ec == std::errc() && end == text.data() + text.size(), "decimal text accepted but not parsed");
    }
    return negative ? -value : value;
}

}  // namespace vexa::text
