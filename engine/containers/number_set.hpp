#pragma once
// NumberSet: a set of the numbers below a bound that finds the least number
// absent from it from a given one on, in a few word reads whatever it holds.
//
// The numbers are bits of 64-bit words; above them each level has one bit
// per word of the level below, set when that word is full. Padding bits past
// the bound are set at every level, so that a search never goes past the
// bound: a bound of 2^36 has six levels, and a search climbs until a level
// shows a word that is not full and descends to its first absent number.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/unwind/fault.hpp"

namespace vexa {

class NumberSet {
public:
    NumberSet() = default;
    // An empty set of the numbers below `bound`.
    explicit NumberSet(std::size_t bound) : bound_(bound) {
        std::size_t count = bound;
        do {
            const std::size_t words = (count + 63) / 64;
            std::vector<std::uint64_t>& level = levels_.emplace_back(words, 0);
            if (count % 64 != 0) level.back() = ~std::uint64_t{0} << (count % 64);
            count = words;
        } while (count > 1);
    }

    NumberSet(const NumberSet&) = default;
    NumberSet& operator=(const NumberSet&) = default;
    // A moved-from set is empty, with bound 0.
    NumberSet(NumberSet&& other) noexcept : bound_(std::exchange(other.bound_, 0)), levels_(std::move(other.levels_)) {}
    NumberSet& operator=(NumberSet&& other) noexcept {
        if (this != &other) {
            bound_ = std::exchange(other.bound_, 0);
            levels_ = std::move(other.levels_);
        }
        return *this;
    }

    std::size_t bound() const noexcept { return bound_; }

    // `n` must be below the bound (fault).
    void insert(std::size_t n) {
        check(n < bound_, "number past the bound of its set");
        for (std::vector<std::uint64_t>& level : levels_) {
            std::uint64_t& word = level[n / 64];
            word |= std::uint64_t{1} << (n % 64);
            if (word != FULL) return;
            n /= 64;
        }
    }
    void erase(std::size_t n) {
        check(n < bound_, "number past the bound of its set");
        for (std::vector<std::uint64_t>& level : levels_) {
            std::uint64_t& word = level[n / 64];
            const bool was_full = word == FULL;
            word &= ~(std::uint64_t{1} << (n % 64));
            if (!was_full) return;
            n /= 64;
        }
    }

    // The least number from `n` on that the set does not hold; the bound
    // when it holds every one.
    std::size_t first_absent_from(std::size_t n) const noexcept {
        std::size_t level = 0;
        for (;; ++level) {
            if (level == levels_.size()) return bound_;
            const std::vector<std::uint64_t>& words = levels_[level];
            if (n / 64 >= words.size()) return bound_;
            const std::uint64_t absent = ~words[n / 64] & (FULL << (n % 64));
            if (absent != 0) {
                n = n / 64 * 64 + static_cast<std::size_t>(std::countr_zero(absent));
                break;
            }
            n = n / 64 + 1;
        }
        while (level-- > 0) n = n * 64 + static_cast<std::size_t>(std::countr_one(levels_[level][n]));
        return n;
    }

private:
    static constexpr std::uint64_t FULL = ~std::uint64_t{0};

    std::size_t bound_ = 0;
    // levels_[0] holds the numbers; the last level is one word.
    std::vector<std::vector<std::uint64_t>> levels_;
};

}  // namespace vexa
