#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/containers/flat_array.hpp"
#include "engine/containers/segmented_array.hpp"

namespace vexa {
namespace {

// Steps of a table case; each is checked against a std::deque.
enum class Op { PushBack, PopBack, PopFront, Truncate, Reserve, Move };
struct Step {
    Op op;
    std::size_t count;  // elements pushed or popped, or the argument
};

using Element = std::unique_ptr<int>;

// The array against a deque of the same values after every step: element by
// element, and through segment_from, which must hand out the elements that
// follow in order, in runs of at most `RUN`. A moved-out element holds null.
template <class Array, std::size_t RUN>
class Mirror {
public:
    void apply(const Step& step) {
        switch (step.op) {
        case Op::PushBack:
            for (std::size_t k = 0; k < step.count; ++k) {
                array_.push_back(std::make_unique<int>(next_));
                expected_.push_back(next_++);
            }
            break;
        case Op::PopBack:
            for (std::size_t k = 0; k < step.count; ++k) {
                array_.pop_back();
                expected_.pop_back();
            }
            break;
        case Op::PopFront:
            for (std::size_t k = 0; k < step.count; ++k) {
                array_[0].reset();  // as a caller moves a dropped value out
                array_.pop_front();
                expected_.pop_front();
            }
            break;
        case Op::Truncate:
            array_.truncate(step.count);
            expected_.resize(std::min(step.count, expected_.size()));
            break;
        case Op::Reserve: array_.reserve(step.count); break;
        case Op::Move: {
            // Out by construction and back by assignment: both carry the
            // whole state, the front's dropped segments included.
            Array moved(std::move(array_));
            array_ = std::move(moved);
            break;
        }
        }
    }

    void expect_same() const {
        ASSERT_EQ(array_.size(), expected_.size());
        ASSERT_EQ(array_.empty(), expected_.empty());
        for (std::size_t i = 0; i < expected_.size(); ++i) {
            ASSERT_TRUE(array_[i]) << i;
            ASSERT_EQ(*array_[i], expected_[i]) << i;
        }
        for (std::size_t i = 0; i < expected_.size();) {
            const auto segment = array_.segment_from(i);
            ASSERT_FALSE(segment.empty()) << i;
            ASSERT_LE(segment.size(), RUN) << i;
            for (const auto& element : segment) {
                ASSERT_LT(i, expected_.size());
                ASSERT_EQ(*element, expected_[i]) << i;
                ++i;
            }
        }
    }

