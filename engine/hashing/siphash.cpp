/*
 * Implements streaming SipHash over a four-word state, parameterised by the number of compression
 * rounds C and finalisation rounds D. write packs bytes little-endian into 64-bit words: first it
 * completes a pending partial word, then it takes whole words, then it keeps the remainder in
 * tail_. Each full word goes through absorb. finish works on copies of the state, so more bytes
 * can be written after it. Only the 1-3 and 2-4 variants are instantiated here.
 */
#include "engine/hashing/siphash.hpp"

#include <bit>

namespace vexa {
namespace {

// Holds references rather than values, so rounds change whichever four words it was built over:
// the hasher's members in absorb, or finish's local copies.
struct State {
    std::uint64_t& v0;
    std::uint64_t& v1;
    std::uint64_t& v2;
    std::uint64_t& v3;

    // One SipRound of add, rotate and xor steps on the four words; the rotation amounts and the
    // order of the steps are fixed by the algorithm.
    void round() noexcept {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void rounds(int count) noexcept {
        for (int i = 0; i < count; ++i) round();
    }
};

}  // namespace

// The keys are xored with the algorithm's four fixed initialisation constants; key0 goes into v0
// and v2, key1 into v1 and v3.
template <int C, int D>
SipHasher<C, D>::SipHasher(std::uint64_t key0, std::uint64_t key1) noexcept
    : v0_(key0 ^ 0x736f6d6570736575ULL),
      v1_(key1 ^ 0x646f72616e646f6dULL),
      v2_(key0 ^ 0x6c7967656e657261ULL),
      v3_(key1 ^ 0x7465646279746573ULL) {}

template <int C, int D>
void SipHasher<C, D>::absorb(std::uint64_t word) noexcept {
    // The message word enters v3 before the C rounds and v0 after them, as SipHash's compression
    // step requires.
    v3_ ^= word;
    State{v0_, v1_, v2_, v3_}.rounds(C);
    v0_ ^= word;
}

template <int C, int D>
void SipHasher<C, D>::write(std::span<const std::uint8_t> bytes) noexcept {
    // The length counts every byte written, including those still pending in tail_, because finish
    // encodes it.
    total_len_ += bytes.size();
    std::size_t i = 0;
    // Fill the pending word first, then take whole words, then keep the rest.
    while (tail_len_ != 0 && i < bytes.size()) {
        // A byte lands at bit 8 * tail_len_, so earlier bytes stay in the lower bits. When the
        // eighth byte arrives, the word is absorbed and the tail is emptied.
        tail_ |= std::uint64_t{bytes[i++]} << (8 * tail_len_);
        if (++tail_len_ == 8) {
            absorb(tail_);
            tail_ = 0;
            tail_len_ = 0;
        }
    }
    // This loop is reached only when tail_ is empty or the input is used up. Example: with
    // tail_len_ 5 and 12 new bytes, 3 bytes complete the tail, 8 form one word, and 1 is kept.
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < 8; ++k) word |= std::uint64_t{bytes[i + k]} << (8 * k);
        absorb(word);
    }
    // Fewer than 8 bytes remain here, and they start a new tail at byte position tail_len_.
    for (; i < bytes.size(); ++i) tail_ |= std::uint64_t{bytes[i]} << (8 * tail_len_++);
}

template <int C, int D>
void SipHasher<C, D>::write(std::string_view text) noexcept {
    write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

template <int C, int D>
void SipHasher<C, D>::write_u8(std::uint8_t value) noexcept {
    write(std::span<const std::uint8_t>(&value, 1));
}

template <int C, int D>
void SipHasher<C, D>::write_u32(std::uint32_t value) noexcept {
    std::uint8_t bytes[4];
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint8_t>(value >> (8 * k));
    write(std::span<const std::uint8_t>(bytes, 4));
}

template <int C, int D>
void SipHasher<C, D>::write_u64(std::uint64_t value) noexcept {
    std::uint8_t bytes[8];
    for (int k = 0; k < 8; ++k) bytes[k] = static_cast<std::uint8_t>(value >> (8 * k));
    write(std::span<const std::uint8_t>(bytes, 8));
}

template <int C, int D>
std::uint64_t SipHasher<C, D>::finish() const noexcept {
    // The state is copied so finish stays const and repeatable; state refers to these copies, not
    // to the members.
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    State state{v0, v1, v2, v3};
    // The length enters modulo 256, as the algorithm defines.
    const std::uint64_t last = (static_cast<std::uint64_t>(total_len_ & 0xff) << 56) | tail_;
    v3 ^= last;
    state.rounds(C);
    v0 ^= last;
    // The xor of 0xff into v2 marks the start of the D finalisation rounds.
    v2 ^= 0xff;
    state.rounds(D);
    return v0 ^ v1 ^ v2 ^ v3;
}

// These explicit instantiations match the extern template declarations in the header; other round
// counts have no definitions.
template class SipHasher<1, 3>;
template class SipHasher<2, 4>;

// The key is zero because the hasher is default-constructed.
std::uint64_t siphash13(std::string_view bytes) noexcept {
    SipHasher13 hasher;
    hasher.write(bytes);
    return hasher.finish();
}

}  // namespace vexa
