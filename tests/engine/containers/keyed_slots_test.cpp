#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/containers/flat_array.hpp"
#include "engine/containers/keyed_slots.hpp"
#include "engine/containers/segmented_array.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

struct Entry {
    std::string key;
    int value = 0;

    bool operator==(const Entry&) const = default;
};

// Keyed slots against a plain ordered list of (key, value) after every
// step: iteration, lookups by key and by position, positions of keys, a
// copy, and removed keys found nowhere.
template <class Storage>
class Mirror {
public:
    using Slots = KeyedSlots<Entry, &Entry::key, &Entry::value, Storage>;

    void add(const std::string& key) {
        const int value = next_++;
        EXPECT_EQ(slots_.push(Entry{key, value}).value, value);
        expected_.push_back(Entry{key, value});
    }
    void remove(const std::string& key) {
        const auto at = std::find_if(expected_.begin(), expected_.end(), [&](const Entry& e) { return e.key == key; });
        ASSERT_NE(at, expected_.end()) << key;
        EXPECT_EQ(slots_.erase(key), std::optional<int>(at->value)) << key;
        removed_.push_back(key);
        expected_.erase(at);
    }
    void remove_at(std::size_t position) { remove(expected_.at(position).key); }

    void expect_same(const Slots& slots) const {
        ASSERT_EQ(slots.size(), expected_.size());
        EXPECT_TRUE(std::equal(slots.begin(), slots.end(), expected_.begin(), expected_.end()));
        for (std::size_t p = 0; p < expected_.size(); ++p) {
            const Entry& entry = expected_[p];
            ASSERT_EQ(slots[p], entry) << p;
            ASSERT_EQ(slots.position(entry.key), std::optional<std::size_t>(p)) << entry.key;
            const Entry* found = slots.find(entry.key);
            ASSERT_TRUE(found != nullptr && *found == entry) << entry.key;
        }
        for (const std::string& key : removed_) {
            if (std::any_of(expected_.begin(), expected_.end(), [&](const Entry& e) { return e.key == key; })) continue;
            ASSERT_EQ(slots.find(key), nullptr) << key;
            ASSERT_FALSE(slots.position(key)) << key;
        }
        EXPECT_THROW((void)slots[expected_.size()], InternalFault);
    }
    void expect_same() const {
        ASSERT_NO_FATAL_FAILURE(expect_same(slots_));
        ASSERT_NO_FATAL_FAILURE(expect_same(Slots(slots_)));
    }

    Slots& slots() { return slots_; }
    std::vector<Entry>& expected() { return expected_; }
    std::size_t size() const { return expected_.size(); }

private:
    Slots slots_;
    std::vector<Entry> expected_;
    std::vector<std::string> removed_;
    int next_ = 0;
};

std::string key(int i) { return std::string(1, 'k').append(std::to_string(i)); }

// Eight entries, then removals from between the others one by one: the
// fourth leaves four dead among four live, the fifth outnumbers them and
// compacts. Each state around that point takes further steps: an addition,
// a removal at either end, and a key removed and added again. The storage
// is one vector or segments of 3, so slots cross segment ends.
template <class Storage>
void run_table() {
    struct Case {
        const char* name;
        void (*steps)(Mirror<Storage>&);
    };
    const std::vector<Case> cases = {
        {"add", [](Mirror<Storage>& m) { m.add("new"); }},
        {"remove the first", [](Mirror<Storage>& m) { m.remove_at(0); }},
        {"remove the last", [](Mirror<Storage>& m) { m.remove_at(m.size() - 1); }},
        {"remove and add again",
         [](Mirror<Storage>& m) {
             for (int cycle = 0; cycle < 12; ++cycle) {
                 m.add("again");
                 m.add(std::string(1, 'a').append(std::to_string(cycle)));
                 m.remove("again");
                 ASSERT_NO_FATAL_FAILURE(m.expect_same());
             }
         }},
        {"remove the same key in place of the last",
         [](Mirror<Storage>& m) {
             for (int cycle = 0; cycle < 5; ++cycle) {
                 m.add("again");
                 m.remove("again");
             }
         }},
        {"remove every one from the front",
         [](Mirror<Storage>& m) {
             while (m.size() > 0) {
                 m.remove_at(0);
                 ASSERT_NO_FATAL_FAILURE(m.expect_same());
             }
             m.add(key(0));
         }},
        {"reserve, then grow",
         [](Mirror<Storage>& m) {
             m.slots().reserve(m.size() + 20);
             for (int i = 100; i < 120; ++i) m.add(key(i));
         }},
    };
    for (const Case& c : cases) {
        for (std::size_t removals = 0; removals <= 6; ++removals) {
            SCOPED_TRACE(testing::Message() << c.name << " after " << removals << " removals");
            Mirror<Storage> m;
            for (int i = 0; i < 8; ++i) m.add(key(i));
            for (std::size_t r = 0; r < removals; ++r) m.remove_at(1 + r % (m.size() - 2));
            ASSERT_NO_FATAL_FAILURE(m.expect_same());
            c.steps(m);
            ASSERT_NO_FATAL_FAILURE(m.expect_same());
            // Then keep the odd values only, in one pass.
            m.slots().retain([](const Entry& e) noexcept { return e.value % 2 == 1; });
            std::erase_if(m.expected(), [](const Entry& e) { return e.value % 2 == 0; });
            ASSERT_NO_FATAL_FAILURE(m.expect_same());
        }
    }
}

TEST(KeyedSlots, AgreeWithAnOrderedListAroundTheCompactionPoint) {
    run_table<FlatArray<Entry>>();
    run_table<SegmentedArray<Entry, 3>>();
}

}  // namespace
}  // namespace vexa
