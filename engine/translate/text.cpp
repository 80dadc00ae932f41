#include "engine/translate/text.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>
#include <array>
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

// The exact value of `significand` * 10^`exponent` when both factors are
// doubles exactly (at most 2^53, and 10^22 at most): then one multiplication
// or division rounds the exact decimal value once, to the nearest double, as
// a full decimal conversion does. Empty otherwise.
std::optional<double> exact_decimal(std::uint64_t significand, long long exponent) {
    static constexpr std::array<double, 23> POWERS{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (significand > (std::uint64_t{1} << 53)) return std::nullopt;
    if (significand == 0) return 0.0;
    if (exponent < -22 || exponent > 22) return std::nullopt;
    const auto s = static_cast<double>(significand);
    const auto at = static_cast<std::size_t>(exponent < 0 ? -exponent : exponent);
    return exponent < 0 ? s / POWERS[at] : s * POWERS[at];
}

// Of digits with at most one point: the position of the first non-zero
// digit relative to the point (1 for the units, 0 for the tenths, -1 for the
// hundredths), none when every digit is zero.
std::optional<long long> leading_digit(std::string_view mantissa) {
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    for (std::size_t k = 0; k < mantissa.size(); ++k) {
        if (mantissa[k] == '.' || mantissa[k] == '0') continue;
        return k < point ? static_cast<long long>(point - k) : -static_cast<long long>(k - point - 1);
    }
    return std::nullopt;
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
    for_each_word(text, [&](std::string_view word) { fields.push_back(word); });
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
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) return upper(text) == keyword;
    if (text.size() != keyword.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (ascii_upper(text[k]) != keyword[k]) return false;
    return true;
}

DecimalRun read_decimal(std::string_view text) {
    // One pass over the digits and points: how many digits, how many of them
    // before the first point, and their value, which is exact while there are
    // at most 19 of them (past that it wraps, unsigned, and is not used).
    const std::size_t n = text.size();
    std::size_t k = 0;
    std::uint64_t significand = 0;
    std::size_t digits = 0;
    std::optional<std::size_t> point;  // the digits before the first point
    bool points = false;               // a second point: no number
    for (; k < n; ++k) {
        const unsigned digit = static_cast<unsigned char>(text[k]) - unsigned{'0'};
        if (digit <= 9) {
            significand = significand * 10 + digit;
            ++digits;
        } else if (text[k] == '.') {
            points = points || point.has_value();
            if (!point) point = digits;
        } else {
            break;
        }
    }
    const std::size_t mantissa_end = k;
    long long exponent = 0;
    if (k + 1 < n && (text[k] == 'e' || text[k] == 'E')) {
        std::size_t e = k + 1;
        bool exponent_negative = false;
        if (e < n && (text[e] == '+' || text[e] == '-')) exponent_negative = text[e++] == '-';
        const std::size_t first = e;
        for (; e < n && ascii_digit(text[e]); ++e)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[e] - '0');
        if (e != first) k = e;
        exponent = e == first ? 0 : exponent_negative ? -exponent : exponent;
    }
    if (digits == 0 || points) return DecimalRun{k, std::nullopt};

    const auto fraction_digits = static_cast<long long>(point ? digits - *point : 0);
    double value = 0.0;
    if (const auto exact = digits <= 19 ? exact_decimal(significand, exponent - fraction_digits) : std::nullopt) {
        value = *exact;
    } else {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + k, value);
        if (ec == std::errc::result_out_of_range) {
            // The position of the first non-zero digit relative to the point
            // decides overflow against underflow.
            const std::optional<long long> leading = leading_digit(text.substr(0, mantissa_end));
            value = leading && *leading + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        } else {
            check(ec == std::errc() && end == text.data() + k, "decimal text accepted but not parsed");
        }
    }
    return DecimalRun{k, value};
}

std::optional<double> parse_decimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::string_view body = text.substr(i);
    // The words start with a letter, numbers with a digit or a point.
    if (body.empty() || (!ascii_digit(body.front()) && body.front() != '.')) {
        if (equals_word(body, "inf") || equals_word(body, "infinity"))
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        if (equals_word(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    }
    const DecimalRun run = read_decimal(body);
    if (run.length != body.size() || !run.value) return std::nullopt;
    return negative ? -*run.value : *run.value;
}

}  // namespace vexa::text
