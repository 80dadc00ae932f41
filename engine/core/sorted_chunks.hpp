#pragma once
// SortedChunks: entries kept in ascending key order, each key at most once.
//
// Up to INLINE entries live inside the object itself, so the many small stores
// of temporary expressions (`1.5 * x` holds one term) cost no allocation.
// Beyond that the entries move to the chunked form on the heap: chunks of at
// most CHUNK_MAX entries, so an insertion in the middle moves the tail of one
// chunk, not of the whole list, and adding n entries one at a time costs
// O(n log n) in any order instead of O(n^2); an entry whose key is above every
// held key is appended in O(1). A store stays chunked until it is cleared or
// reassigned. Walks visit the entries in key order whatever the form.
//
// References to entries stay valid until the next insertion or removal.
// Every chunk is non-empty; an empty list holds no allocation.
//
// A failed insertion or merge (allocation failure) leaves the entries as they
// were: every step that can fail comes before the first change of an entry.
// A merge also comes in two halves, `prepare_merge` (everything that can fail;
// it may reserve room or change the chunk layout, never an entry) and
// `commit_merge` (steps that cannot fail), so that a caller can prepare the
// merges of several lists before changing any of them.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/unwind/fault.hpp"

namespace vexa {

// `KeyOf` is a stateless functor giving the (integral) key of an entry.
template <class Entry, class KeyOf, std::size_t INLINE = 1>
class SortedChunks {
    static_assert(std::is_trivially_copyable_v<Entry> && INLINE >= 1);

public:
    using Key = decltype(KeyOf{}(std::declval<const Entry&>()));
    using Chunk = std::vector<Entry>;

    static constexpr std::size_t CHUNK_MAX = 256;

    SortedChunks() noexcept = default;
    SortedChunks(const SortedChunks& other) : count_(other.count_) {
        if (other.chunked())
            store_.chunked = new Chunked(*other.store_.chunked);
        else
            store_ = other.store_;
    }
    SortedChunks(SortedChunks&& other) noexcept : store_(other.store_), count_(std::exchange(other.count_, 0)) {
        other.store_.to_inline();
    }
    SortedChunks& operator=(const SortedChunks& other) {
        if (this != &other) {
            SortedChunks copy(other);
            swap(copy);
        }
        return *this;
    }
    SortedChunks& operator=(SortedChunks&& other) noexcept {
        if (this != &other) {
            SortedChunks taken(std::move(other));
            swap(taken);
        }
        return *this;
    }
    ~SortedChunks() {
        if (chunked()) delete store_.chunked;
    }
    void swap(SortedChunks& other) noexcept {
        std::swap(store_, other.store_);
        std::swap(count_, other.count_);
    }

    std::size_t size() const noexcept { return chunked() ? store_.chunked->size : count_; }
    bool empty() const noexcept { return size() == 0; }
    void clear() noexcept {
        if (chunked()) delete store_.chunked;
        store_.to_inline();
        count_ = 0;
    }

    // The highest key held; the list must not be empty.
    Key last_key() const {
        check(size() != 0, "last key of an empty term list");
        return chunked() ? store_.chunked->lasts.back() : key(store_.entries[count_ - 1]);
    }
    Key first_key() const {
        check(size() != 0, "first key of an empty term list");
        return key(chunk(0).front());
    }

    const Entry* find(Key k) const {
        if (!chunked()) {
            const std::span<const Entry> held = chunk_or_empty(0);
            const Entry* it = lower(held, k);
            return (it != held.data() + held.size() && key(*it) == k) ? it : nullptr;
        }
        const Chunked& c = *store_.chunked;
        const std::size_t ci = c.chunk_for(k);
        if (ci == c.chunks.size()) return nullptr;
        const Chunk& chunk = c.chunks[ci];
        const Entry* it = lower(std::span<const Entry>(chunk), k);
        return (it != chunk.data() + chunk.size() && key(*it) == k) ? it : nullptr;
    }
    Entry* find(Key k) { return const_cast<Entry*>(std::as_const(*this).find(k)); }

    // The entry of key(fresh), inserted as `fresh` when absent.
    Entry& find_or_insert(const Entry& fresh) {
        const Key k = key(fresh);
        if (size() == 0 || last_key() < k) return push_back(fresh);
        if (!chunked()) {
            Entry* first = store_.entries.data();
            const auto pos = static_cast<std::size_t>(lower(chunk(0), k) - first);
            if (key(first[pos]) == k) return first[pos];  // pos < count_: the last key is >= k
            if (count_ < INLINE) {
                std::move_backward(first + pos, first + count_, first + count_ + 1);
                first[pos] = fresh;
                ++count_;
                return first[pos];
            }
            to_chunked();
        }
        return store_.chunked->insert(fresh);
    }

