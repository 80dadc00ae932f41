#pragma once
// SipHash with a selectable number of compression and finalisation rounds.
//
// `SipHasher13` with zero keys is the hash of variable names and of the model
// hash; `SipHasher24` exists so the implementation can be checked against the
// published reference vectors. The hasher streams: `write` may be called any
// number of times with pieces of any length, and `finish` gives the same value
// as hashing the concatenation at once. `finish` does not change the state.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vexa {

template <int CompressionRounds, int FinalizationRounds>
class SipHasher {
public:
    explicit SipHasher(std::uint64_t key0 = 0, std::uint64_t key1 = 0) noexcept;

    void write(std::span<const std::uint8_t> bytes) noexcept;
    void write(std::string_view text) noexcept;
    void write_u8(std::uint8_t value) noexcept;
    // Little-endian bytes of the value.
    void write_u32(std::uint32_t value) noexcept;
    void write_u64(std::uint64_t value) noexcept;

    std::uint64_t finish() const noexcept;

private:
    void absorb(std::uint64_t word) noexcept;

    std::uint64_t v0_, v1_, v2_, v3_;
    // Bytes not yet absorbed (fewer than 8), little-endian in `tail_`.
    std::uint64_t tail_ = 0;
    std::size_t tail_len_ = 0;
    std::size_t total_len_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

extern template class SipHasher<1, 3>;
extern template class SipHasher<2, 4>;

// One-shot SipHash-1-3 with zero keys.
std::uint64_t siphash13(std::string_view bytes) noexcept;

}  // namespace vexa
