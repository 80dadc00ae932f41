/*
 * Keeps the biases of multi-variable terms in an open-addressing hash table. `entries_` records
 * each term's start and length in the shared `ids_` pool, its hash and its bias, and `slots_` maps
 * a masked hash to 1 plus the entry's index. Lookups sort the ids, hash them with `hash_ids` and
 * probe linearly until they reach an empty slot or an entry with the same hash and ids.
 * `at_sorted` grows `slots_` before probing and then fills the empty slot it found through
 * `append_entry`. `clean` and `reset_to_entries` rebuild the pool and re-index it from the stored
 * hashes.
 */
#include "engine/core/higher_order.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <functional>
#include <limits>

#include "engine/core/debug_text.hpp"
#include "engine/core/linear.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// The table is a power of two in size, so `hash & mask` picks the home slot.
constexpr std::size_t MIN_SLOTS = 8;

// Parses a canonical text key (decimal pieces without sign or leading zeros,
// ascending). Returns false for anything else.
bool parse_key(std::string_view key, std::vector<VarId>& out) {
    // For example, "1-3-3" gives [1, 3, 3]. "3-1", "01", "" and "1-" all fail: the last two on an
    // empty piece.
    out.clear();
    std::size_t start = 0;
    while (true) {
        // `find` gives npos when no '-' is left, and the min clamps it so that the last piece runs
        // to the end.
        const std::size_t stop = std::min(key.find('-', start), key.size());
        const std::string_view piece = key.substr(start, stop - start);
        VarId id = 0;
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
        if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size()) return false;
        // Only "0" may start with a zero, so each term has exactly one accepted text form.
        if (piece.size() > 1 && piece.front() == '0') return false;
        // Equal neighbours pass, so repeated factors are allowed; only a decrease rejects.
        if (!out.empty() && out.back() > id) return false;
        out.push_back(id);
        if (stop == key.size()) return true;
        start = stop + 1;
    }
}

}  // namespace

HigherOrder HigherOrder::with_capacity(std::size_t n) {
    HigherOrder store;
    store.entries_.reserve(n);
    // With n == 0, `slots_` stays empty; `get` returns early on no entries, and `at_sorted`
    // rehashes before it probes.
    if (n != 0) store.rehash(n);
    return store;
}

std::uint64_t HigherOrder::hash_ids(std::span<const VarId> ids) noexcept {
    // The seed is scaled by the id count, so the length enters the hash.
    std::uint64_t h = 0x9E37'79B9'7F4A'7C15ull * (ids.size() + 1);
    for (VarId id : ids) {
        h ^= id;
        h *= 0xBF58'476D'1CE4'E5B9ull;
        h ^= h >> 31;
    }
    h ^= h >> 29;
    h *= 0x94D0'49BB'1331'11EBull;
    return h ^ (h >> 32);
}

std::size_t HigherOrder::probe(std::span<const VarId> ids, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    // This loop always ends, because the table is kept at least twice the entry count and so
    // always has an empty slot. The four-iterator `std::equal` also requires equal lengths.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t held = slots_[slot];
        if (held == 0) return slot;
        const Entry& e = entries_[held - 1];
        if (e.hash == hash && std::equal(ids.begin(), ids.end(), ids_.begin() + static_cast<std::ptrdiff_t>(e.start),
                                         ids_.begin() + static_cast<std::ptrdiff_t>(e.start + e.len)))
            return slot;
    }
}

void HigherOrder::rehash(std::size_t min_entries) {
    std::size_t capacity = MIN_SLOTS;
    while (capacity < 2 * min_entries) capacity *= 2;
    slots_.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        // Reuses the stored hashes, so the ids are not read again.
        std::size_t slot = entries_[k].hash & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(k + 1);
    }
}

