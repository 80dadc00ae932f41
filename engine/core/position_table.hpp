#pragma once
// PositionTable: an open-addressing hash index over an array that the caller
// owns (an environment's entries), mapping each entry's key to its position.
//
// The table indexes exactly the positions 0 .. size()-1 of the caller's
// array. It keeps no keys: a probe compares a one-byte tag of the hash and
// asks the caller whether the entry at a position `matches`; growing and
// deleting ask for the hash of the entry at a position (`hash_at`). One tag
// byte per slot keeps the probed memory small, so probes mostly hit cache
// even for millions of entries. Linear probing, load at most one half,
// backward-shift deletion (no tombstones).

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/unwind/fault.hpp"

namespace vexa {

class PositionTable {
public:
    PositionTable() = default;
    PositionTable(const PositionTable&) = default;
    PositionTable& operator=(const PositionTable&) = default;
    // A moved-from table is empty, like the moved-from array it indexed.
    PositionTable(PositionTable&& other) noexcept
        : tags_(std::move(other.tags_)),
          positions_(std::move(other.positions_)),
          mask_(std::exchange(other.mask_, 0)),
          count_(std::exchange(other.count_, 0)) {
        other.tags_.clear();
        other.positions_.clear();
    }
    PositionTable& operator=(PositionTable&& other) noexcept {
        if (this != &other) {
            tags_ = std::move(other.tags_);
            positions_ = std::move(other.positions_);
            mask_ = std::exchange(other.mask_, 0);
            count_ = std::exchange(other.count_, 0);
            other.tags_.clear();
            other.positions_.clear();
        }
        return *this;
    }

    std::size_t size() const noexcept { return count_; }

    // The position whose entry has hash `hash` and satisfies `matches`.
    template <class Matches>
    std::optional<std::uint32_t> find(std::uint64_t hash, Matches&& matches) const {
        if (tags_.empty()) return std::nullopt;
        const std::uint8_t tag = tag_of(hash);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            if (tags_[i] == EMPTY) return std::nullopt;
            if (tags_[i] == tag && matches(positions_[i])) return positions_[i];
        }
    }

    // Indexes position size(), whose key the caller knows to be absent.
    template <class HashAt>
    void push(std::uint64_t hash, HashAt&& hash_at) {
        if ((count_ + 1) * 2 > tags_.size()) rebuild(tags_.empty() ? 16 : tags_.size() * 2, hash_at);
        place(hash, static_cast<std::uint32_t>(count_));
        ++count_;
    }

    // Makes room for `count` entries in all; positions below size() stay.
    template <class HashAt>
    void reserve(std::size_t count, HashAt&& hash_at) {
        std::size_t capacity = tags_.empty() ? 16 : tags_.size();
        while (count * 2 > capacity) capacity *= 2;
        if (capacity != tags_.size()) rebuild(capacity, hash_at);
    }

    // Drops position `removed` (whose entry has hash `hash`); the caller then
    // removes it from its array, and every later position moves down by one.
    template <class HashAt>
    void remove(std::uint64_t hash, std::uint32_t removed, HashAt&& hash_at) {
        check(!tags_.empty(), "position table is empty");
        std::size_t hole = hash & mask_;
        while (!(tags_[hole] != EMPTY && positions_[hole] == removed)) {
            check(tags_[hole] != EMPTY, "position table lost an entry");
            hole = (hole + 1) & mask_;
        }
        // Move later members of the probe run back, so that no lookup meets a
        // gap before reaching its key.
        for (std::size_t next = (hole + 1) & mask_; tags_[next] != EMPTY; next = (next + 1) & mask_) {
            const std::size_t home = hash_at(positions_[next]) & mask_;
            if (((next - home) & mask_) >= ((next - hole) & mask_)) {
                tags_[hole] = tags_[next];
                positions_[hole] = positions_[next];
                hole = next;
            }
        }
        tags_[hole] = EMPTY;
        --count_;
        for (std::size_t i = 0; i < tags_.size(); ++i)
            if (tags_[i] != EMPTY && positions_[i] > removed) --positions_[i];
    }

private:
    static constexpr std::uint8_t EMPTY = 0;

    // The top bits of the hash, never EMPTY; the low bits choose the slot.
    static std::uint8_t tag_of(std::uint64_t hash) noexcept { return static_cast<std::uint8_t>(hash >> 57) | 0x80; }

    void place(std::uint64_t hash, std::uint32_t position) noexcept {
        std::size_t i = hash & mask_;
        while (tags_[i] != EMPTY) i = (i + 1) & mask_;
        tags_[i] = tag_of(hash);
        positions_[i] = position;
    }

    // Re-places positions 0 .. count_-1 in entry order: the caller's array is
    // read front to back, not in slot order.
    template <class HashAt>
    void rebuild(std::size_t capacity, HashAt& hash_at) {
        check(count_ <= UINT32_MAX, "position table too large");
        // Allocate before touching anything, so a failure leaves the table whole.
        std::vector<std::uint8_t> tags(capacity, EMPTY);
        std::vector<std::uint32_t> positions(capacity, 0);
        tags_.swap(tags);
        positions_.swap(positions);
        mask_ = capacity - 1;
        for (std::size_t p = 0; p < count_; ++p) {
            const auto position = static_cast<std::uint32_t>(p);
            place(hash_at(position), position);
        }
    }

    std::vector<std::uint8_t> tags_;
    std::vector<std::uint32_t> positions_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

}  // namespace vexa
