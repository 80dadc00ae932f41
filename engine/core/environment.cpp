/*
 * Holds the variables of an environment as an entry vector in insertion order, with two position
 * tables hashed by id and by name. Ids come from next_idx_, which only grows. ids_are_positions_
 * lets id lookups skip the table while each id equals its position. The environment also tracks a
 * count of entries with NaN bounds and a flag that records removals. Insertions check the name,
 * then uniqueness, then bounds and id room before appending. Removals update or rebuild the
 * tables.
 */
#include "engine/core/environment.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>

#include "engine/error/error.hpp"
#include "engine/hashing/sqids.hpp"
#include "engine/unwind/fault.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa {
namespace {

// Relaxed ordering suffices, since each id only has to be distinct.
std::atomic<EnvId> ENV_COUNTER{0};

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_character(char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == ',' || c == '(' || c == ')';
}
// A byte that continues a UTF-8 sequence, 10xxxxxx.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

[[noreturn]] void refuse_record(std::string message) { throw VexaModelError(ErrorKind::Decoding, std::move(message)); }

// The low half chooses the slot: consecutive ids land in consecutive slots,
// so filling or walking an environment in id order stays in cache, and
// folding in the high half keeps ids that share their low bits apart. The
// high half, a multiplicative mix, gives the tag.
std::uint64_t id_hash(VarId id) noexcept {
    // The low 32 bits are id ^ (id >> 16), so id 5 gives slot bits 5. The high 32 bits come from
    // the multiplied id.
    return std::uint64_t{id ^ (id >> 16)} | ((std::uint64_t{id} * 0x9E3779B97F4A7C15ULL) & 0xFFFFFFFF00000000ULL);
}

std::uint64_t name_hash(std::string_view name) noexcept { return std::hash<std::string_view>{}(name); }

// A NaN bound makes the bounds compare unequal to themselves.
bool has_nan_bound(const Variable& variable) noexcept { return !(variable.bounds == variable.bounds); }

}  // namespace

EnvId take_environment_id() noexcept { return ENV_COUNTER.fetch_add(1, std::memory_order_relaxed); }

// Every character is checked as a byte: a character outside ASCII starts with
// a byte of 0x80 or more, which breaks whichever rule reaches it first.
std::optional<std::string_view> variable_name_problem(std::string_view name) noexcept {
    // For example, "1x" fails the first rule and "x-y" fails the second.
    if (name.empty() || !is_ascii_letter(name.front())) return "must start with an alphabetic character.";
    for (char c : name) {
        if (!is_name_character(c)) return "must only contain alphanumeric characters, '_', ',', ')' or '('";
    }
    return std::nullopt;
}

std::string legal_variable_name(std::string_view name) {
    std::string legal;
    legal.reserve(name.size());
    for (char c : name) {
        // Each disallowed byte becomes '_', but continuation bytes are dropped, so a multi-byte
        // character yields a single '_'. For example, "aé" gives "a_". A leading non-letter is not
        // changed.
        if (is_name_character(c))
            legal += c;
        else if (!is_continuation_byte(c))
            legal += '_';
    }
    return legal;
}

Environment::Environment() : id_(take_environment_id()) {}

auto Environment::id_hash_at() const noexcept {
    // Lets a position table rehash by reading the id back from each position.
    return [this](std::uint32_t position) { return id_hash(entries_[position].id); };
}

auto Environment::name_hash_at() const noexcept {
    return [this](std::uint32_t position) { return name_hash(entries_[position].variable.name.view()); };
}

Environment::Environment(EnvId id, VarId next_idx) : id_(id), next_idx_(next_idx) {}