std::size_t HigherOrder::append_entry(std::span<const VarId> sorted_ids, std::uint64_t hash, double bias) {
    check(!sorted_ids.empty(), "higher-order term without variables");
    // Keeps every k + 1 within a uint32 slot value.
    check(entries_.size() < std::numeric_limits<std::uint32_t>::max() - 1, "higher-order store is full");
    const std::size_t start = ids_.size();
    // `std::less` orders any two pointers, so testing a span against an unrelated array is
    // defined.
    const std::less<const VarId*> below;
    const bool own =
        !ids_.empty() && !below(sorted_ids.data(), ids_.data()) && below(sorted_ids.data(), ids_.data() + ids_.size());
    // The entry's room first, so that a failure adds no ids either.
    if (entries_.size() == entries_.capacity()) entries_.reserve(std::max<std::size_t>(4, 2 * entries_.size()));
    if (own) {
        // The ids are part of this store's own pool, which may move as it grows.
        const std::vector<VarId> copy(sorted_ids.begin(), sorted_ids.end());
        ids_.insert(ids_.end(), copy.begin(), copy.end());
    } else {
        ids_.insert(ids_.end(), sorted_ids.begin(), sorted_ids.end());
    }
    entries_.push_back({start, checked_cast<std::uint32_t>(sorted_ids.size()), hash, bias});
    return entries_.size() - 1;
}

double HigherOrder::get(std::span<const VarId> ids) const {
    if (entries_.empty()) return DEFAULT_BIAS;
    if (!std::is_sorted(ids.begin(), ids.end())) {
        std::vector<VarId> sorted(ids.begin(), ids.end());
        std::sort(sorted.begin(), sorted.end());
        return get(sorted);
    }
    const std::uint32_t held = slots_[probe(ids, hash_ids(ids))];
    return held == 0 ? DEFAULT_BIAS : entries_[held - 1].bias;
}

double HigherOrder::get_key(std::string_view key) const {
    std::vector<VarId> ids;
    return parse_key(key, ids) ? get(ids) : DEFAULT_BIAS;
}

double& HigherOrder::at(std::span<const VarId> ids) {
    if (std::is_sorted(ids.begin(), ids.end())) return at_sorted(ids);
    std::vector<VarId> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return at_sorted(sorted);
}

double& HigherOrder::at_sorted(std::span<const VarId> sorted_ids) {
    check(!sorted_ids.empty(), "higher-order term without variables");
    // Growth happens before the probe, because a rehash after it would make the found empty slot
    // meaningless. With 4 entries and 8 slots, 8 < 10, so the table rehashes to 16.
    if (slots_.size() < 2 * (entries_.size() + 1)) rehash(entries_.size() + 1);
    const std::uint64_t hash = hash_ids(sorted_ids);
    const std::size_t slot = probe(sorted_ids, hash);
    // A term already held keeps its bias; a new one starts at 0.0, so adding a zero bias still
    // leaves an entry.
    if (slots_[slot] != 0) return entries_[slots_[slot] - 1].bias;
    const std::size_t k = append_entry(sorted_ids, hash, 0.0);
    slots_[slot] = static_cast<std::uint32_t>(k + 1);
    return entries_[k].bias;
}

double& HigherOrder::at_key(std::string_view key) {
    std::vector<VarId> ids;
    // `parse_key` accepts ascending ids only, which meets `at_sorted`'s precondition.
    check(parse_key(key, ids), "higher-order key does not parse");
    return at_sorted(ids);
}

void HigherOrder::add(const HigherOrder& other) {
    // Adding a store to itself copies it first, because `at_sorted` would grow `entries_` and
    // `ids_` while the loop reads them.
    if (&other == this) {
        const HigherOrder copy = other;
        add(copy);
        return;
    }
    // After this, `slots_` has at least 2 * (size + size of other) slots and both vectors have
    // room, so no call in the loop rehashes or reallocates.
    reserve_add(other);
    for (std::size_t k = 0; k < other.entries_.size(); ++k) at_sorted(other.ids(k)) += other.entries_[k].bias;
}

void HigherOrder::reserve_add(const HigherOrder& other) {
    // This is an upper bound: terms held by both stores merge into one entry.
    const std::size_t most = entries_.size() + other.entries_.size();
    check(most < std::numeric_limits<std::uint32_t>::max() - 1, "higher-order store is full");
    auto make_room = [](auto& v, std::size_t extra) {
        // Growing to at least double the capacity keeps repeated `reserve_add` calls amortised
        // linear.
        if (v.capacity() - v.size() < extra) v.reserve(std::max(v.size() + extra, 2 * v.capacity()));
    };
    make_room(entries_, other.entries_.size());
    make_room(ids_, other.ids_.size());
    if (slots_.size() < 2 * most) rehash(most);
}

void HigherOrder::scale(double factor) {
    // A zero factor resets the store to empty rather than leaving zero entries.
    if (is_zero_bias(factor)) {
        *this = HigherOrder();
        return;
    }
    for (Entry& e : entries_) e.bias *= factor;
}

