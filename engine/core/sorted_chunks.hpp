#pragma once
// SortedChunks: entries kept in ascending key order, each key at most once.
//
// The entries live in chunks of at most CHUNK_MAX entries. An insertion in the
// middle moves the tail of one chunk, not of the whole list, so adding n
// entries one at a time costs O(n log n) in any order instead of O(n^2); an
// entry whose key is above every held key is appended in O(1). Walks visit the
// chunks in order, so the observable order is that of a plain sorted list.
//
// References to entries stay valid until the next insertion or removal.
// Every chunk is non-empty; an empty list holds no chunk and no allocation.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/unwind/fault.hpp"

namespace vexa {

// `KeyOf` is a stateless functor giving the (integral) key of an entry.
template <class Entry, class KeyOf>
class SortedChunks {
public:
    using Key = decltype(KeyOf{}(std::declval<const Entry&>()));
    using Chunk = std::vector<Entry>;

    static constexpr std::size_t CHUNK_MAX = 256;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    void clear() noexcept {
        chunks_.clear();
        lasts_.clear();
        size_ = 0;
    }

    // The highest key held; the list must not be empty.
    Key last_key() const {
        check(size_ != 0, "last key of an empty term list");
        return lasts_.back();
    }
    Key first_key() const {
        check(size_ != 0, "first key of an empty term list");
        return key(chunks_.front().front());
    }

    const Entry* find(Key k) const {
        if (size_ == 0) return nullptr;
        std::size_t ci = chunk_for(k);
        if (ci == chunks_.size()) return nullptr;
        const Chunk& c = chunks_[ci];
        auto it = lower(c, k);
        return (it != c.end() && key(*it) == k) ? &*it : nullptr;
    }
    Entry* find(Key k) { return const_cast<Entry*>(std::as_const(*this).find(k)); }

    // The entry of key(fresh), inserted as `fresh` when absent.
    Entry& find_or_insert(const Entry& fresh) {
        const Key k = key(fresh);
        if (size_ == 0 || lasts_.back() < k) return push_back(fresh);
        const std::size_t ci = chunk_for(k);  // below chunks_.size(): the last key is >= k
        Chunk& c = chunks_[ci];
        auto it = lower(c, k);
        if (it != c.end() && key(*it) == k) return *it;
        const auto pos = static_cast<std::size_t>(it - c.begin());
        c.insert(it, fresh);
        ++size_;
        if (c.size() <= CHUNK_MAX) return c[pos];
        // Split the full chunk in halves; the new entry is in one of them.
        const std::size_t half = c.size() / 2;
        Chunk tail(std::make_move_iterator(c.begin() + static_cast<std::ptrdiff_t>(half)),
                   std::make_move_iterator(c.end()));
        lasts_.reserve(lasts_.size() + 1);  // so the two inserts below fail together or not at all
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(ci + 1), std::move(tail));
        chunks_[ci].resize(half);
        lasts_.insert(lasts_.begin() + static_cast<std::ptrdiff_t>(ci), key(chunks_[ci].back()));
        return pos < half ? chunks_[ci][pos] : chunks_[ci + 1][pos - half];
    }

    // Appends an entry whose key is above every held key.
    Entry& push_back(const Entry& entry) {
        check(size_ == 0 || lasts_.back() < key(entry), "term appended out of key order");
        if (chunks_.empty() || chunks_.back().size() >= CHUNK_MAX) {
            chunks_.emplace_back();
            lasts_.push_back(key(entry));
            // The first chunk starts small (most stores hold few terms); later
            // ones are filled by appends, so they get their full room at once.
            if (chunks_.size() > 1) chunks_.back().reserve(CHUNK_MAX);
        }
        ++size_;
        lasts_.back() = key(entry);
        return chunks_.back().emplace_back(entry);
    }

    // Adds the biases of [first, last) into the list. The items ascend by key
    // and may repeat a key, in the order in which they apply; items for which
    // `skip` is true are left out. A held key's bias is increased by each of
    // its items in turn; a new key is inserted with its first item and then
    // increased by the others. Picks per-item insertion, appending, or one
    // merge pass by size, so the cost is O(items log n) or O(n + items).
    template <class It, class Skip>
    void merge_in(It first, It last, Skip&& skip) {
        while (first != last && skip(*first)) ++first;
        if (first == last) return;
        const auto count = static_cast<std::size_t>(std::distance(first, last));
        if (size_ == 0 || lasts_.back() < key(*first)) {
            for (; first != last; ++first) {
                if (skip(*first)) continue;
                if (size_ != 0 && lasts_.back() == key(*first))
                    chunks_.back().back().bias += first->bias;
                else
                    push_back(*first);
            }
            return;
        }
        if (count * 16 < size_) {
            for (; first != last; ++first) {
                if (skip(*first)) continue;
                if (Entry* held = find(key(*first)))
                    held->bias += first->bias;
                else
                    find_or_insert(*first);
            }
            return;
        }
        std::vector<Entry> merged;
        merged.reserve(size_ + count);
        for (const Chunk& c : chunks_) {
            for (const Entry& e : c) {
                for (; first != last && key(*first) < key(e); ++first)
                    if (!skip(*first)) append_or_add(merged, *first);
                merged.push_back(e);
                for (; first != last && key(*first) == key(e); ++first)
                    if (!skip(*first)) merged.back().bias += first->bias;
            }
        }
        for (; first != last; ++first)
            if (!skip(*first)) append_or_add(merged, *first);
        assign_sorted(std::move(merged));
    }

