#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/containers/position_table.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// A caller's array of keys with its index, checked whole after every change.
class IndexedKeys {
public:
    explicit IndexedKeys(std::uint64_t (*hash)(std::uint32_t)) : hash_(hash) {}

    void push(std::uint32_t key) {
        table_.push(hash_(key), hash_at());
        keys_.push_back(key);
        forgotten_.push_back(false);
    }
    void remove_at(std::size_t position) {
        const std::uint32_t key = keys_.at(position);
        table_.remove(hash_(key), static_cast<std::uint32_t>(position), hash_at());
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(position));
        forgotten_.erase(forgotten_.begin() + static_cast<std::ptrdiff_t>(position));
        removed_.push_back(key);
    }
    // Leaves the key at its position in the array, out of the index.
    void forget_at(std::size_t position) {
        table_.forget(hash_(keys_.at(position)), static_cast<std::uint32_t>(position));
        forgotten_.at(position) = true;
    }
    bool forgotten(std::size_t position) const { return forgotten_.at(position); }
    std::optional<std::uint32_t> find(std::uint32_t key) const {
        return table_.find(hash_(key), [&](std::uint32_t at) { return keys_.at(at) == key; });
    }
    // Every key found at its position, no forgotten or removed key found.
    void expect_whole(const PositionTable& table) const {
        ASSERT_EQ(table.end(), keys_.size());
        ASSERT_EQ(table.size(), static_cast<std::size_t>(std::count(forgotten_.begin(), forgotten_.end(), false)));
        for (std::size_t p = 0; p < keys_.size(); ++p) {
            const std::uint32_t key = keys_[p];
            const auto found = table.find(hash_(key), [&](std::uint32_t at) { return keys_.at(at) == key; });
            if (forgotten_[p])
                ASSERT_FALSE(found) << "key " << key;
            else
                ASSERT_EQ(found, std::optional<std::uint32_t>(static_cast<std::uint32_t>(p))) << "key " << key;
        }
        for (std::uint32_t key : removed_)
            ASSERT_FALSE(table.find(hash_(key), [&](std::uint32_t at) { return keys_.at(at) == key; })) << key;
    }
    void expect_whole() const { expect_whole(table_); }

    std::size_t size() const { return keys_.size(); }
    const PositionTable& table() const { return table_; }

private:
    struct HashAt {
        const IndexedKeys* keys;
        std::uint64_t operator()(std::uint32_t at) const { return keys->hash_(keys->keys_.at(at)); }
    };
    HashAt hash_at() const { return HashAt{this}; }

    std::uint64_t (*hash_)(std::uint32_t);
    std::vector<std::uint32_t> keys_;
    std::vector<bool> forgotten_;
    std::vector<std::uint32_t> removed_;
    PositionTable table_;
};

std::uint64_t spread(std::uint32_t key) { return (std::uint64_t{key} + 1) * 0x9E3779B97F4A7C15ULL; }
// Four home slots for every key: long probe runs that removals must close.
// The top bits, the tag, differ between neighbours, so that a slot that ends
// up with another key's position is not found by that key.
std::uint64_t clustered(std::uint32_t key) { return (key % 4) | (std::uint64_t{key} << 57); }

TEST(PositionTable, RemovalsAnywhereKeepEveryLookupAndTheOrder) {
    struct Case {
        const char* name;
        std::uint64_t (*hash)(std::uint32_t);
    };
    for (const Case& c : {Case{"spread", spread}, Case{"clustered", clustered}}) {
        SCOPED_TRACE(c.name);
        IndexedKeys keys(c.hash);
        std::uint32_t next = 0;
        for (; next < 300; ++next) keys.push(next);
        // First, last, some near each end and the middle itself, then new
        // keys after the renumbering, until the table has grown again.
        for (int round = 0; round < 30; ++round) {
            keys.remove_at(0);
            keys.remove_at(keys.size() - 1);
            keys.remove_at(3);
            keys.remove_at(keys.size() - 4);
            keys.remove_at(20);
            keys.remove_at(keys.size() - 21);
            keys.remove_at(keys.size() / 2);
            ASSERT_NO_FATAL_FAILURE(keys.expect_whole());
            for (int k = 0; k < 3; ++k) keys.push(next++);
            ASSERT_NO_FATAL_FAILURE(keys.expect_whole());
        }
        while (keys.size() < 600) keys.push(next++);
        ASSERT_NO_FATAL_FAILURE(keys.expect_whole());
        const PositionTable copy = keys.table();
        ASSERT_NO_FATAL_FAILURE(keys.expect_whole(copy));
        while (keys.size() > 0) keys.remove_at(keys.size() % 2 == 0 ? 0 : keys.size() - 1);
        ASSERT_NO_FATAL_FAILURE(keys.expect_whole());
        EXPECT_FALSE(keys.find(0));
    }
}

// Forgotten positions are holes: the other positions keep their numbers
// through growth, which re-places only the indexed ones, and through
// removals of the last position. Then pushes, forgetting and removals of
// the last position at random, so that new keys take the tombstones of
// forgotten ones and removals shift keys past them.
TEST(PositionTable, ForgottenPositionsLeaveHolesThatKeepTheOtherNumbers) {
    for (auto hash : {spread, clustered}) {
        IndexedKeys keys(hash);
        std::uint32_t next = 0;
        for (; next < 100; ++next) keys.push(next);
        for (std::size_t p = 1; p < 100; p += 3) keys.forget_at(p);
        keys.forget_at(0);
        ASSERT_NO_FATAL_FAILURE(keys.expect_whole());
        // Past the next growth, with a hole second to last.
        while (keys.size() < 400) keys.push(next++);
        keys.forget_at(keys.size() - 2);
        ASSERT_NO_FATAL_FAILURE(keys.expect_whole());
        keys.remove_at(keys.size() - 1);
        keys.push(next++);
        keys.remove_at(keys.size() - 1);
        ASSERT_NO_FATAL_FAILURE(keys.expect_whole());
        const PositionTable copy = keys.table();
        ASSERT_NO_FATAL_FAILURE(keys.expect_whole(copy));
        // Renumbering would have to find the holes: refused.
        EXPECT_THROW(keys.remove_at(5), InternalFault);

        std::mt19937 random(13);
        for (int step = 0; step < 1500; ++step) {
            const auto choice = keys.size() == 0 ? 0 : random() % 3;
            const std::size_t at = keys.size() == 0 ? 0 : random() % keys.size();
            if (choice == 0)
                keys.push(next++);
            else if (choice == 1 && !keys.forgotten(at))
                keys.forget_at(at);
            else if (!keys.forgotten(keys.size() - 1))
                keys.remove_at(keys.size() - 1);
            if (step % 50 == 0) {
                ASSERT_NO_FATAL_FAILURE(keys.expect_whole()) << "step " << step;
            }
        }
        ASSERT_NO_FATAL_FAILURE(keys.expect_whole());
    }
}

}  // namespace
}  // namespace vexa