    // Appends an entry whose key is above every held key.
    Entry& push_back(const Entry& entry) {
        check(size() == 0 || last_key() < key(entry), "term appended out of key order");
        if (!chunked()) {
            if (count_ < INLINE) return store_.entries[count_++] = entry;
            to_chunked();
        }
        return store_.chunked->push_back(entry);
    }

private:
    struct Chunked;

public:
    // What `prepare_merge` made ready: the whole merged list built apart, or
    // room in this list for the items to go in one by one, with the chunks
    // that they would overflow rebuilt apart and spare chunks for appends.
    class Merge {
        friend class SortedChunks;
        struct Rebuilt {
            std::size_t chunk;  // its index before the merge
            std::size_t entries;
            std::vector<Chunk> pieces;
        };
        bool whole = false;
        std::vector<Entry> whole_entries;        // the whole list when it fits inline
        std::unique_ptr<Chunked> whole_chunked;  // else its chunked form
        std::vector<Rebuilt> rebuilt;            // ascending by chunk
        std::vector<Chunk> spare;                // empty, with room for CHUNK_MAX entries
        bool in_place = false;
    };

    // Adds the biases of [first, last) into the list. The items ascend by key
    // and may repeat a key, in the order in which they apply; items for which
    // `skip` is true are left out. A held key's bias is increased by each of
    // its items in turn; a new key is inserted with its first item and then
    // increased by the others. Few items, or items past the last key, go in
    // one by one (O(items log n)); otherwise one merge pass rebuilds the list
    // (O(n + items)).
    template <class It, class Skip>
    void merge_in(It first, It last, Skip&& skip) {
        while (first != last && skip(*first)) ++first;
        if (first == last) return;
        if (std::next(first) == last) {
            // One item: a single insertion, which fails or succeeds whole.
            if (size() == 0 || last_key() < key(*first))
                push_back(*first);
            else if (Entry* held = find(key(*first)))
                held->bias += first->bias;
            else
                find_or_insert(*first);
            return;
        }
        Merge merge = prepare_merge(first, last, skip);
        commit_merge(std::move(merge), first, last, skip);
    }

    // The first half of merge_in: everything that can fail. No entry changes;
    // the list must not change before `commit_merge` gets the same items.
    template <class It, class Skip>
    Merge prepare_merge(It first, It last, Skip&& skip);

    // The second half: the same items, added by steps that cannot fail.
    template <class It, class Skip>
    void commit_merge(Merge&& merge, It first, It last, Skip&& skip);

    // Removes every entry for which `drop` is true; the others keep their order.
    template <class Pred>
    void erase_if(Pred&& drop) {
        if (!chunked()) {
            Entry* first = store_.entries.data();
            count_ = static_cast<std::size_t>(std::remove_if(first, first + count_, drop) - first);
            return;
        }
        Chunked& c = *store_.chunked;
        std::size_t kept_chunks = 0;
        for (Chunk& chunk : c.chunks) {
            c.size -= std::erase_if(chunk, drop);
            if (!chunk.empty()) {
                if (&c.chunks[kept_chunks] != &chunk) c.chunks[kept_chunks] = std::move(chunk);
                ++kept_chunks;
            }
        }
        c.chunks.resize(kept_chunks);
        c.lasts.clear();
        for (const Chunk& chunk : c.chunks) c.lasts.push_back(key(chunk.back()));
    }

    // The entries as one span when they are held in one piece (inline, or a
    // single chunk): the cheapest walk, for small lists.
    std::optional<std::span<const Entry>> contiguous() const {
        if (chunk_count() > 1) return std::nullopt;
        return chunk_or_empty(0);
    }

    // fn(first, last) over the entries: pointers when they are in one piece,
    // the list's own iterators otherwise.
    template <class Fn>
    decltype(auto) over_range(Fn&& fn) const {
        if (const auto piece = contiguous()) return fn(piece->begin(), piece->end());
        return fn(begin(), end());
    }

    template <class Fn>
    void for_each(Fn&& fn) const {
        for (std::size_t ci = 0; ci < chunk_count(); ++ci)
            for (const Entry& e : chunk(ci)) fn(e);
    }
    template <class Fn>
    void for_each_mut(Fn&& fn) {
        for (std::size_t ci = 0; ci < chunk_count(); ++ci)
            for (Entry& e : chunk(ci)) fn(e);
    }

