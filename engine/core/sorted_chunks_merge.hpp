/*
 * Merges an ascending run of items, where equal keys may repeat in a row, into a SortedChunks in
 * two calls. prepare_merge chooses how the merge will go and makes every allocation for it in a
 * Merge, leaving the entries untouched. commit_merge must then be called with the same items and
 * skip test, and applies that Merge. There are three paths: an inline store whose room was
 * counted; a chunked store changed in place, using room reserved in chunks, spare chunks for a
 * tail and rebuilt chunks cut into pieces; or a whole new list that replaces the store.
 */
#pragma once
// The two halves of SortedChunks' merge (see sorted_chunks.hpp, which
// includes this file): `prepare_merge` does every allocation a merge needs and
// changes no entry, `commit_merge` then adds the items by steps that cannot
// fail.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/unwind/fault.hpp"

namespace vexa {

// `count` includes skipped items, so it is only an upper bound on what is added.
template <class Entry, class KeyOf, std::size_t INLINE>
template <class It, class Skip>
auto SortedChunks<Entry, KeyOf, INLINE>::prepare_merge(It first, It last, Skip&& skip) -> Merge {
    Merge merge;
    while (first != last && skip(*first)) ++first;
    // Every item was skipped, so the Merge is returned with neither flag set and commit_merge does
    // nothing.
    if (first == last) return merge;
    const auto count = static_cast<std::size_t>(std::distance(first, last));
    if (!chunked()) {
        // count_fresh stops one past the free room, which is enough to tell fit from overflow.
        // With INLINE 8 and 6 held, it stops at 3 fresh keys, and 6 + 3 > 8 sends the merge down
        // the whole path.
        merge.in_place = size() + count_fresh(first, last, skip, INLINE - size() + 1) <= INLINE;
    } else if (count == 1 && size() != 0 && prepare_one(merge, key(*first))) {
        merge.in_place = true;
    } else if (size() != 0 && (last_key() < key(*first) || count * 16 < size())) {
        prepare_in_place(merge, first, last, skip);
        merge.in_place = true;
    }
    if (merge.in_place) return merge;
    // One merge pass into a list of its own, cut into chunks as it fills.
    Builder merged(size() + count);
    // for_each visits the entries in key order, and `first` advances through the items alongside
    // them; the items left over lie past the last entry.
    for_each([&](const Entry& e) { merge_chunk_entry(merged, e, first, last, skip); });
    for (; first != last; ++first)
        if (!skip(*first)) append_or_add(merged, *first);
    merge.whole = true;
    // A result that fits INLINE goes back to the inline form, even when the store was chunked.
    if (merged.size() > INLINE)
        merge.whole_chunked = merged.take();
    else
        merge.whole_entries = merged.entries();
    return merge;
}

template <class Entry, class KeyOf, std::size_t INLINE>
template <class It, class Skip>
void SortedChunks<Entry, KeyOf, INLINE>::commit_merge(Merge&& merge, It first, It last, Skip&& skip) {
    if (merge.whole) {
        clear();
        if (merge.whole_chunked) {
            store_.chunked = merge.whole_chunked.release();
            count_ = CHUNKED;
        } else {
            std::copy(merge.whole_entries.begin(), merge.whole_entries.end(), store_.entries.begin());
            count_ = merge.whole_entries.size();
        }
        return;
    }
    if (!merge.in_place) return;
    if (!chunked()) {
        // The room was counted: no insertion leaves the inline form.
        for (; first != last; ++first) {
            if (skip(*first)) continue;
            // A key inserted by an earlier repeat of it is found here, so the repeat adds its bias
            // instead of inserting again.
            if (Entry* held = find(key(*first)))
                held->bias += first->bias;
            else
                find_or_insert(*first);
        }
        return;
    }
    Chunked& c = *store_.chunked;
    // Both values are read before any append, so the split between tail items and the rest stays
    // where prepare_in_place drew it while lasts.back() moves.
    const std::size_t last_chunk = c.chunks.size() - 1;
    const Key highest = c.lasts.back();
    // Rebuilt chunks are listed in ascending chunk order, so only the back one can be the last
    // chunk.
    const bool last_rebuilt = !merge.rebuilt.empty() && merge.rebuilt.back().chunk == last_chunk;
    auto rebuilt = merge.rebuilt.begin();
    auto spare = merge.spare.begin();
    for (; first != last; ++first) {
        if (skip(*first)) continue;
        const Key k = key(*first);
        if (k >= highest) {
            // The last key, or past it (the items' tail): added there or
            // appended, unless the last chunk was rebuilt with them.
            if (last_rebuilt) continue;
            // lasts.back() follows the appends, so a repeated tail key adds its bias to the entry
            // just appended.
            if (c.lasts.back() == k) {
                c.chunks.back().back().bias += first->bias;
                continue;
            }
            // A full last chunk takes the next spare. With CHUNK_MAX 64, a last chunk of 60 and 70
            // tail keys, 4 fill the chunk, one spare takes 64 and a second takes 2.
            if (c.chunks.back().size() >= CHUNK_MAX) {
                check(spare != merge.spare.end(), "term list merge prepared too few spare chunks");
                c.chunks.push_back(std::move(*spare++));
                c.lasts.push_back(k);
            }
            c.chunks.back().push_back(*first);
            c.lasts.back() = k;
            ++c.size;
            continue;
        }
        // Items below `highest` come before every tail item, so lasts is still unchanged here and
        // the chunk indices never fall; the rebuilt cursor therefore only moves forward.
        const std::size_t ci = c.chunk_for(k);
        while (rebuilt != merge.rebuilt.end() && rebuilt->chunk < ci) ++rebuilt;
        // A rebuilt chunk already holds this item in its pieces.
        if (rebuilt != merge.rebuilt.end() && rebuilt->chunk == ci) continue;
        Chunk& chunk = c.chunks[ci];
        Entry* at = lower(std::span<Entry>(chunk), k);
        if (at != chunk.data() + chunk.size() && key(*at) == k) {
            at->bias += first->bias;
        } else {
            chunk.insert(chunk.begin() + (at - chunk.data()), *first);
            ++c.size;
        }
    }
    // The rebuilt chunks take their places, the last first, so that the
    // indices of the others still hold.
    for (auto r = merge.rebuilt.rbegin(); r != merge.rebuilt.rend(); ++r) {
        const std::size_t ci = r->chunk;
        // The pieces hold the chunk's old entries plus its new ones, so the size is corrected by
        // the difference.
        c.size = c.size - c.chunks[ci].size() + r->entries;
        c.lasts[ci] = key(r->pieces.front().back());
        for (std::size_t p = 1; p < r->pieces.size(); ++p)
            c.lasts.insert(c.lasts.begin() + static_cast<std::ptrdiff_t>(ci + p), key(r->pieces[p].back()));
        c.chunks[ci].swap(r->pieces.front());
        c.chunks.insert(c.chunks.begin() + static_cast<std::ptrdiff_t>(ci + 1),
                        std::make_move_iterator(r->pieces.begin() + 1), std::make_move_iterator(r->pieces.end()));
    }
}

template <class Entry, class KeyOf, std::size_t INLINE>
template <class It, class Skip>
std::size_t SortedChunks<Entry, KeyOf, INLINE>::count_fresh(It first, It last, Skip& skip, std::size_t enough) const {
    std::size_t fresh = 0;
    bool seen = false;
    Key previous{};
    for (; first != last && fresh < enough; ++first) {
        if (skip(*first)) continue;
        const Key k = key(*first);
        if ((seen && k == previous) || find(k)) continue;
        seen = true;
        previous = k;
        ++fresh;
    }
    return fresh;
}

template <class Entry, class KeyOf, std::size_t INLINE>
template <class Out, class It, class Skip>
void SortedChunks<Entry, KeyOf, INLINE>::merge_chunk_entry(Out& merged, const Entry& e, It& first, It last,
                                                           Skip& skip) {
    // `first` is taken by reference. Items below e's key are added before e, and items equal to it
    // add their bias to e's copy, so calls over ascending entries consume the items in a single
    // pass.
    for (; first != last && key(*first) < key(e); ++first)
        if (!skip(*first)) append_or_add(merged, *first);
    merged.push_back(e);
    for (; first != last && key(*first) == key(e); ++first)
        if (!skip(*first)) merged.back().bias += first->bias;
}

template <class Entry, class KeyOf, std::size_t INLINE>
bool SortedChunks<Entry, KeyOf, INLINE>::prepare_one(Merge& merge, Key k) {
    Chunked& c = *store_.chunked;
    if (k == c.lasts.back()) return true;
    if (k > c.lasts.back()) {
        if (c.chunks.back().size() < CHUNK_MAX) {
            make_room(c.chunks.back(), 1, CHUNK_MAX);
        } else {
            merge.spare.emplace_back().reserve(CHUNK_MAX);
            make_room(c.chunks, 1);
            make_room(c.lasts, 1);
        }
        return true;
    }
    Chunk& chunk = c.chunks[c.chunk_for(k)];
    const Entry* at = lower(std::span<const Entry>(chunk), k);
    if (at != chunk.data() + chunk.size() && key(*at) == k) return true;
    if (chunk.size() >= CHUNK_MAX) return false;
    make_room(chunk, 1, CHUNK_MAX);
    return true;
}

template <class Entry, class KeyOf, std::size_t INLINE>
template <class It, class Skip>
void SortedChunks<Entry, KeyOf, INLINE>::prepare_in_place(Merge& merge, It first, It last, Skip& skip) {
    Chunked& c = *store_.chunked;
    const std::size_t last_chunk = c.chunks.size() - 1;
    const Key highest = c.lasts.back();
    // New keys per chunk, settled chunk by chunk (the items ascend); the
    // last chunk's count waits for the keys past it.
    std::size_t group = c.chunks.size(), group_fresh = 0, last_fresh = 0, past = 0;
    auto settle = [&] {
        if (group_fresh == 0) return;
        if (group == last_chunk) {
            last_fresh = group_fresh;
            return;
        }
        // With CHUNK_MAX 64, a chunk of 62 that gets 3 new keys needs 65 entries and is rebuilt;
        // with 2 new keys it only gets room.
        const std::size_t entries = c.chunks[group].size() + group_fresh;
        if (entries > CHUNK_MAX)
            merge.rebuilt.push_back({group, entries, {}});
        else
            make_room(c.chunks[group], group_fresh, CHUNK_MAX);
    };
    bool seen = false;
    Key previous{};
    for (It it = first; it != last; ++it) {
        if (skip(*it)) continue;
        const Key k = key(*it);
        if (seen && k == previous) continue;
        seen = true;
        previous = k;
        if (k > highest) {
            ++past;
            continue;
        }
        if (k == highest) continue;  // held, and found without a search
        const std::size_t ci = c.chunk_for(k);
        const Chunk& chunk = c.chunks[ci];
        const Entry* at = lower(std::span<const Entry>(chunk), k);
        if (at != chunk.data() + chunk.size() && key(*at) == k) continue;
        if (ci != group) {
            settle();
            group = ci;
            group_fresh = 0;
        }
        ++group_fresh;
    }
    settle();
    if (last_fresh != 0) {
        // When the last chunk gets new keys, the tail keys join the same count, so both go into
        // one rebuild or one reservation.
        const std::size_t entries = c.chunks[last_chunk].size() + last_fresh + past;
        if (entries > CHUNK_MAX)
            merge.rebuilt.push_back({last_chunk, entries, {}});
        else
            make_room(c.chunks[last_chunk], last_fresh + past, CHUNK_MAX);
    }
    std::size_t new_chunks = 0;
    if (past != 0 && last_fresh == 0) {
        const std::size_t in_last = std::min(past, CHUNK_MAX - c.chunks.back().size());
        make_room(c.chunks.back(), in_last, CHUNK_MAX);
        const std::size_t spares = (past - in_last + CHUNK_MAX - 1) / CHUNK_MAX;
        if (spares != 0) {
            merge.spare.resize(spares);
            for (Chunk& chunk : merge.spare) chunk.reserve(CHUNK_MAX);
            new_chunks += spares;
        }
    }
    It it = first;
    for (typename Merge::Rebuilt& r : merge.rebuilt) {
        if (r.chunk > 0)
            while (it != last && key(*it) <= c.lasts[r.chunk - 1]) ++it;
        std::vector<Entry> merged;
        merged.reserve(r.entries);
        for (const Entry& e : c.chunks[r.chunk]) merge_chunk_entry(merged, e, it, last, skip);
        if (r.chunk == last_chunk)
            for (; it != last; ++it)
                if (!skip(*it)) append_or_add(merged, *it);
        check(merged.size() == r.entries, "rebuilt chunk miscounted");
        // The pieces are cut evenly rather than filled: 130 entries with CHUNK_MAX 64 make 3
        // pieces ending at 43, 86 and 130.
        const std::size_t parts = (merged.size() + CHUNK_MAX - 1) / CHUNK_MAX;
        r.pieces.reserve(parts);
        for (std::size_t p = 0, start = 0; p < parts; ++p) {
            const std::size_t stop = merged.size() * (p + 1) / parts;
            r.pieces.emplace_back(merged.begin() + static_cast<std::ptrdiff_t>(start),
                                  merged.begin() + static_cast<std::ptrdiff_t>(stop));
            start = stop;
        }
        new_chunks += parts - 1;
    }
    // This reserves room for every piece past the first and for every spare chunk, which
    // commit_merge's inserts and push_backs rely on.
    make_room(c.chunks, new_chunks);
    make_room(c.lasts, new_chunks);
}

}  // namespace vexa
