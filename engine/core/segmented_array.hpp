#pragma once
// SegmentedArray<T>: a growable array whose elements never move once the
// array holds more than one segment, indexed in O(1).
//
// The elements sit in segments of SEGMENT elements, filled in order: element
// i is element i % SEGMENT of segment i / SEGMENT. The first segment grows
// geometrically up to SEGMENT, so that a small array costs what a vector
// costs; later segments are allocated whole. Growing a large array then moves
// no element (a vector moves every element at each doubling, which for large
// elements costs as much as making them) and allocates once per SEGMENT
// elements (a deque of large elements allocates every few).
//
// Room is kept as a vector keeps it: segments emptied by pop_back or
// truncate stay allocated. Not copyable: a copy is made element by element
// by its owner, which knows which ones to copy.

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace vexa {

template <class T>
class SegmentedArray {
    static_assert(std::is_nothrow_move_constructible_v<T>);

public:
    static constexpr std::size_t SEGMENT = 256;
    static_assert((SEGMENT & (SEGMENT - 1)) == 0);

    SegmentedArray() = default;
    SegmentedArray(const SegmentedArray&) = delete;
    SegmentedArray& operator=(const SegmentedArray&) = delete;
    SegmentedArray(SegmentedArray&& other) noexcept
        : segments_(std::exchange(other.segments_, {})), size_(std::exchange(other.size_, 0)) {}
    SegmentedArray& operator=(SegmentedArray&& other) noexcept {
        if (this != &other) {
            segments_ = std::exchange(other.segments_, {});
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    // Unchecked: `i` must be below size().
    const T& operator[](std::size_t i) const noexcept { return segments_[i / SEGMENT][i % SEGMENT]; }
    T& operator[](std::size_t i) noexcept { return segments_[i / SEGMENT][i % SEGMENT]; }

    // Room for `count` elements in all, so that pushing up to that many
    // cannot fail. No element changes; a failure leaves them as they were.
    void reserve(std::size_t count) {
        if (count <= capacity()) return;
        const std::size_t wanted = (count + SEGMENT - 1) / SEGMENT;
        if (segments_.capacity() < wanted) segments_.reserve(std::max(wanted, 2 * segments_.capacity()));
        if (segments_.empty()) segments_.emplace_back();
        // The last segment grows geometrically, and whole when others follow.
        std::vector<T>& last = segments_.back();
        const std::size_t in_last = wanted > segments_.size() ? SEGMENT : count - (segments_.size() - 1) * SEGMENT;
        if (last.capacity() < in_last) last.reserve(std::min(SEGMENT, std::max(in_last, 2 * last.capacity())));
        while (segments_.size() < wanted) {
            std::vector<T> segment;
            segment.reserve(SEGMENT);
            segments_.push_back(std::move(segment));
        }
    }

    // Appends `value`; a failure leaves the array as it was.
    T& push_back(T value) {
        reserve(size_ + 1);
        std::vector<T>& segment = segments_[size_ / SEGMENT];
        segment.push_back(std::move(value));
        ++size_;
        return segment.back();
    }

    // Unchecked: the array must not be empty.
    void pop_back() noexcept {
        segments_[(size_ - 1) / SEGMENT].pop_back();
        --size_;
    }

    // Keeps the first `count` elements (at most size()).
    void truncate(std::size_t count) noexcept {
        while (size_ > count) pop_back();
    }

private:
    // Every segment before the last has room for SEGMENT elements.
    std::size_t capacity() const noexcept {
        return segments_.empty() ? 0 : (segments_.size() - 1) * SEGMENT + segments_.back().capacity();
    }

    std::vector<std::vector<T>> segments_;
    std::size_t size_ = 0;
};

}  // namespace vexa
