/*
 * Implements the ChaCha block function and a generator around it. The generator keeps the input
 * state (constants, key, counter, nonce) and one output block, and hands out the block's words in
 * order. Once all 16 words are used, it computes the next block and advances the 64-bit counter.
 * Keys come either from PCG32 steps over a seed or from getentropy.
 */
#include "engine/core/chacha.hpp"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// "expand 32-byte k"
constexpr std::array<std::uint32_t, 4> SIGMA{0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u};

inline void quarter_round(ChaChaState& x, std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
    x[a] += x[b];
    x[d] = std::rotl(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = std::rotl(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = std::rotl(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = std::rotl(x[b] ^ x[c], 7);
}

}  // namespace

ChaChaState chacha_block(const ChaChaState& input, int rounds) {
    // Each loop pass below is one double round, so an odd count could not be run.
    check(rounds > 0 && rounds % 2 == 0, "ChaCha needs an even number of rounds");
    ChaChaState x = input;
    for (int i = 0; i < rounds; i += 2) {
        quarter_round(x, 0, 4, 8, 12);
        quarter_round(x, 1, 5, 9, 13);
        quarter_round(x, 2, 6, 10, 14);
        quarter_round(x, 3, 7, 11, 15);
        quarter_round(x, 0, 5, 10, 15);
        quarter_round(x, 1, 6, 11, 12);
        quarter_round(x, 2, 7, 8, 13);
        quarter_round(x, 3, 4, 9, 14);
    }
    // Adding the input back after the rounds is part of the block function's output.
    for (std::size_t i = 0; i < 16; ++i) x[i] += input[i];
    return x;
}

ChaChaKey key_from_seed(std::uint64_t seed) {
    constexpr std::uint64_t MUL = 6364136223846793005u;
    constexpr std::uint64_t INC = 11634580027462260723u;
    ChaChaKey key{};
    std::uint64_t s = seed;
    for (std::uint32_t& word : key) {
        s = s * MUL + INC;
        // The output is the xor of two shifted copies of the state's high bits, rotated right by
        // the top five bits of the state (0 to 31).
        const auto xorshifted = static_cast<std::uint32_t>(((s >> 45) ^ (s >> 27)) & 0xFFFF'FFFFu);
        word = std::rotr(xorshifted, static_cast<int>(s >> 59));
    }
    return key;
}

ChaChaKey key_from_os() {
    // getentropy (Linux and macOS alike) fills all 32 bytes or fails; it
    // waits only until the system's pool is first seeded.
    unsigned char bytes[32];
    if (getentropy(bytes, sizeof bytes) != 0)
        raise_fault(std::string("the operating system's random source failed: ") + std::strerror(errno));
    ChaChaKey key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                 static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
                 static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
    return key;
}

// used_ starts at 16, so the first draw computes block 0 before handing out words.
ChaChaRng::ChaChaRng(const ChaChaKey& key, int rounds) : rounds_(rounds), used_(16) {
    for (std::size_t i = 0; i < 4; ++i) input_[i] = SIGMA[i];
    for (std::size_t i = 0; i < 8; ++i) input_[4 + i] = key[i];
    // Counter (words 12, 13) and nonce (words 14, 15) start at 0.
}

void ChaChaRng::refill() {
    block_ = chacha_block(input_, rounds_);
    // The 64-bit counter wraps after 2^64 blocks, far beyond any run.
    if (++input_[12] == 0) ++input_[13];
    used_ = 0;
}

std::uint32_t ChaChaRng::next_u32() {
    if (used_ == 16) refill();
    return block_[used_++];
}

std::uint64_t ChaChaRng::next_u64() {
    const std::uint64_t low = next_u32();
    const std::uint64_t high = next_u32();
    // The first word drawn becomes the low half.
    return high << 32 | low;
}

}  // namespace vexa
