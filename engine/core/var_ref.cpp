/*
 * Answers questions about one variable by taking its environment's read side and looking the id
 * up, so each answer reflects the environment at that moment. Lookups through `get` fail once the
 * variable is removed; `display` alone uses `try_get` and reports removal in its text instead.
 */
#include "engine/core/var_ref.hpp"

#include <charconv>

#include "engine/hashing/siphash.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa {
namespace {}  // namespace

// Depends only on the name, so same-named variables of different environments hash alike.
std::uint64_t variable_name_hash(std::string_view name) noexcept {
    SipHasher13 hasher;
    hasher.write(name);
    hasher.write_u8(0xFF);
    return hasher.finish();
}

void VarRef::check_living() const { (void)env_.read()->get(id_); }

std::string VarRef::name() const { return env_.read()->get(id_).name.str(); }

Vtype VarRef::vtype() const { return env_.read()->get(id_).vtype; }

Bounds VarRef::bounds() const { return env_.read()->get(id_).bounds; }

Variable VarRef::to_variable() const { return env_.read()->get(id_); }

std::optional<VarRef> VarRef::inverted() const {
    std::optional<VarId> partner = env_.read()->get(id_).partner;
    if (!partner) return std::nullopt;
    return VarRef(env_, *partner);
}

std::uint64_t VarRef::hash() const { return variable_name_hash(name()); }

bool VarRef::evaluate(double value) const { return bounds().contains(value); }

std::string VarRef::debug() const {
    std::string out = "Var(id=";
    append_decimal(out, id_);
    out += ", env_id=";
    append_decimal(out, env_id());
    out += ')';
    return out;
}

std::string VarRef::display() const {
    // The read guard is held while `record` is used, since `record` points into the environment.
    auto env = env_.read();
    const Variable* record = env->try_get(id_);
    if (!record) return "<deleted>";
    std::string out = "Var(";
    out += record->name.view();
    out += ')';
    return out;
}

bool VarRef::operator==(const VarRef& other) const { return id_ == other.id_ && env_.equal_contents(other.env_); }

}  // namespace vexa