    // Where each element lives, to show that growing moves none.
    std::vector<const Element*> places() const {
        std::vector<const Element*> out;
        for (std::size_t i = 0; i < array_.size(); ++i) out.push_back(&array_[i]);
        return out;
    }

private:
    Array array_;
    std::deque<int> expected_;
    int next_ = 0;
};

// Segments of 4 and of 1, and one vector (FlatArray): growth up to the first
// segment's end and past it, room reserved past the head before any tail
// exists (the head counts for one segment at most, however much room its
// vector has), pops at both ends across segment boundaries, dropping the
// front until the head is refilled from the tail, and past many segments
// before room is reserved, truncation to a segment edge, to inside the head
// and to nothing, and growth again after each; moves after front drops.
template <class Array, std::size_t RUN>
void run_table() {
    const std::vector<std::vector<Step>> cases = {
        {{Op::PushBack, 3}, {Op::PushBack, 1}, {Op::PushBack, 1}, {Op::PopBack, 2}, {Op::PushBack, 6}},
        {{Op::Reserve, 3},
         {Op::PushBack, 3},
         {Op::Reserve, 9},
         {Op::PushBack, 9},
         {Op::PopBack, 12},
         {Op::PushBack, 5}},
        {{Op::Reserve, 2},
         {Op::PushBack, 2},
         {Op::Reserve, 5},
         {Op::PushBack, 4},
         {Op::PopFront, 1},
         {Op::PushBack, 3}},
        {{Op::PushBack, 13},
         {Op::PopFront, 3},
         {Op::PopFront, 1},
         {Op::PopFront, 1},
         {Op::PopBack, 5},
         {Op::PushBack, 7}},
        {{Op::PushBack, 6},
         {Op::PopFront, 4},
         {Op::PushBack, 1},
         {Op::PopFront, 2},
         {Op::PushBack, 9},
         {Op::PopFront, 8}},
        {{Op::PushBack, 3},
         {Op::PopFront, 2},
         {Op::PushBack, 2},
         {Op::PopFront, 2},
         {Op::PushBack, 2},
         {Op::PopBack, 1}},
        {{Op::PushBack, 17}, {Op::Truncate, 8}, {Op::PushBack, 2}, {Op::Truncate, 3}, {Op::PushBack, 10}},
        {{Op::PushBack, 9},
         {Op::PopFront, 5},
         {Op::Truncate, 2},
         {Op::PushBack, 6},
         {Op::Truncate, 0},
         {Op::PushBack, 5}},
        {{Op::PushBack, 5},
         {Op::PopFront, 5},
         {Op::PushBack, 5},
         {Op::PopBack, 5},
         {Op::Reserve, 0},
         {Op::PushBack, 1}},
        {{Op::PushBack, 40}, {Op::PopFront, 37}, {Op::PushBack, 1}, {Op::PopFront, 3}, {Op::PushBack, 4}},
        {{Op::PushBack, 30},
         {Op::PopFront, 13},
         {Op::Reserve, 40},
         {Op::PushBack, 12},
         {Op::Truncate, 5},
         {Op::PushBack, 9},
         {Op::PopFront, 11}},
        {{Op::PushBack, 30},
         {Op::PopFront, 13},
         {Op::Move, 0},
         {Op::PushBack, 6},
         {Op::PopFront, 10},
         {Op::Move, 0},
         {Op::PopBack, 3}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        Mirror<Array, RUN> mirror;
        for (std::size_t s = 0; s < cases[c].size(); ++s) {
            mirror.apply(cases[c][s]);
            ASSERT_NO_FATAL_FAILURE(mirror.expect_same()) << "case " << c << ", step " << s;
        }
    }
}

TEST(SegmentedArray, AgreesWithADequeAcrossSegments) {
    run_table<SegmentedArray<Element, 4>, 4>();
    run_table<SegmentedArray<Element, 1>, 1>();
    run_table<FlatArray<Element>, SIZE_MAX>();
}

// Once there is more than one segment, growing moves no element.
TEST(SegmentedArray, GrowingPastTheFirstSegmentMovesNoElement) {
    Mirror<SegmentedArray<Element, 4>, 4> mirror;
    mirror.apply({Op::PushBack, 5});
    const auto places = mirror.places();
    mirror.apply({Op::PushBack, 100});
    mirror.apply({Op::Reserve, 1000});
    const auto after = mirror.places();
    EXPECT_EQ(std::vector(after.begin(), after.begin() + 5), places);
    ASSERT_NO_FATAL_FAILURE(mirror.expect_same());
}

// Dropping the front moves no element that stays, however many segments go.
TEST(SegmentedArray, DroppingTheFrontMovesNoOtherElement) {
    Mirror<SegmentedArray<Element, 4>, 4> mirror;
    mirror.apply({Op::PushBack, 100});
    const auto places = mirror.places();
    for (const std::size_t dropped : {std::size_t{50}, std::size_t{97}}) {
        mirror.apply({Op::PopFront, dropped - (100 - mirror.places().size())});
        const auto after = mirror.places();
        EXPECT_EQ(after, std::vector(places.begin() + static_cast<std::ptrdiff_t>(dropped), places.end()));
        ASSERT_NO_FATAL_FAILURE(mirror.expect_same());
    }
}

}  // namespace
}  // namespace vexa
