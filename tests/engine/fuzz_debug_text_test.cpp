// Random bytes through the debug-form escaping: the result is always a
// quoted, valid UTF-8 text without raw control characters, and a valid
// UTF-8 text comes back exactly when its escapes are undone.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/error/error.hpp"
#include "tests/engine/fuzz_scale.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace vexa {
namespace {

using fuzz::decode_strict;
using fuzz::encode;



// Where unescape puts a malformed byte: above every code point.
constexpr std::uint32_t MALFORMED_BYTE = 0x110000;

// Undoes the escapes of a debug text (without its quotes), giving code points
// (and MALFORMED_BYTE + b for a malformed byte b).
std::vector<std::uint32_t> unescape(const std::vector<std::uint32_t>& shown) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') {
            EXPECT_NE(shown[i], '"') << "unescaped quote at " << i;
            out.push_back(shown[i]);
            continue;
        }
        EXPECT_LT(i + 1, shown.size()) << "dangling backslash";
        if (i + 1 >= shown.size()) return out;
        switch (shown[++i]) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case '0': out.push_back(0); break;
        case 'u': {
            EXPECT_TRUE(i + 1 < shown.size() && shown[i + 1] == '{');
            std::uint32_t cp = 0;
            std::size_t k = i + 2;
            for (; k < shown.size() && shown[k] != '}'; ++k) {
                const std::uint32_t c = shown[k];
                const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                EXPECT_TRUE(hex) << "bad hex digit " << c;
                cp = cp * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
            }
            EXPECT_LT(k, shown.size()) << "unterminated \\u{";
            out.push_back(cp);
            i = k;
            break;
        }
        case 'x': {
            // A malformed byte: two hex digits, kept apart from every code point.
            EXPECT_LT(i + 2, shown.size()) << "truncated \\x";
            if (i + 2 >= shown.size()) return out;
            std::uint32_t value = 0;
            for (std::size_t k = i + 1; k <= i + 2; ++k) {
                const std::uint32_t c = shown[k];
                const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                EXPECT_TRUE(hex) << "bad hex digit " << c;
                value = value * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
            }
            out.push_back(MALFORMED_BYTE + value);
            i += 2;
            break;
        }
        default: ADD_FAILURE() << "unknown escape \\" << shown[i];
        }
    }
    return out;
}

std::string random_bytes(std::mt19937_64& random) {
    std::string text(random() % 24, '\0');
    // Mostly plain ASCII with a share of high bytes and valid sequences, so
    // that both well-formed and malformed multi-byte forms turn up.
    for (char& c : text) {
        const auto kind = random() % 8;
        c = static_cast<char>(kind < 4 ? 0x20 + random() % 0x60 : kind < 6 ? random() % 0x100 : 0x80 + random() % 0x40);
    }
    if (random() % 2) {
        std::string valid;
        encode(valid, static_cast<std::uint32_t>(random() % 0x110000));
        text.insert(random() % (text.size() + 1), valid);
    }
    return text;
}

std::vector<std::uint32_t> shown_code_points(const std::string& input, const std::string& output) {
    EXPECT_GE(output.size(), 2u);
    EXPECT_EQ(output.front(), '"');
    EXPECT_EQ(output.back(), '"');
    std::optional<std::vector<std::uint32_t>> decoded = decode_strict(output.substr(1, output.size() - 2));
    EXPECT_TRUE(decoded.has_value()) << "debug text of a " << input.size() << "-byte input is not valid UTF-8";
    if (!decoded) return {};
    for (std::uint32_t cp : *decoded) {
        EXPECT_FALSE(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) << "raw control character " << cp;
        EXPECT_FALSE(cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) << "raw invisible character " << cp;
    }
    return *decoded;
}

TEST(FuzzDebugText, RandomBytesGiveQuotedValidUtf8) {
    std::mt19937_64 random(99);
    for (int k = 0; k < 20000 * FUZZ_SCALE; ++k) {
        const std::string input = random_bytes(random);
        const std::string output = debug_text(input);
        const std::vector<std::uint32_t> shown = shown_code_points(input, output);
        const std::vector<std::uint32_t> back = unescape(shown);
        // Valid UTF-8 comes back exactly.
        if (std::optional<std::vector<std::uint32_t>> valid = decode_strict(input)) { EXPECT_EQ(back, *valid); }
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "input of " << input.size() << " bytes, output " << output;
            return;
        }
    }
}

TEST(FuzzDebugText, EveryValidCodePointComesBack) {
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x3000 ? 1 : 0x3F)) {
        if (cp >= 0xD800 && cp < 0xE000) continue;
        std::string input = "a";
        encode(input, cp);
        input += "b";
        const std::vector<std::uint32_t> back = unescape(shown_code_points(input, debug_text(input)));
        ASSERT_EQ(back, (std::vector<std::uint32_t>{'a', cp, 'b'})) << "code point " << cp;
    }
}

// A malformed byte has to be told apart from a character: two different
// inputs must not share one debug form.
TEST(FuzzDebugText, MalformedBytesAreNotShownAsCharacters) {
    EXPECT_NE(debug_text("\xE9"), debug_text("\xC3\xA9"));
    EXPECT_NE(debug_text("\xC0\xAF"), debug_text("/"));
    EXPECT_NE(debug_text("\xC0\x80"), debug_text(std::string(1, '\0')));
    std::mt19937_64 random(5);
    for (int k = 0; k < 2000 * FUZZ_SCALE; ++k) {
        std::string valid(1 + random() % 8, 'a');
        for (char& c : valid) c = static_cast<char>(0x20 + random() % 0x5F);
        std::string broken = valid;
        const std::size_t at = random() % valid.size();
        const auto c = static_cast<unsigned char>(valid[at]);
        // The same character as an overlong two-byte form.
        broken.replace(at, 1, std::string{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))});
        EXPECT_NE(debug_text(broken), debug_text(valid)) << valid;
    }
}

}  // namespace
}  // namespace vexa
