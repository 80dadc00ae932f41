#pragma once
// The random source of random solutions: the ChaCha stream cipher used as a
// generator, with a 64-bit block counter and a 64-bit nonce.
//
// State words: 4 constants, 8 key words, counter (low, high), nonce (low,
// high). The keystream is read block after block as little-endian 32-bit
// words; a 64-bit draw takes the next two words, the first as the low half.
// A key comes from a 64-bit seed through PCG32 steps, or from the operating
// system.

#include <array>
#include <cstdint>

namespace vexa {

using ChaChaState = std::array<std::uint32_t, 16>;

// The block function: `rounds` rounds (an even number; a double round is a
// column round and a diagonal round) over `input`, then the input added back
// word by word.
ChaChaState chacha_block(const ChaChaState& input, int rounds);

using ChaChaKey = std::array<std::uint32_t, 8>;

// Eight PCG32 outputs from `seed`: the state advances before each word.
ChaChaKey key_from_seed(std::uint64_t seed);
// 32 bytes from the operating system's random source; a failure of that
// source is an internal fault naming the system's error.
ChaChaKey key_from_os();

class ChaChaRng {
public:
    // Counter 0, nonce 0.
    ChaChaRng(const ChaChaKey& key, int rounds);

    std::uint32_t next_u32();
    std::uint64_t next_u64();

private:
    void refill();

    ChaChaState input_{};
    ChaChaState block_{};
    int rounds_;
    std::size_t used_;  // words of block_ already handed out
};

// ChaCha with 12 rounds.
inline ChaChaRng chacha12(const ChaChaKey& key) { return ChaChaRng(key, 12); }

}  // namespace vexa
