#pragma once
// UTF-8, read one code point at a time.
//
// Every text of the engine is UTF-8, and this is the one place that decodes
// it, so the debug forms of errors, the printers and the LP and MPS readers
// agree on what a character is. Reads are bounds-checked: a sequence cut short
// by the end of the text is reported as truncated, never read past.
//
// It lives beside the error type because the debug form of errors is its
// lowest user; every folder above may include it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/unwind/fault.hpp"

namespace vexa::utf8 {

// Why the bytes at a position are not a well-formed code point.
enum class Fault : std::uint8_t {
    None,
    Stray,       // a continuation byte (80..BF) or F8..FF where a code point must start
    Truncated,   // the text ends inside the sequence
    Unfinished,  // a byte that is no continuation byte inside the sequence
    Overlong,    // C0, C1, E0 80..9F, F0 80..8F: a longer form of a smaller code point
    Surrogate,   // ED A0..BF: U+D800..U+DFFF
    TooLarge,    // F4 90..BF, F5..F7: past U+10FFFF
};

// Which sequences decode.
enum class Rules : std::uint8_t {
    Strict,  // well-formed UTF-8 only
    // Any lead byte of a 2- to 4-byte sequence (C0..F7) followed by its
    // continuation bytes decodes to the value its bits spell, overlong forms,
    // surrogates and values up to 0x1FFFFF included.
    Structure,
};

struct Decoded {
    // The code point; for a fault, the byte at the start.
    std::uint32_t value;
    Fault fault;
    // Bytes of the code point; for a fault, of the longest start of a
    // well-formed sequence found there (at least 1), which is what a reader
    // that replaces each malformed piece by one character skips.
    std::size_t length;

    bool ok() const noexcept { return fault == Fault::None; }
};

namespace detail {
// `decode` for a lead byte of 0x80 or more; `i` is inside the text.
Decoded decode_multibyte(std::string_view text, std::size_t i, Rules rules) noexcept;
}  // namespace detail

// The code point at byte `i`, which must be inside the text.
inline Decoded decode(std::string_view text, std::size_t i, Rules rules = Rules::Strict) {
    check(i < text.size(), "UTF-8 read past the end of the text");
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return {lead, Fault::None, 1};
    return detail::decode_multibyte(text, i, rules);
}

// Walks a text code point by code point.
class Reader {
public:
    explicit Reader(std::string_view text) noexcept : text_(text) {}

    bool done() const noexcept { return at_ >= text_.size(); }
    std::size_t position() const noexcept { return at_; }
    // The code point at the position, which must be inside the text.
    Decoded peek(Rules rules = Rules::Strict) const { return decode(text_, at_, rules); }
    // The same, then moves past it (past a fault: by its `length`).
    Decoded next(Rules rules = Rules::Strict) {
        const Decoded decoded = peek(rules);
        at_ += decoded.length;
        return decoded;
    }
    // Moves on by `bytes`, which must stay inside the text.
    void skip(std::size_t bytes) {
        check(bytes <= text_.size() - at_, "UTF-8 reader skipped past the end of the text");
        at_ += bytes;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Whether the whole text is well-formed UTF-8.
bool valid(std::string_view text) noexcept;

// The bytes that are not continuation bytes (80..BF): the number of code
// points of well-formed text. Counting them needs no decoding; of malformed
// text, every byte outside 80..BF counts one.
std::size_t count_code_points(std::string_view text) noexcept;
// `text` up to the byte that starts its code point number `count` + 1 (by
// the rule of `count_code_points`); all of it when it has no more.
std::string_view first_code_points(std::string_view text, std::size_t count) noexcept;

// The Unicode White_Space property: 09..0D, 20, 85, A0, 1680, 2000..200A,
// 2028, 2029, 202F, 205F and 3000.
bool is_white_space(std::uint32_t cp) noexcept;
// `text` without white space at either end; a malformed byte is no white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace vexa::utf8
