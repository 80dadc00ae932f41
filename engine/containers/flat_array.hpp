#pragma once
// FlatArray<T>: SegmentedArray's interface over one vector, for small
// elements that are cheap to move as it grows: indexing costs one load and
// no test, and a walk is one span.
//
// Dropping the first element (pop_front) moves none at once: it stays where
// it is, as the caller left it, until the dropped elements outnumber the
// others, when the kept ones move down together. So each element moves, for
// it, at most once amortised. Not copyable: a copy is made element by
// element by its owner, which knows which ones to copy.

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace vexa {

template <class T>
class FlatArray {
    static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>);

public:
    FlatArray() = default;
    FlatArray(const FlatArray&) = delete;
    FlatArray& operator=(const FlatArray&) = delete;
    // A moved-from array is empty (a moved-from vector is).
    FlatArray(FlatArray&& other) noexcept
        : elements_(std::move(other.elements_)), front_(std::exchange(other.front_, 0)) {}
    FlatArray& operator=(FlatArray&& other) noexcept {
        if (this != &other) {
            elements_ = std::move(other.elements_);
            front_ = std::exchange(other.front_, 0);
        }
        return *this;
    }

    std::size_t size() const noexcept { return elements_.size() - front_; }
    bool empty() const noexcept { return size() == 0; }

    // Unchecked: `i` must be below size().
    const T& operator[](std::size_t i) const noexcept { return elements_[i + front_]; }
    T& operator[](std::size_t i) noexcept { return elements_[i + front_]; }

    // The elements from i (below size()) on.
    std::span<const T> segment_from(std::size_t i) const noexcept {
        return std::span<const T>(elements_).subspan(i + front_);
    }
    std::span<T> segment_from(std::size_t i) noexcept { return std::span<T>(elements_).subspan(i + front_); }

    // Room for `count` elements in all, so that pushing up to that many
    // cannot fail; never grows by less than doubling. No element changes; a
    // failure leaves them as they were.
    void reserve(std::size_t count) {
        const std::size_t raw = count + front_;
        if (raw > elements_.capacity()) elements_.reserve(std::max(raw, 2 * elements_.capacity()));
    }

    // Appends `value`; a failure leaves the array as it was, and with room
    // made by reserve there is none.
    T& push_back(T&& value) {
        reserve(size() + 1);
        return elements_.emplace_back(std::move(value));
    }

    // Unchecked: the array must not be empty.
    void pop_back() noexcept {
        elements_.pop_back();
        if (elements_.size() == front_) clear();
    }

    // Keeps the first `count` elements (at most size()).
    void truncate(std::size_t count) noexcept {
        while (size() > count) pop_back();
    }

    // Drops the first element (unchecked: the array must not be empty).
    void pop_front() noexcept {
        ++front_;
        if (elements_.size() == front_) {
            clear();
        } else if (front_ > size()) {
            elements_.erase(elements_.begin(), elements_.begin() + static_cast<std::ptrdiff_t>(front_));
            front_ = 0;
        }
    }

private:
    void clear() noexcept {
        elements_.clear();
        front_ = 0;
    }

    // The first `front_` were dropped.
    std::vector<T> elements_;
    std::size_t front_ = 0;
};

}  // namespace vexa
