/*
 * ArcEnv shares one Environment through a reference-counted handle, and each method works through
 * that handle. Queries go through read() and changes through write(), and both are held only for
 * the call that needs them. Returned ids come back wrapped as VarRef bound to this ArcEnv, so
 * callers never hold the Environment itself. Copies of an ArcEnv share one environment, and
 * deep_clone makes a separate one.
 */
#include "engine/core/arc_env.hpp"

#include <algorithm>
#include <utility>

#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

ArcEnv ArcEnv::make_default() { return ArcEnv(Environment()); }

ArcEnv::ArcEnv(Environment env) : handle_(Handle::make(std::move(env))) {}

// An empty handle faults here, so no other method checks for one.
ArcEnv::ArcEnv(Handle handle) : handle_(std::move(handle)) {
    check(static_cast<bool>(handle_), "environment handle made from an empty share");
}

EnvId ArcEnv::id() const { return read()->id(); }

std::size_t ArcEnv::len() const { return read()->size(); }

// Every id comes from one read, so the list reflects a single state of the environment.
std::vector<VarRef> ArcEnv::vars() const {
    auto env = read();
    std::vector<VarRef> refs;
    refs.reserve(env->size());
    for (const Environment::Entry& entry : env->entries()) refs.emplace_back(*this, entry.id);
    return refs;
}

bool ArcEnv::contains(std::string_view name) const { return read()->contains(name); }

VarRef ArcEnv::lookup(std::string_view name) const { return VarRef(*this, read()->lookup(name)); }

Vtype ArcEnv::vtype_of(std::string_view name) const { return read()->vtype_of(name); }

// Fewer than two names return before any lookup, so a lone unknown name is not rejected.
std::vector<std::string> ArcEnv::sort(std::vector<std::string> names) const {
    auto env = read();
    if (names.size() < 2) return names;
    // Each name is looked up once; the stable sort then orders by id alone.
    std::vector<std::pair<VarId, std::size_t>> keys;
    keys.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::optional<VarId> id = env->id_of(names[i]);
        if (!id) raise_fault("cannot sort by a name that is not in the environment: " + names[i]);
        keys.emplace_back(*id, i);
    }
    // For example, with ids b=3 and a=1, the names [b, a, b] key as (3,0),(1,1),(3,2) and sort to
    // [a, b, b]. Equal ids keep their input order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const auto& key : keys) sorted.push_back(std::move(names[key.second]));
    return sorted;
}

VarRef ArcEnv::insert(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds) const {
    VarId id = write()->insert(name, vtype, bounds);
    return VarRef(*this, id);
}

VarRef ArcEnv::insert_with_fallback(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds,
                                    const std::optional<std::vector<std::uint64_t>>& fallback) const {
    VarId id = write()->insert_with_fallback(name, vtype, bounds, fallback);
    return VarRef(*this, id);
}

VarRef ArcEnv::insert_inverted(const VarRef& binary) const {
    VarId id = write()->insert_inverted(binary.id());
    return VarRef(*this, id);
}

void ArcEnv::remove(const VarRef& var) const { write()->remove(var.id()); }

VarRef ArcEnv::invert(const VarRef& var) const {
    Vtype vtype;
    std::optional<VarId> partner;
    {
        // The read ends with this block, so the copied vtype and partner outlive it and write()
        // below is taken only after it.
        auto env = read();
        const Variable& record = env->get(var.id());
        vtype = record.vtype;
        partner = record.partner;
    }
    switch (vtype) {
    case Vtype::Spin:
    case Vtype::Integer:
    case Vtype::Real: throw VexaModelError(ErrorKind::UnsupportedOperation, "not");
    case Vtype::InvertedBinary:
        if (!partner) throw VexaModelError(ErrorKind::InvalidInversion, "vtype InvertedBinary cannot be inverted");
        return VarRef(*this, *partner);
    case Vtype::Binary:
        if (partner) return VarRef(*this, *partner);
        // Another caller may have made the partner since the read above; the
        // write side looks again, so one Binary never gets two partners.
        return VarRef(*this, write()->partner_or_insert_inverted(var.id()));
    }
    // This is reached only when vtype holds a value that none of the cases names.
    raise_fault("invalid Vtype value");
}

ArcEnv ArcEnv::deep_clone() const { return ArcEnv(read()->deep_clone()); }

bool ArcEnv::equal_contents(const ArcEnv& other) const {
    // Both sides share one handle, so one read answers instead of two reads of the same
    // environment.
    if (same_handle(other)) return read()->contents_within_itself();
    const auto ours = read();
    const auto theirs = other.read();
    return ours->contents_within(*theirs);
}

}  // namespace vexa