Environment Environment::from_records(std::vector<Entry> entries, VarId next_idx) {
    // The real id is taken only after every record has passed, so a refused record uses up no id.
    Environment env(0, next_idx);
    env.entries_.reserve(entries.size());
    for (Entry& entry : entries) {
        if (entry.id >= next_idx)
            refuse_record("variable id " + decimal(entry.id) + " is not below the next id " + decimal(next_idx));
        if (entry.variable.partner && *entry.variable.partner >= next_idx)
            refuse_record("partner id " + decimal(*entry.variable.partner) + " is not below the next id " +
                          decimal(next_idx));
        if (env.contains(entry.id)) refuse_record("variable id " + decimal(entry.id) + " occurs twice");
        if (env.contains(entry.variable.name.view()))
            refuse_record("variable name " + entry.variable.name.str() + " occurs twice");
        // Passed as checked, since the duplicate tests above have already run.
        env.push(std::move(entry), true);
    }
    // The flag is set only when as many entries as next_idx exist, every id then being below it.
    // Ids 0 and 2 with next_idx 3 give 2 entries, so the environment counts as having removed one.
    env.removal_.set(env.entries_.size() == next_idx);
    env.id_ = take_environment_id();
    return env;
}

Environment Environment::deep_clone() const {
    // The copy gets a fresh id, so it is never the same environment as this one.
    Environment copy(take_environment_id(), next_idx_);
    copy.entries_ = entries_;
    copy.by_id_ = by_id_;
    copy.by_name_ = by_name_;
    copy.ids_are_positions_ = ids_are_positions_;
    copy.nan_bounded_ = nan_bounded_;
    copy.removal_ = removal_;
    return copy;
}

void Environment::check_ids_left() const {
    // next_idx_ is the id to hand out and must stay representable after the
    // increment; wrapping would hand out an id a second time.
    if (next_idx_ == std::numeric_limits<VarId>::max())
        throw VexaModelError(ErrorKind::Internal, "the environment has no variable ids left");
}

void Environment::reserve(std::size_t count) {
    entries_.reserve(count);
    by_id_.reserve(count, id_hash_at());
    by_name_.reserve(count, name_hash_at());
}

bool Environment::push(Entry entry, bool checked) {
    if (!checked && (find_position(entry.id) || find_position(entry.variable.name.view()))) return false;
    // Positions are stored as uint32, so the count must stay below its maximum.
    check(entries_.size() < UINT32_MAX, "environment has too many entries");
    // Room first, so that once the entry is in nothing can fail.
    if (entries_.size() == entries_.capacity()) entries_.reserve(std::max<std::size_t>(16, 2 * entries_.size()));
    by_id_.reserve(entries_.size() + 1, id_hash_at());
    by_name_.reserve(entries_.size() + 1, name_hash_at());
    const std::uint64_t id_key = id_hash(entry.id);
    const std::uint64_t name_key = name_hash(entry.variable.name.view());
    // Ids 0, 1, 2 pushed in order keep the fast path. Id 5 at position 3 ends it, and no push
    // turns it back on.
    if (entry.id != entries_.size()) ids_are_positions_ = false;
    if (has_nan_bound(entry.variable)) ++nan_bounded_;
    // With room reserved, the appends that follow do not need to grow their storage.
    entries_.push_back(std::move(entry));
    by_id_.push(id_key, id_hash_at());
    by_name_.push(name_key, name_hash_at());
    return true;
}

VarId Environment::append(Variable variable) {
    // next_idx_ is above every id, and the callers checked the name.
    const VarId id = next_idx_;
    push(Entry{id, std::move(variable)}, true);
    ++next_idx_;
    return id;
}

std::optional<std::uint32_t> Environment::find_position(VarId id) const noexcept {
    // The fast path answers from the id alone, without hashing.
    if (ids_are_positions_) return id < entries_.size() ? std::optional<std::uint32_t>(id) : std::nullopt;
    return by_id_.find(id_hash(id), [&](std::uint32_t position) { return entries_[position].id == id; });
}

std::optional<std::uint32_t> Environment::find_position(std::string_view name) const noexcept {
    return by_name_.find(name_hash(name),
                         [&](std::uint32_t position) { return entries_[position].variable.name.view() == name; });
}

VarId Environment::insert(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds) {
    if (auto problem = variable_name_problem(name))
        throw VexaModelError(ErrorKind::VariableNameInvalid, std::string(name), std::string(*problem));
    if (contains(name)) throw VexaModelError(ErrorKind::VariableExists, std::string(name));
    // Bounds are converted only after the name checks, so a bad or taken name is reported first.
    Bounds concrete = concretize(bounds, vtype);
    check_ids_left();
    return append(Variable{concrete, VarName(name), std::nullopt, vtype});
}