    // A position in the walk: chunk number and place within it (the inline
    // entries are chunk 0).
    struct Cursor {
        std::size_t chunk = 0;
        std::size_t pos = 0;
    };
    // The entry at `cursor`, or null at the end.
    const Entry* at(const Cursor& cursor) const {
        if (cursor.chunk >= chunk_count()) return nullptr;
        const std::span<const Entry> c = chunk(cursor.chunk);
        return cursor.pos < c.size() ? &c[cursor.pos] : nullptr;
    }
    void advance(Cursor& cursor) const {
        if (cursor.chunk >= chunk_count()) return;
        if (++cursor.pos >= chunk(cursor.chunk).size()) {
            ++cursor.chunk;
            cursor.pos = 0;
        }
    }
    // The first position whose key is not below `k`.
    Cursor lower_bound(Key k) const {
        const std::size_t ci = chunked() ? store_.chunked->chunk_for(k) : (size() != 0 && last_key() >= k ? 0 : 1);
        if (ci >= chunk_count()) return Cursor{chunk_count(), 0};
        const std::span<const Entry> c = chunk(ci);
        return Cursor{ci, static_cast<std::size_t>(lower(c, k) - c.data())};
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
    const_iterator end() const { return const_iterator(this, Cursor{chunk_count(), 0}); }

private:
    struct Chunked {
        std::vector<Chunk> chunks;
        // The last key of each chunk, searched without touching the chunks.
        std::vector<Key> lasts;
        std::size_t size = 0;

        // The first chunk whose last key is not below k; chunks.size() when none.
        std::size_t chunk_for(Key k) const {
            return static_cast<std::size_t>(std::lower_bound(lasts.begin(), lasts.end(), k) - lasts.begin());
        }

        Entry& push_back(const Entry& entry) {
            if (chunks.empty() || chunks.back().size() >= CHUNK_MAX) {
                // The first chunk starts small (most stores hold few terms);
                // later ones are filled by appends, so they get their full room.
                Chunk fresh;
                if (!chunks.empty()) fresh.reserve(CHUNK_MAX);
                fresh.push_back(entry);
                make_room(lasts, 1);
                chunks.push_back(std::move(fresh));
                lasts.push_back(key(entry));
            } else {
                chunks.back().push_back(entry);
                lasts.back() = key(entry);
            }
            ++size;
            return chunks.back().back();
        }

        // Inserts `fresh`, whose key is absent and below the last key.
        Entry& insert(const Entry& fresh) {
            const Key k = key(fresh);
            const std::size_t ci = chunk_for(k);  // below chunks.size(): the last key is above k
            Chunk& c = chunks[ci];
            auto it = c.begin() + (lower(std::span<const Entry>(c), k) - c.data());
            if (it != c.end() && key(*it) == k) return *it;
            const auto pos = static_cast<std::size_t>(it - c.begin());
            if (c.size() < CHUNK_MAX) {
                c.insert(it, fresh);
                ++size;
                return c[pos];
            }
            // Split the full chunk in halves, the new entry in one of them:
            // the new half and the room for it first, then the moves.
            const std::size_t half = (c.size() + 1) / 2;
            Chunk tail;
            tail.reserve(CHUNK_MAX);
            make_room(chunks, 1);
            make_room(lasts, 1);
            Chunk& full = chunks[ci];
            const auto middle = full.begin() + static_cast<std::ptrdiff_t>(half);
            if (pos < half) {
                tail.assign(middle - 1, full.end());
                full.erase(middle - 1, full.end());
                full.insert(full.begin() + static_cast<std::ptrdiff_t>(pos), fresh);
            } else {
                tail.assign(middle, full.end());
                full.erase(middle, full.end());
                tail.insert(tail.begin() + static_cast<std::ptrdiff_t>(pos - half), fresh);
            }
            chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(ci + 1), std::move(tail));
            lasts.insert(lasts.begin() + static_cast<std::ptrdiff_t>(ci), key(chunks[ci].back()));
            ++size;
            return pos < half ? chunks[ci][pos] : chunks[ci + 1][pos - half];
        }
    };

    // The inline entries, or the chunked form when count_ is CHUNKED.
    union Storage {
        std::array<Entry, INLINE> entries;
        Chunked* chunked;

        Storage() noexcept : entries{} {}
        void to_inline() noexcept { std::construct_at(&entries); }
    };

    static constexpr std::size_t CHUNKED = ~std::size_t{0};

    static Key key(const Entry& e) { return KeyOf{}(e); }

