#include "engine/error/utf8.hpp"

#include <cstring>

namespace vexa::utf8 {
namespace {

bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

bool is_ascii_white_space(unsigned char byte) noexcept { return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20; }

}  // namespace

// Well-formedness is decided on the lead byte and the second byte alone (the
// table of well-formed sequences of the Unicode standard), so a fault is found
// at the first byte that cannot continue a well-formed sequence, and `length`
// is the well-formed start before it.
Decoded detail::decode_multibyte(std::string_view text, std::size_t i, Rules rules) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0xC0 || lead >= 0xF8) return {lead, Fault::Stray, 1};
    const bool strict = rules == Rules::Strict;
    // The range the second byte must fall in, and what falling outside means.
    unsigned char low = 0x80, high = 0xBF;
    Fault below = Fault::None, above = Fault::None;
    std::size_t length = 0;
    if (lead < 0xE0) {
        length = 2;
        if (strict && lead < 0xC2) return {lead, Fault::Overlong, 1};
    } else if (lead < 0xF0) {
        length = 3;
        if (strict && lead == 0xE0) low = 0xA0, below = Fault::Overlong;
        if (strict && lead == 0xED) high = 0x9F, above = Fault::Surrogate;
    } else {
        length = 4;
        if (strict && lead > 0xF4) return {lead, Fault::TooLarge, 1};
        if (strict && lead == 0xF0) low = 0x90, below = Fault::Overlong;
        if (strict && lead == 0xF4) high = 0x8F, above = Fault::TooLarge;
    }
    std::uint32_t value = lead & (0x7Fu >> length);
    const std::size_t available = text.size() - i;
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= available) return {lead, Fault::Truncated, k};
        const unsigned char next = byte(k);
        if (!is_continuation(next)) return {lead, Fault::Unfinished, k};
        if (k == 1 && next < low) return {lead, below, 1};
        if (k == 1 && next > high) return {lead, above, 1};
        value = (value << 6) | (next & 0x3Fu);
    }
    return {value, Fault::None, length};
}

bool valid(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        // Eight ASCII bytes at a time: most text is ASCII throughout.
        std::uint64_t word = 0;
        if (text.size() - i >= sizeof word) {
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & 0x8080'8080'8080'8080u) == 0) {
                i += sizeof word;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const Decoded decoded = detail::decode_multibyte(text, i, Rules::Strict);
        if (!decoded.ok()) return false;
        i += decoded.length;
    }
    return true;
}

std::size_t count_code_points(std::string_view text) noexcept {
    std::size_t count = 0;
    for (char c : text) count += !is_continuation(static_cast<unsigned char>(c));
    return count;
}

std::string_view first_code_points(std::string_view text, std::size_t count) noexcept {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
        if (seen == count) return text.substr(0, i);
        ++seen;
    }
    return text;
}

bool is_white_space(std::uint32_t cp) noexcept {
    if (cp < 0x80) return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20;
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto lead = static_cast<unsigned char>(text[begin]);
        if (lead < 0x80) {
            if (!is_ascii_white_space(lead)) break;
            ++begin;
            continue;
        }
        const Decoded c = decode(text, begin);
        if (!c.ok() || !is_white_space(c.value)) break;
        begin += c.length;
    }
    // From the back: the last code point starts at the last byte that is no
    // continuation byte, at most three bytes before the end.
    std::size_t end = text.size();
    while (end > begin) {
        const auto last = static_cast<unsigned char>(text[end - 1]);
        if (last < 0x80) {
            if (!is_ascii_white_space(last)) break;
            --end;
            continue;
        }
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
        const Decoded c = decode(text.substr(0, end), start);
        if (!c.ok() || start + c.length != end || !is_white_space(c.value)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace vexa::utf8
