/*
 * Checks the SipHash implementations against fixed expected values. It also checks that feeding
 * bytes in pieces gives the same hash as one write, whether the pieces are spans, single bytes or
 * little-endian words. one_shot builds a hasher from two key words, writes a whole buffer and
 * finishes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/hashing/siphash.hpp"

namespace vexa {
namespace {

// Byte i holds i modulo 256, which gives the 00, 01, 02... messages that the vectors use.
std::vector<std::uint8_t> counting_bytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

template <class Hasher>
std::uint64_t one_shot(const std::vector<std::uint8_t>& bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0) {
    Hasher hasher(k0, k1);
    hasher.write(bytes);
    return hasher.finish();
}

// The reference vectors of the SipHash authors: key 00..0f, message 00..(n-1).
TEST(EnvSipHash, MatchesThePublishedSipHash24Vectors) {
    const std::uint64_t k0 = 0x0706050403020100ULL;
    const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
    struct Case {
        std::size_t length;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL},  {2, 0x0d6c8009d9a94f5aULL},
        {3, 0x85676696d7fb7e2dULL}, {15, 0xa129ca6149be45e5ULL},
    };
    for (const Case& c : cases) EXPECT_EQ(one_shot<SipHasher24>(counting_bytes(c.length), k0, k1), c.hash) << c.length;
}

// SipHash-1-3 with zero keys, as used for names and the model hash. Values
// from an independent implementation of the same function.
TEST(EnvSipHash, MatchesSipHash13WithZeroKeys) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {{0x00}, 7541581120933061747ULL},
        {{'x', 0xff}, 8312289520117458465ULL},
        {counting_bytes(7), 3389392686435873370ULL},
        {counting_bytes(8), 16921169381604339434ULL},
        {counting_bytes(15), 17514137373579004394ULL},
        {counting_bytes(63), 4061470857350050649ULL},
    };
    for (const Case& c : cases) EXPECT_EQ(one_shot<SipHasher13>(c.bytes), c.hash) << c.bytes.size();
    // The string form must give the same value as the byte form of the same two bytes.
    EXPECT_EQ(siphash13(std::string("x\xff")), 8312289520117458465ULL);
}

TEST(EnvSipHash, StreamingEqualsOneShotAtEverySplit) {
    const std::vector<std::uint8_t> bytes = counting_bytes(40);
    const std::uint64_t whole = one_shot<SipHasher13>(bytes);
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
        // Each split point is paired with second cut points three apart, and whatever remains is
        // fed one byte at a time through write_u8.
        for (std::size_t second = split; second <= bytes.size(); second += 3) {
            SipHasher13 hasher;
            hasher.write(std::span(bytes).subspan(0, split));
            hasher.write(std::span(bytes).subspan(split, second - split));
            for (std::size_t i = second; i < bytes.size(); ++i) hasher.write_u8(bytes[i]);
            EXPECT_EQ(hasher.finish(), whole) << split << " " << second;
        }
    }
    SipHasher13 words;
    words.write_u32(0x03020100);
    words.write_u64(0x0b0a090807060504ULL);
    // The u32 then the u64 equal bytes 00..0b, so word writes feed their lowest byte first.
    EXPECT_EQ(words.finish(), one_shot<SipHasher13>(counting_bytes(12)));
    // finish leaves the state as it was.
    EXPECT_EQ(words.finish(), one_shot<SipHasher13>(counting_bytes(12)));
}

}  // namespace
}  // namespace vexa