VarId Environment::insert_with_fallback(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds,
                                        const std::optional<std::vector<std::uint64_t>>& fallback) {
    // A bad name fails as insert does; only a valid name that is taken falls
    // back (insert reports a taken name before it looks at the bounds).
    if (variable_name_problem(name)) return insert(name, vtype, bounds);
    std::optional<VarId> holder = id_of(name);
    if (!holder) return insert(name, vtype, bounds);
    // For example, "x" held by id 7 becomes "x_" followed by sqids_encode({7}), unless fallback
    // numbers are given. If the new name is also taken, insert throws VariableExists.
    std::string suffix = fallback ? sqids_encode(*fallback) : sqids_encode(std::vector<std::uint64_t>{*holder});
    std::string renamed;
    renamed.reserve(name.size() + 1 + suffix.size());
    renamed.append(name).append(1, '_').append(suffix);
    return insert(renamed, vtype, bounds);
}

VarId Environment::insert_inverted(VarId binary) {
    const std::size_t position = position_of(binary);
    const Variable& record = entries_[position].variable;
    if (record.vtype != Vtype::Binary)
        throw VexaModelError(ErrorKind::InvalidInversion,
                             "vtype " + std::string(to_string(record.vtype)) + " cannot be inverted");
    // The new variable gets the binary's inverted name and InvertedBinary bounds, with the binary
    // as partner.
    VarName inverted = record.name.inverted();
    if (contains(inverted.view())) throw VexaModelError(ErrorKind::VariableExists, inverted.str());
    check_ids_left();
    const VarId id =
        append(Variable{default_bounds(Vtype::InvertedBinary), std::move(inverted), binary, Vtype::InvertedBinary});
    // Linked only once the partner is in, so a failure above changes nothing.
    entries_[position].variable.partner = id;
    return id;
}

VarId Environment::partner_or_insert_inverted(VarId id) {
    const Variable& record = get(id);
    switch (record.vtype) {
    // A Binary without a partner gets one now. An unpartnered InvertedBinary is refused, and other
    // vtypes are unsupported.
    case Vtype::Binary: return record.partner ? *record.partner : insert_inverted(id);
    case Vtype::InvertedBinary:
        if (record.partner) return *record.partner;
        throw VexaModelError(ErrorKind::InvalidInversion, "vtype InvertedBinary cannot be inverted");
    case Vtype::Spin:
    case Vtype::Integer:
    case Vtype::Real: throw VexaModelError(ErrorKind::UnsupportedOperation, "not");
    }
    // Reached only by a Vtype value outside its listed members.
    raise_fault("invalid Vtype value");
}

std::optional<VarId> Environment::id_of(std::string_view name) const noexcept {
    std::optional<std::uint32_t> position = find_position(name);
    if (!position) return std::nullopt;
    return entries_[*position].id;
}

VarId Environment::lookup(std::string_view name) const {
    std::optional<std::uint32_t> position = find_position(name);
    if (!position) throw VexaModelError(ErrorKind::VariableNotExisting, std::string(name));
    return entries_[*position].id;
}

// lookup throws VariableNotExisting for an unknown name before any indexing happens.
Vtype Environment::vtype_of(std::string_view name) const { return (*this)[lookup(name)].vtype; }

const Variable* Environment::try_get(VarId id) const noexcept {
    std::optional<std::uint32_t> position = find_position(id);
    if (!position) return nullptr;
    return &entries_[*position].variable;
}

const Variable& Environment::get(VarId id) const {
    const Variable* record = try_get(id);
    if (!record) throw VexaModelError(ErrorKind::VariableNotExisting, decimal(id));
    return *record;
}

// A missing id here is an internal fault, whereas get throws a model error.
const Variable& Environment::operator[](VarId id) const { return entries_[position_of(id)].variable; }