    // Replaces the contents by `entries`, which must be strictly ascending.
    void assign_sorted(std::vector<Entry>&& entries) {
        clear();
        if (entries.empty()) return;
        for (std::size_t i = 1; i < entries.size(); ++i)
            check(key(entries[i - 1]) < key(entries[i]), "term list built from unsorted entries");
        size_ = entries.size();
        if (entries.size() <= CHUNK_MAX) {
            lasts_.push_back(key(entries.back()));
            chunks_.push_back(std::move(entries));
            return;
        }
        chunks_.reserve((entries.size() + CHUNK_MAX - 1) / CHUNK_MAX);
        lasts_.reserve(chunks_.capacity());
        for (std::size_t start = 0; start < entries.size(); start += CHUNK_MAX) {
            const std::size_t stop = std::min(entries.size(), start + CHUNK_MAX);
            chunks_.emplace_back(entries.begin() + static_cast<std::ptrdiff_t>(start),
                                 entries.begin() + static_cast<std::ptrdiff_t>(stop));
            lasts_.push_back(key(chunks_.back().back()));
        }
    }

    // Removes every entry for which `drop` is true; the others keep their order.
    template <class Pred>
    void erase_if(Pred&& drop) {
        std::size_t kept_chunks = 0;
        for (Chunk& c : chunks_) {
            size_ -= std::erase_if(c, drop);
            if (!c.empty()) {
                if (&chunks_[kept_chunks] != &c) chunks_[kept_chunks] = std::move(c);
                ++kept_chunks;
            }
        }
        chunks_.resize(kept_chunks);
        lasts_.clear();
        for (const Chunk& c : chunks_) lasts_.push_back(key(c.back()));
    }

    template <class Fn>
    void for_each(Fn&& fn) const {
        for (const Chunk& c : chunks_)
            for (const Entry& e : c) fn(e);
    }
    template <class Fn>
    void for_each_mut(Fn&& fn) {
        for (Chunk& c : chunks_)
            for (Entry& e : c) fn(e);
    }

    // A position in the walk: chunk number and place within it.
    struct Cursor {
        std::size_t chunk = 0;
        std::size_t pos = 0;
    };
    // The entry at `cursor`, or null at the end.
    const Entry* at(const Cursor& cursor) const {
        return cursor.chunk < chunks_.size() && cursor.pos < chunks_[cursor.chunk].size()
                   ? &chunks_[cursor.chunk][cursor.pos]
                   : nullptr;
    }
    void advance(Cursor& cursor) const {
        if (cursor.chunk >= chunks_.size()) return;
        if (++cursor.pos >= chunks_[cursor.chunk].size()) {
            ++cursor.chunk;
            cursor.pos = 0;
        }
    }
    // The first position whose key is not below `k`.
    Cursor lower_bound(Key k) const {
        const std::size_t ci = chunk_for(k);
        if (ci == chunks_.size()) return Cursor{ci, 0};
        return Cursor{ci, static_cast<std::size_t>(lower(chunks_[ci], k) - chunks_[ci].begin())};
    }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        const_iterator(const SortedChunks* list, Cursor cursor) : list_(list), cursor_(cursor) {}
        reference operator*() const { return *list_->at(cursor_); }
        pointer operator->() const { return list_->at(cursor_); }
        const_iterator& operator++() {
            list_->advance(cursor_);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const {
            return cursor_.chunk == other.cursor_.chunk && cursor_.pos == other.cursor_.pos;
        }

    private:
        const SortedChunks* list_ = nullptr;
        Cursor cursor_;
    };

    const_iterator begin() const { return const_iterator(this, Cursor{0, 0}); }
    const_iterator end() const { return const_iterator(this, Cursor{chunks_.size(), 0}); }

private:
    static Key key(const Entry& e) { return KeyOf{}(e); }

    static void append_or_add(std::vector<Entry>& out, const Entry& item) {
        if (!out.empty() && key(out.back()) == key(item))
            out.back().bias += item.bias;
        else
            out.push_back(item);
    }

    static typename Chunk::const_iterator lower(const Chunk& c, Key k) {
        return std::partition_point(c.begin(), c.end(), [k](const Entry& e) { return key(e) < k; });
    }
    static typename Chunk::iterator lower(Chunk& c, Key k) {
        return std::partition_point(c.begin(), c.end(), [k](const Entry& e) { return key(e) < k; });
    }
    // The first chunk whose last key is not below k; chunks_.size() when none.
    std::size_t chunk_for(Key k) const {
        return static_cast<std::size_t>(std::lower_bound(lasts_.begin(), lasts_.end(), k) - lasts_.begin());
    }

    std::vector<Chunk> chunks_;
    // The last key of each chunk, searched without touching the chunks.
    std::vector<Key> lasts_;
    std::size_t size_ = 0;
};

}  // namespace vexa
