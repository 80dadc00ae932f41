#pragma once
// Names numbered in order of first appearance, found through an open-
// addressing index: one probe mostly hits cache, and no node is allocated
// per name. The readers number rows, columns and variables with it.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/containers/position_table.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

class NameIndex {
public:
    // The number of `name`, and whether it is new.
    std::pair<std::uint32_t, bool> intern(std::string_view name) {
        const std::uint64_t hash = hash_of(name);
        const auto found = index_.find(hash, [&](std::uint32_t at) { return names_[at] == name; });
        if (found) return {*found, false};
        const auto number = checked_cast<std::uint32_t>(names_.size());
        names_.emplace_back(name);
        hashes_.push_back(hash);
        index_.push(hash, [&](std::uint32_t at) { return hashes_[at]; });
        return {number, true};
    }
    bool contains(std::string_view name) const {
        return index_.find(hash_of(name), [&](std::uint32_t at) { return names_[at] == name; }).has_value();
    }
    std::size_t size() const noexcept { return names_.size(); }
    const std::string& name(std::uint32_t number) const { return names_.at(number); }
    std::vector<std::string> take_names() && { return std::move(names_); }

private:
    // Names are short: eight bytes at a time, each step mixed by a
    // multiplication, and the whole finished as SplitMix64 does, so that the
    // low bits (the slot) and the high bits (the tag) both vary. The last
    // one to eight bytes are read as two overlapping halves, or as their
    // first, middle and last byte: with the length, that tells them apart.
    static std::uint64_t hash_of(std::string_view name) noexcept {
        std::uint64_t hash = 0x9E37'79B9'7F4A'7C15u ^ name.size();
        const char* at = name.data();
        std::size_t left = name.size();
        for (; left > 8; at += 8, left -= 8) {
            hash = (hash ^ load<std::uint64_t>(at)) * 0xBF58'476D'1CE4'E5B9u;
            hash ^= hash >> 31;
        }
        std::uint64_t tail = 0;
        if (left >= 4) {
            tail = std::uint64_t{load<std::uint32_t>(at)} << 32 | load<std::uint32_t>(at + left - 4);
        } else if (left > 0) {
            tail = std::uint64_t{static_cast<unsigned char>(at[0])} << 16 |
                   std::uint64_t{static_cast<unsigned char>(at[left / 2])} << 8 |
                   static_cast<unsigned char>(at[left - 1]);
        }
        hash = (hash ^ tail) * 0x94D0'49BB'1331'11EBu;
        hash ^= hash >> 29;
        hash *= 0xBF58'476D'1CE4'E5B9u;
        return hash ^ (hash >> 32);
    }
    template <class T>
    static T load(const char* at) noexcept {
        T value = 0;
        std::memcpy(&value, at, sizeof value);
        return value;
    }

    std::vector<std::string> names_;
    std::vector<std::uint64_t> hashes_;
    PositionTable index_;
};

}  // namespace vexa