std::size_t Environment::position_of(VarId id) const {
    std::optional<std::uint32_t> position = find_position(id);
    if (!position) raise_fault("variable id " + decimal(id) + " is not in the environment");
    return *position;
}

void Environment::set_partner(VarId id, VarId partner) { entries_[position_of(id)].variable.partner = partner; }

void Environment::remove(VarId id) {
    const auto position = static_cast<std::uint32_t>(position_of(id));
    // Both tables are updated before the erase, while the name the hash comes from is still
    // readable.
    by_name_.remove(name_hash(entries_[position].variable.name.view()), position, name_hash_at());
    by_id_.remove(id_hash(id), position, id_hash_at());
    if (has_nan_bound(entries_[position].variable)) --nan_bounded_;
    // Later entries shift down by one.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    ids_are_positions_ = false;
    // Marks that a variable has been removed, the state from_records leaves when ids below
    // next_idx_ are missing.
    removal_.set(false);
}

void Environment::remove_many(std::span<const VarId> ids) {
    if (ids.empty()) return;
    std::vector<bool> dropped(entries_.size(), false);
    for (VarId id : ids) {
        const std::size_t position = position_of(id);
        // Each id resolves to its position, and an id listed twice is an internal fault.
        check(!dropped[position], "a variable removed twice");
        dropped[position] = true;
    }
    // The new entries and indexes are built aside and swapped in, so a
    // failure leaves the environment as it was.
    std::vector<Entry> kept;
    kept.reserve(entries_.size() - ids.size());
    std::size_t nan_bounded = 0;
    for (std::size_t p = 0; p < entries_.size(); ++p) {
        if (dropped[p]) continue;
        // Entries are copied, not moved, so a throw while rebuilding leaves the originals intact.
        kept.push_back(entries_[p]);
        if (has_nan_bound(entries_[p].variable)) ++nan_bounded;
    }
    auto id_at = [&kept](std::uint32_t position) { return id_hash(kept[position].id); };
    auto name_at = [&kept](std::uint32_t position) { return name_hash(kept[position].variable.name.view()); };
    PositionTable by_id;
    PositionTable by_name;
    by_id.reserve(kept.size(), id_at);
    by_name.reserve(kept.size(), name_at);
    for (std::size_t p = 0; p < kept.size(); ++p) {
        by_id.push(id_hash(kept[p].id), id_at);
        by_name.push(name_hash(kept[p].variable.name.view()), name_at);
    }
    entries_.swap(kept);
    by_id_ = std::move(by_id);
    by_name_ = std::move(by_name);
    ids_are_positions_ = false;
    nan_bounded_ = nan_bounded;
    removal_.set(false);
}

bool Environment::identical(const Environment& other) const {
    // Environment ids must match, so only an environment and its own copies can compare identical.
    if (id_ != other.id_ || next_idx_ != other.next_idx_ || entries_.size() != other.entries_.size()) return false;
    for (const Entry& entry : entries_) {
        const Variable* theirs = other.try_get(entry.id);
        if (!theirs) return false;
        const Variable& ours = entry.variable;
        if (!(ours.bounds == theirs->bounds) || ours.name != theirs->name || ours.partner != theirs->partner ||
            ours.vtype != theirs->vtype)
            return false;
    }
    // The name indexes mirror the entries: equal entries mean equal indexes.
    return true;
}

// One-sided: each of our variables must have a namesake in `other` with equal vtype and bounds,
// and `other` may hold more. counterparts receives their ids in our position order.
bool Environment::contents_within(const Environment& other, std::vector<VarId>* counterparts) const {
    if (counterparts) {
        counterparts->clear();
        counterparts->reserve(entries_.size());
    }
    for (const Entry& entry : entries_) {
        const std::optional<std::uint32_t> position = other.find_position(entry.variable.name.view());
        if (!position) return false;
        const Entry& theirs = other.entries_[*position];
        if (theirs.variable.vtype != entry.variable.vtype || !(theirs.variable.bounds == entry.variable.bounds))
            return false;
        if (counterparts) counterparts->push_back(theirs.id);
    }
    return true;
}

}  // namespace vexa