void HigherOrder::negate() {
    for (Entry& e : entries_) e.bias = -e.bias;
}

// Copies only the surviving ids into a new pool, so removed terms leave no gaps; the stored hashes
// carry over.
void HigherOrder::clean() {
    std::vector<Entry> kept;
    std::vector<VarId> kept_ids;
    for (const Entry& e : entries_) {
        if (is_zero_bias(e.bias)) continue;
        kept.push_back({kept_ids.size(), e.len, e.hash, e.bias});
        kept_ids.insert(kept_ids.end(), ids_.begin() + static_cast<std::ptrdiff_t>(e.start),
                        ids_.begin() + static_cast<std::ptrdiff_t>(e.start + e.len));
    }
    reset_to_entries(std::move(kept), std::move(kept_ids));
}

void HigherOrder::reset_to_entries(std::vector<Entry> entries, std::vector<VarId> ids) {
    entries_ = std::move(entries);
    ids_ = std::move(ids);
    // An empty store gets no table, matching a default-constructed one.
    if (entries_.empty())
        slots_.clear();
    else
        rehash(entries_.size());
}

bool HigherOrder::is_zero() const {
    return std::all_of(entries_.begin(), entries_.end(), [](const Entry& e) { return is_zero_bias(e.bias); });
}

std::size_t HigherOrder::degree() const {
    // Zero-bias entries count toward the degree as well.
    check(!entries_.empty(), "degree of an empty higher-order store");
    std::size_t most = 0;
    for (const Entry& e : entries_) most = std::max<std::size_t>(most, e.len);
    return most;
}

bool HigherOrder::identical(const HigherOrder& other) const {
    if (entries_.size() != other.entries_.size()) return false;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        // Compares bias bit patterns, so a NaN matches the same NaN while 0.0 and -0.0 differ;
        // entry order matters too.
        if (std::bit_cast<std::uint64_t>(entries_[k].bias) != std::bit_cast<std::uint64_t>(other.entries_[k].bias))
            return false;
        const std::span<const VarId> a = ids(k), b = other.ids(k);
        if (!std::equal(a.begin(), a.end(), b.begin(), b.end())) return false;
    }
    return true;
}

bool HigherOrder::operator==(const HigherOrder& other) const {
    for (std::size_t k = 0; k < entries_.size(); ++k)
        if (!(entries_[k].bias == other.get(ids(k)))) return false;
    for (std::size_t k = 0; k < other.entries_.size(); ++k)
        if (!(other.entries_[k].bias == get(other.ids(k)))) return false;
    return true;
}

std::span<const VarId> HigherOrder::ids(std::size_t k) const {
    // `at` throws `std::out_of_range` for an index past the end.
    const Entry& e = entries_.at(k);
    return std::span<const VarId>(ids_.data() + e.start, e.len);
}

void HigherOrder::append_key(std::string& out, std::span<const VarId> sorted_ids) {
    char buffer[16];
    for (std::size_t k = 0; k < sorted_ids.size(); ++k) {
        if (k != 0) out += '-';
        // `to_chars` reports an error if the digits do not fit the buffer, and `check` turns that
        // into a fault.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, sorted_ids[k]);
        check(ec == std::errc(), "id formatting failed");
        out.append(buffer, end);
    }
}

std::string HigherOrder::key_text(std::span<const VarId> sorted_ids) {
    std::string out;
    append_key(out, sorted_ids);
    return out;
}

std::vector<VarId> HigherOrder::contribs(std::string_view key) {
    std::vector<VarId> ids;
    std::size_t start = 0;
    while (true) {
        // Unlike `parse_key`, this accepts leading zeros and any order; only a piece that is empty
        // or not decimal faults.
        const std::size_t stop = std::min(key.find('-', start), key.size());
        const std::string_view piece = key.substr(start, stop - start);
        VarId id = 0;
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
        check(!piece.empty() && ec == std::errc() && end == piece.data() + piece.size(),
              "higher-order key piece is not a decimal u32");
        ids.push_back(id);
        if (stop == key.size()) return ids;
        start = stop + 1;
    }
}

void HigherOrder::append_debug(std::string& out) const {
    out += "HigherOrder { entries: {";
    // Entries appear in insertion order, each key quoted and followed by its bias.
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        if (k != 0) out += ", ";
        out += '"';
        append_key(out, ids(k));
        out += "\": ";
        append_debug_number(out, entries_[k].bias);
    }
    out += "} }";
}

}  // namespace vexa
