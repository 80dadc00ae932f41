// Random bytes through the debug-form escaping, checked as the fuzz driver
// checks them (tests/fuzz/debug_text_check.hpp): a quoted, valid UTF-8 text
// without raw control characters, whose escapes give the input back.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/error/error.hpp"
#include "tests/engine/fuzz_scale.hpp"
#include "tests/fuzz/debug_text_check.hpp"

namespace vexa {
namespace {

using fuzz::debug_text_problem;
using fuzz::encode;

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

TEST(FuzzDebugText, RandomBytesGiveQuotedValidUtf8) {
    std::mt19937_64 random(99);
    for (int k = 0; k < 20000 * FUZZ_SCALE; ++k) {
        const std::string input = random_bytes(random);
        const std::string output = debug_text(input);
        const auto problem = debug_text_problem(input, output);
        ASSERT_FALSE(problem) << *problem << ": input of " << input.size() << " bytes, output " << output;
    }
}

TEST(FuzzDebugText, EveryValidCodePointComesBack) {
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x3000 ? 1 : 0x3F)) {
        if (cp >= 0xD800 && cp < 0xE000) continue;
        std::string input = "a";
        encode(input, cp);
        input += "b";
        const auto problem = debug_text_problem(input, debug_text(input));
        ASSERT_FALSE(problem) << *problem << ": code point " << cp;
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
