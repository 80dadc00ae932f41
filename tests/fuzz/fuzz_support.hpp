#pragma once
// What the drivers (and the bounded fuzz tests) share: the problem a check
// reports, the kind of error an action throws, a check that stops the run
// with a message (the fuzzer then keeps the input), and strict UTF-8 decoding
// and encoding, written apart from the engine's decoder so that it can judge
// it.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error/error.hpp"

namespace vexa::fuzz {

// What a check found wrong, or nothing.
using Problem = std::optional<std::string>;

// The kind of the engine error `action` throws, or nothing when it succeeds.
std::optional<ErrorKind> kind_of(auto&& action) {
    try {
        action();
    } catch (const VexaModelError& error) {
        return error.kind();
    }
    return std::nullopt;
}

inline void require(bool condition, std::string_view what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    __builtin_trap();
}

// The code points of `text`, or nothing when it is not valid UTF-8 (overlong
// forms, surrogates and values past U+10FFFF are invalid).
inline std::optional<std::vector<std::uint32_t>> decode_strict(std::string_view text) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t cp = lead, least = 0;
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0)
                extra = 1, cp = lead & 0x1F, least = 0x80;
            else if ((lead & 0xF0) == 0xE0)
                extra = 2, cp = lead & 0x0F, least = 0x800;
            else if ((lead & 0xF8) == 0xF0)
                extra = 3, cp = lead & 0x07, least = 0x10000;
            else
                return std::nullopt;
        }
        if (text.size() - i <= extra) return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return std::nullopt;
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

inline void encode(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace vexa::fuzz
