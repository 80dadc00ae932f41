#pragma once
// SegmentedArray<T, SEGMENT>: a growable array whose elements never move once
// the array holds more than one segment, indexed in O(1).
//
// The elements sit in segments of SEGMENT elements, filled in order: element
// i is element i % SEGMENT of segment i / SEGMENT. The first segment is a
// vector of its own, grown geometrically up to SEGMENT, so that a small array
// costs what a vector costs; later segments are allocated whole. Growing a
// large array then moves no element (a vector moves every element at each
// doubling, which for large elements costs as much as making them) and
// allocates once per SEGMENT elements (a deque of large elements allocates
// every few). For small elements that are cheap to move, FlatArray is the
// same interface over one vector.
//
// Dropping the first element (pop_front) moves none at once; each element
// moves at most once for it, and each segment once, amortised, whatever the
// size. Room is kept as a vector keeps it:
// segments emptied by pop_back or truncate stay allocated. Not copyable: a
// copy is made element by element by its owner, which knows which ones to
// copy.

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace vexa {

template <class T, std::size_t SEGMENT>
class SegmentedArray {
    static_assert(SEGMENT > 0);
    static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>);

public:
    SegmentedArray() = default;
    SegmentedArray(const SegmentedArray&) = delete;
    SegmentedArray& operator=(const SegmentedArray&) = delete;
    // A moved-from array is empty (a moved-from vector is).
    SegmentedArray(SegmentedArray&& other) noexcept
        : head_(std::move(other.head_)),
          tail_(std::move(other.tail_)),
          spent_(std::exchange(other.spent_, 0)),
          front_(std::exchange(other.front_, 0)),
          size_(std::exchange(other.size_, 0)) {}
    SegmentedArray& operator=(SegmentedArray&& other) noexcept {
        if (this != &other) {
            head_ = std::move(other.head_);
            tail_ = std::move(other.tail_);
            spent_ = std::exchange(other.spent_, 0);
            front_ = std::exchange(other.front_, 0);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    // Unchecked: `i` must be below size().
    const T& operator[](std::size_t i) const noexcept { return at_raw(*this, i + front_); }
    T& operator[](std::size_t i) noexcept { return at_raw(*this, i + front_); }

    // The segment that holds element i (below size()), from i's place in it.
    std::span<const T> segment_from(std::size_t i) const noexcept {
        const std::size_t raw = i + front_;
        return std::span<const T>(holder(*this, raw)).subspan(raw % SEGMENT);
    }
    std::span<T> segment_from(std::size_t i) noexcept {
        const std::size_t raw = i + front_;
        return std::span<T>(holder(*this, raw)).subspan(raw % SEGMENT);
    }

    // Room for `count` elements in all, so that pushing up to that many
    // cannot fail. No element changes; a failure leaves them as they were.
    void reserve(std::size_t count) {
        const std::size_t raw = count + front_;
        if (raw <= capacity()) return;
        if (raw <= SEGMENT) {
            head_.reserve(std::min(SEGMENT, std::max(raw, 2 * head_.capacity())));
            return;
        }
        const std::size_t segments = spent_ + (raw - 1) / SEGMENT;
        if (tail_.capacity() < segments) tail_.reserve(std::max(segments, 2 * tail_.capacity()));
        head_.reserve(SEGMENT);
        while (tail_.size() < segments) {
            std::vector<T> segment;
            segment.reserve(SEGMENT);
            tail_.push_back(std::move(segment));
        }
    }

    // Appends `value`; a failure leaves the array as it was, and with room
    // made by reserve there is none.
    T& push_back(T&& value) {
        reserve(size_ + 1);
        std::vector<T>& segment = holder(*this, size_ + front_);
        segment.push_back(std::move(value));
        ++size_;
        return segment.back();
    }

    // Unchecked: the array must not be empty.
    void pop_back() noexcept {
        --size_;
        holder(*this, size_ + front_).pop_back();
        if (size_ == 0) truncate_all();
    }

    // Keeps the first `count` elements (at most size()).
    void truncate(std::size_t count) noexcept {
        while (size_ > count) pop_back();
    }

    // Drops the first element (unchecked: the array must not be empty). It
    // stays where it is, as the caller left it, until its segment goes
    // whole; the first segment while it holds every element is compacted
    // once its dropped elements outnumber the others. So the elements move,
    // amortised, at most once, and a dropped one waits among fewer than
    // SEGMENT others, or fewer than the elements kept.
    void pop_front() noexcept {
        ++front_;
        --size_;
        if (size_ == 0) {
            truncate_all();
        } else if (front_ == SEGMENT && tail_.size() > spent_) {
            head_ = std::move(tail_[spent_]);
            ++spent_;
            front_ = 0;
            // The spent segments go once they outnumber the others, so that
            // each segment moves at most once, amortised.
            if (2 * spent_ > tail_.size()) {
                tail_.erase(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(spent_));
                spent_ = 0;
            }
        } else if (front_ > size_ && front_ + size_ == head_.size()) {
            head_.erase(head_.begin(), head_.begin() + static_cast<std::ptrdiff_t>(front_));
            front_ = 0;
        }
    }

private:
    // The vector that holds (or is to hold) raw element r, counted from the
    // start of the first segment.
    template <class Self>
    static auto& holder(Self& self, std::size_t r) noexcept {
        return r < SEGMENT ? self.head_ : self.tail_[self.spent_ + r / SEGMENT - 1];
    }
    template <class Self>
    static auto& at_raw(Self& self, std::size_t r) noexcept {
        return holder(self, r)[r % SEGMENT];
    }

    void truncate_all() noexcept {
        head_.clear();
        for (std::vector<T>& segment : tail_) segment.clear();
        front_ = 0;
    }

    // Once there is a tail (past the spent segments), the head and every
    // segment of it have room for SEGMENT elements. Before, the head counts
    // for SEGMENT at most, however much room its vector holds: the elements
    // past it go to the tail.
    std::size_t capacity() const noexcept {
        if (tail_.size() > spent_) return (tail_.size() - spent_ + 1) * SEGMENT;
        return std::min(head_.capacity(), SEGMENT);
    }

    // Elements 0 .. SEGMENT - 1, grown geometrically; the first `front_` were
    // dropped.
    std::vector<T> head_;
    // The segments after the head, allocated whole; the last ones may be
    // empty. The first `spent_` are not the array's: their elements went to
    // the head, as pop_front took each of them in turn.
    std::vector<std::vector<T>> tail_;
    std::size_t spent_ = 0;
    std::size_t front_ = 0;
    std::size_t size_ = 0;
};

}  // namespace vexa
