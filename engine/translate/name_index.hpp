#pragma once
// Names numbered in order of first appearance, found through an open-
// addressing index: one probe mostly hits cache, and no node is allocated
// per name. The readers number rows, columns and variables with it.

#include <cstdint>
#include <functional>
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
        const std::uint64_t hash = std::hash<std::string_view>{}(name);
        const auto found = index_.find(hash, [&](std::uint32_t at) { return names_[at] == name; });
        if (found) return {*found, false};
        const auto number = checked_cast<std::uint32_t>(names_.size());
        names_.emplace_back(name);
        hashes_.push_back(hash);
        index_.push(hash, [&](std::uint32_t at) { return hashes_[at]; });
        return {number, true};
    }
    bool contains(std::string_view name) const {
        return index_.find(std::hash<std::string_view>{}(name), [&](std::uint32_t at) { return names_[at] == name; })
            .has_value();
    }
    std::size_t size() const noexcept { return names_.size(); }
    const std::string& name(std::uint32_t number) const { return names_.at(number); }
    std::vector<std::string> take_names() && { return std::move(names_); }

private:
    std::vector<std::string> names_;
    std::vector<std::uint64_t> hashes_;
    PositionTable index_;
};

}  // namespace vexa