    bool chunked() const noexcept { return count_ == CHUNKED; }
    std::size_t chunk_count() const noexcept {
        return chunked() ? store_.chunked->chunks.size() : (count_ != 0 ? 1 : 0);
    }
    std::span<const Entry> chunk(std::size_t ci) const {
        if (chunked()) return store_.chunked->chunks[ci];
        return std::span<const Entry>(store_.entries.data(), count_);
    }
    std::span<Entry> chunk(std::size_t ci) {
        if (chunked()) return store_.chunked->chunks[ci];
        return std::span<Entry>(store_.entries.data(), count_);
    }
    std::span<const Entry> chunk_or_empty(std::size_t ci) const {
        return ci < chunk_count() ? chunk(ci) : std::span<const Entry>();
    }

    // Moves the inline entries into a chunked form of their own.
    void to_chunked() {
        auto fresh = std::make_unique<Chunked>();
        fresh->chunks.emplace_back(store_.entries.begin(),
                                   store_.entries.begin() + static_cast<std::ptrdiff_t>(count_));
        fresh->chunks.back().reserve(2 * INLINE + 2);
        fresh->lasts.push_back(key(fresh->chunks.back().back()));
        fresh->size = count_;
        store_.chunked = fresh.release();
        count_ = CHUNKED;
    }

    // A strictly ascending list made by appends in its chunked form, each
    // chunk filled to CHUNK_MAX before the next begins. `expected` bounds the
    // number of entries, so that a small list gets no more room than it
    // holds.
    class Builder {
    public:
        explicit Builder(std::size_t expected) : expected_(expected) {}

        bool empty() const noexcept { return list_->size == 0; }
        std::size_t size() const noexcept { return list_->size; }
        Entry& back() { return list_->chunks.back().back(); }
        void push_back(const Entry& entry) {
            check(empty() || key(back()) < key(entry), "term list built from unsorted entries");
            Chunked& c = *list_;
            if (c.chunks.empty() || c.chunks.back().size() >= CHUNK_MAX) {
                Chunk fresh;
                fresh.reserve(std::clamp<std::size_t>(expected_ > c.size ? expected_ - c.size : 1, 1, CHUNK_MAX));
                make_room(c.chunks, 1);
                make_room(c.lasts, 1);
                c.chunks.push_back(std::move(fresh));
                c.lasts.push_back(key(entry));
            }
            c.chunks.back().push_back(entry);
            c.lasts.back() = key(entry);
            ++c.size;
        }
        // The entries, when there are INLINE or fewer.
        std::vector<Entry> entries() const {
            return list_->chunks.empty() ? std::vector<Entry>() : list_->chunks.front();
        }
        std::unique_ptr<Chunked> take() { return std::move(list_); }

    private:
        std::size_t expected_;
        std::unique_ptr<Chunked> list_ = std::make_unique<Chunked>();
    };

    // Room for `extra` more entries in a vector, grown geometrically (a chunk
    // never beyond CHUNK_MAX).
    template <class T>
    static void make_room(std::vector<T>& v, std::size_t extra, std::size_t cap = ~std::size_t{0}) {
        const std::size_t needed = v.size() + extra;
        if (v.capacity() < needed) v.reserve(std::max(needed, std::min(cap, 2 * v.capacity())));
    }

    // The distinct keys of the items that are not held, counted up to `enough`.
    template <class It, class Skip>
    std::size_t count_fresh(It first, It last, Skip& skip, std::size_t enough) const;

    // Adds `e` to `merged` (a vector or a Builder) after the items below its
    // key, then the items of its key; the items advance past both.
    template <class Out, class It, class Skip>
    static void merge_chunk_entry(Out& merged, const Entry& e, It& first, It last, Skip& skip);

    // Room in a chunked, non-empty list for the one key `k` to go in without
    // a rebuilt chunk; false where that takes one.
    bool prepare_one(Merge& merge, Key k);

    // Room for the items of a chunked, non-empty list to go in one by one:
    // each chunk gets room for its new keys, a chunk they would take past
    // CHUNK_MAX is rebuilt apart with them, and keys past the last one fill
    // the last chunk and then spare chunks.
    template <class It, class Skip>
    void prepare_in_place(Merge& merge, It first, It last, Skip& skip);

    template <class Out>
    static void append_or_add(Out& out, const Entry& item) {
        if (!out.empty() && key(out.back()) == key(item))
            out.back().bias += item.bias;
        else
            out.push_back(item);
    }

    template <class E>
    static E* lower(std::span<E> c, Key k) {
        return std::partition_point(c.data(), c.data() + c.size(), [k](const Entry& e) { return key(e) < k; });
    }

    Storage store_;
    std::size_t count_ = 0;
};

}  // namespace vexa

#include "engine/core/sorted_chunks_merge.hpp"
