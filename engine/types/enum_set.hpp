/*
 * Membership is kept in one byte, so sets are copied by value and combined with bitwise
 * operations. from_bits and all mask to the low Count bits. insert and the list constructor set
 * the enumerator's bit unmasked. for_each and join_set visit members in ascending value order.
 */
#pragma once
// A set over a small enumeration: one bit per enumerator, bit number = value.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vexa {

template <class Enum, int Count>
class EnumSet {
    // One byte holds the bits, so at most eight enumerators fit.
    static_assert(Count <= 8);

public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<Enum> members) {
        for (Enum member : members) insert(member);
    }
    // Bits at or above Count are dropped; for example, with Count 5, 0xFF becomes 0x1F.
    static constexpr EnumSet from_bits(std::uint8_t bits) { return EnumSet(bits & ALL_BITS); }
    static constexpr EnumSet all() { return EnumSet(ALL_BITS); }

    constexpr void insert(Enum member) { bits_ |= bit(member); }
    constexpr bool contains(Enum member) const { return (bits_ & bit(member)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr std::uint8_t bits() const { return bits_; }
    // True when no bit of this set lies outside `other`; the empty set is a subset of every set.
    constexpr bool is_subset(EnumSet other) const { return (bits_ & ~other.bits_) == 0; }

    constexpr EnumSet operator|(EnumSet other) const { return EnumSet(bits_ | other.bits_); }
    constexpr EnumSet& operator|=(EnumSet other) {
        bits_ |= other.bits_;
        return *this;
    }
    constexpr bool operator==(const EnumSet&) const = default;
    // An enumerator equals a set holding it and nothing else.
    constexpr bool operator==(Enum member) const { return bits_ == bit(member); }

    template <class Fn>
    constexpr void for_each(Fn&& fn) const {
        // Only bits below Count are visited, so members come out in ascending value order.
        for (int i = 0; i < Count; ++i)
            if (bits_ & (1u << i)) fn(static_cast<Enum>(i));
    }

private:
    // For example, Count 5 gives (1 << 5) - 1 = 0x1F, the low five bits.
    static constexpr std::uint8_t ALL_BITS = static_cast<std::uint8_t>((1u << Count) - 1);
    constexpr explicit EnumSet(unsigned bits) : bits_(static_cast<std::uint8_t>(bits)) {}
    static constexpr std::uint8_t bit(Enum member) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(member));
    }
    std::uint8_t bits_ = 0;
};

// Member names in value order joined by " | "; the empty set prints nothing.
template <class Enum, int Count, class NameOf>
std::string join_set(EnumSet<Enum, Count> set, NameOf name_of) {
    std::string out;
    set.for_each([&](Enum member) {
        if (!out.empty()) out += " | ";
        out += name_of(member);
    });
    return out;
}

}  // namespace vexa
